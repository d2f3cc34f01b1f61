#!/usr/bin/env python3
"""Builds the Debian package of the Linux programs, byte for byte the same from the same commit:
every timestamp is EPOCH, every list sorted, permissions fixed, owner root.

  deb.py BUILD_DIR DEB VERSION EPOCH

BUILD_DIR is a built linux preset; its install rules (component mirvane) lay out /usr: the
programs in bin/, the data in share/mirvane/ (the settings as factory/config/), the menu entry.
This adds the icons (from the shipped .ico, with icotool), the manual pages, the copyright file
and changelog, and the control files, with Depends from dpkg-shlibdeps.
"""
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import release

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
LINUX = HERE / "linux"
PACKAGE = "mirvane"
MAINTAINER = "Mirvane maintainers <maintainers@users.noreply.c-seed-87858345.example>"
SUMMARY = "right-to-left typing and pasting for left-to-right applications"
DESCRIPTION = """\
Mirvane makes Hebrew, Arabic, Persian, Urdu, Kurdish and Thaana text usable in
design and video applications whose text engines lay every character out left
to right. While such an application is in front and the keyboard layout is a
right-to-left one, Mirvane answers each key with corrections so that the text
lands in visual order; copied text is converted (Arabic joined, long lines
wrapped, every line in visual order) while the application is in front.
.
This package holds the X11 program mirvane, mirvane-convert, which converts
text and subtitle files the same way, and mirvane-sim, which runs the program
on a simulated desktop driven by a script."""


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, **kwargs)


def gzip_file(data, path):
    # Maximum compression, and no name or time in the header (gzip -9n).
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(gzip.compress(data, compresslevel=9, mtime=0))


def install_icons(root):
    apps = "usr/share/icons/hicolor/{0}x{0}/apps/mirvane.png"
    with tempfile.TemporaryDirectory() as tmp:
        run("icotool", "-x", "-o", tmp, str(SOURCE / "data" / "mirvane-icon.ico"))
        for png in sorted(Path(tmp).glob("*.png")):
            size = re.search(r"_(\d+)x\1x\d+\.png$", png.name).group(1)
            target = root / apps.format(size)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(png, target)
    # The same picture, larger, is the About dialog's logo.
    target = root / apps.format(128)
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(SOURCE / "data" / "logo.png", target)


def changelog(version, epoch):
    date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(epoch))
    return (f"{PACKAGE} ({version}) unstable; urgency=medium\n\n"
            "  * The Linux programs packaged: mirvane (X11), mirvane-convert and\n"
            "    mirvane-sim.\n\n"
            f" -- {MAINTAINER}  {date}\n")


def copyright_text():
    own = ("Mirvane\n"
           f"Copyright: the Mirvane maintainers, {MAINTAINER.split('<')[1].rstrip('>')}\n\n"
           "Mirvane's own code is the Mirvane project's. The programs also carry\n"
           "third-party code, compiled in; the libraries they load at run time are the\n"
           "system's, each with its own copyright file in /usr/share/doc.\n\n")
    return own + release.notices(release.LINUX_COMPONENTS)


def shlib_depends(root):
    binaries = sorted(str(p.resolve()) for p in (root / "usr/bin").iterdir())
    with tempfile.TemporaryDirectory() as tmp:
        (Path(tmp) / "debian").mkdir()
        (Path(tmp) / "debian/control").write_text(
            f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: any\n", encoding="utf-8")
        out = run("dpkg-shlibdeps", "-O", *binaries, cwd=tmp, capture_output=True, text=True).stdout
    found = re.search(r"^shlibs:Depends=(.*)$", out, re.M)
    if not found:
        sys.exit("deb: dpkg-shlibdeps gave no dependencies")
    return found.group(1)


def normalise(root, epoch):
    for path in sorted(root.rglob("*"), reverse=True):
        if path.is_dir():
            path.chmod(0o755)
        elif path.parent == root / "usr/bin":
            path.chmod(0o755)
        else:
            path.chmod(0o644)
    for path in [root, *root.rglob("*")]:
        os.utime(path, (epoch, epoch), follow_symlinks=False)


def control(root, version, depends):
    files = sorted(p for p in root.rglob("*") if p.is_file() and "DEBIAN" not in p.relative_to(root).parts)
    kib = sum((p.stat().st_size + 1023) // 1024 for p in files)
    arch = run("dpkg", "--print-architecture", capture_output=True, text=True).stdout.strip()
    description = "\n".join(" " + line for line in DESCRIPTION.splitlines())
    fields = [("Package", PACKAGE), ("Version", version), ("Architecture", arch), ("Maintainer", MAINTAINER),
              ("Installed-Size", str(kib)), ("Depends", depends), ("Section", "utils"), ("Priority", "optional"),
              ("Description", f"{SUMMARY}\n{description}")]
    debian = root / "DEBIAN"
    debian.mkdir()
    (debian / "control").write_text("".join(f"{k}: {v}\n" for k, v in fields), encoding="utf-8")
    sums = "".join(f"{hashlib.md5(p.read_bytes()).hexdigest()}  {p.relative_to(root).as_posix()}\n" for p in files)
    (debian / "md5sums").write_text(sums, encoding="utf-8")


def build(build_dir, deb, version, epoch):
    build_dir, deb = Path(build_dir), Path(deb)
    root = build_dir / "deb-root"
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    env = dict(os.environ, DESTDIR=str(root.resolve()))
    run("cmake", "--install", str(build_dir), "--prefix", "/usr", "--component", PACKAGE, "--strip",
        env=env, stdout=subprocess.DEVNULL)
    # What dh_strip also removes: the compiler's version notes.
    for program in sorted((root / "usr/bin").iterdir()):
        run("strip", "--remove-section=.comment", "--remove-section=.note", str(program))
    install_icons(root)
    for page in sorted((LINUX / "man").glob("*.1")):
        text = page.read_text(encoding="utf-8").replace("@VERSION@", version)
        gzip_file(text.encode("utf-8"), root / "usr/share/man/man1" / (page.name + ".gz"))
    doc = root / "usr/share/doc" / PACKAGE
    doc.mkdir(parents=True)
    (doc / "copyright").write_text(copyright_text(), encoding="utf-8")
    gzip_file(changelog(version, epoch).encode("utf-8"), doc / "changelog.gz")
    depends = shlib_depends(root)
    normalise(root, epoch)
    control(root, version, depends)
    normalise(root, epoch)
    deb.parent.mkdir(parents=True, exist_ok=True)
    # One compressor thread: the same bytes on any machine.
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--threads-max=1", "--build", str(root), str(deb),
        env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)), stdout=subprocess.DEVNULL)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    build(argv[1], argv[2], argv[3], int(argv[4]))


if __name__ == "__main__":
    main(sys.argv)
