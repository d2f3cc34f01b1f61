#!/usr/bin/env python3
"""Lays out the portable Mirvane folder and writes the release archive, byte for byte the same
from the same commit: fixed timestamps, sorted entries, fixed permissions.

  release.py stage BUILD_DIR STAGE_DIR VERSION EPOCH   the folder Mirvane/ with its notices, and
                                                       beside it installer-files.nsh, its lists
  release.py zip STAGE_DIR ZIP EPOCH                   the archive of that folder, its settings
                                                       under factory/config/
"""
import fnmatch
import os
import re
import shutil
import sys
import time
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
DOC = Path("/usr/share/doc")

PROGRAMS = ["Mirvane.exe", "mirvane-convert.exe"]

# What is compiled into the programs that is not ours, and the paragraphs of each Debian
# copyright file that cover it: a DEP-5 "Files:" field's first pattern each, or for a file in
# free form the text up to the end of the paragraph holding a given line (None: all of it).
COMPONENTS = [
    ("nlohmann/json: reading and writing the settings (header-only library)",
     "nlohmann-json3-dev",
     ["*", "include/nlohmann/detail/conversions/to_chars.hpp", "include/nlohmann/detail/output/serializer.hpp"]),
    ("stb (stb_image, stb_image_write): the pictures of pointed text and the images",
     "libstb-dev", ["*"]),
    ("Unicode Character Database: the character tables built into the programs",
     "unicode-data", None),
    ("GCC runtime (libstdc++, libgcc), linked statically\n   GPL 3 with the GCC Runtime Library "
     "Exception, which lets programs compiled with GCC\n   carry these parts under their own terms",
     "gcc-mingw-w64-x86-64-posix-runtime", "2. No Weakening of GCC Copyleft."),
    ("MinGW-w64 runtime (start-up code, C runtime extensions, import libraries) and\n"
     "   winpthreads, linked statically",
     "mingw-w64-x86-64-dev",
     ["*", "mingw-w64-crt/crt/*", "mingw-w64-crt/gdtoa/*", "mingw-w64-crt/gdtoa/qnan.c",
      "mingw-w64-crt/math/s_erf.c", "mingw-w64-crt/misc/basename.c",
      "mingw-w64-libraries/winpthreads/*", "mingw-w64-libraries/winpthreads/include/pthread.h",
      "mingw-w64-libraries/winpthreads/src/clock.c"]),
]

# Runtime library objects whose terms the paragraphs above do not cover. The link maps are
# checked against these, so a change that pulls one in fails the release instead of shipping
# without its notice.
UNCOVERED_MEMBERS = [
    r"libstdc\+\+\.a\(floating_(to|from)_chars\.o\)",  # Ryu and fast_float
    r"libmingwex\.a\([^)]*-(getopt|strtok_r|profil|gcrt0|mcount|gmon)\.o\)",
]
# The archives a link may take objects from: ours, the runtimes above, system import libraries.
KNOWN_ARCHIVES = re.compile(
    r"(libmirvane_[a-z0-9_]+|libstdc\+\+|libgcc|libgcc_eh|libmingw32|libmingwex|libmoldname|"
    r"libmsvcrt|libpthread|libwinpthread|lib[a-z0-9_]+32|libuuid|libwinspool|libole32|"
    r"liboleaut32|libcomctl32|libcomdlg32|libadvapi32|libshell32|libkernel32|libuser32|libgdi32)\.a$")


def dep5_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, each as its lines."""
    paragraphs, current = [], []
    for line in text.splitlines():
        if line.strip():
            current.append(line)
        elif current:
            paragraphs.append(current)
            current = []
    if current:
        paragraphs.append(current)
    return paragraphs


def field(paragraph, name):
    for line in paragraph:
        if line.startswith(name + ":"):
            return line[len(name) + 1:].strip()
    return None


def notice_of(package, files):
    text = (DOC / package / "copyright").read_text(encoding="utf-8")
    if files is None:
        return text.strip("\n")
    if isinstance(files, str):
        # The rest of such a file covers parts of the package that are not linked.
        at = text.find(files)
        end = text.find("\n\n\n", at) if at >= 0 else -1
        if end < 0:
            sys.exit(f"release: no '{files}' in {package}'s copyright file")
        return text[:end].strip("\n")
    paragraphs = dep5_paragraphs(text)
    chosen = []
    for pattern in files:
        match = [p for p in paragraphs if field(p, "Files") == pattern]
        if not match:
            sys.exit(f"release: no 'Files: {pattern}' in {package}'s copyright file")
        chosen.append(match[0])
    # Licences named without their text are given once, from their stand-alone paragraphs.
    named = []
    for p in chosen:
        has_text = len(p) > p.index(next(l for l in p if l.startswith("License:"))) + 1
        if has_text:
            continue
        for lic in re.split(r" (?:or|and) ", field(p, "License")):
            if lic not in named:
                named.append(lic)
    for lic in named:
        for p in paragraphs:
            if p[0] == f"License: {lic}" and field(p, "Files") is None:
                chosen.append(p)
                break
        else:
            sys.exit(f"release: no text for the licence {lic} in {package}'s copyright file")
    return "\n\n".join("\n".join(p) for p in chosen)


def check_link_maps(maps):
    for map_file in maps:
        text = map_file.read_text(encoding="utf-8", errors="replace")
        for archive in sorted(set(re.findall(r"([^\s()]+\.a)\([^)]*\)", text))):
            if not KNOWN_ARCHIVES.search(Path(archive).name):
                sys.exit(f"release: {map_file.name} links {archive}, which THIRD-PARTY-NOTICES.txt does not cover")
        for pattern in UNCOVERED_MEMBERS:
            found = re.search(pattern, text)
            if found:
                sys.exit(f"release: {map_file.name} links {found.group(0)}, whose terms THIRD-PARTY-NOTICES.txt lacks")


# What the Linux programs carry inside them: the rest of COMPONENTS is the Windows runtime;
# on Linux the runtime libraries are Debian's own, linked dynamically.
LINUX_COMPONENTS = COMPONENTS[:3]


def notices(components=COMPONENTS):
    parts = ["Mirvane includes the following third-party components. Each is listed with the\n"
             "copyright and licence terms from the Debian package it was built from.\n"]
    for i, (what, package, files) in enumerate(components, 1):
        parts.append(f"{'=' * 78}\n{i}. {what}\n   Debian package: {package}\n{'=' * 78}\n\n"
                     + notice_of(package, files) + "\n")
    return "\n".join(parts)


def windows_text(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def stage(build, out, version, epoch):
    build, out = Path(build), Path(out)
    check_link_maps(sorted((build / "maps").glob("*.map")))
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    for program in PROGRAMS:
        shutil.copyfile(build / "bin" / program, out / program)
    data = SOURCE / "data"
    for src in sorted(data.rglob("*")):
        rel = src.relative_to(data)
        if src.is_dir() or rel.name == "CMakeLists.txt":
            continue
        (out / rel).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(src, out / rel)
    readme = (HERE / "README.txt").read_text(encoding="utf-8").replace("@VERSION@", version)
    (out / "README.txt").write_bytes(windows_text(readme))
    (out / "THIRD-PARTY-NOTICES.txt").write_bytes(windows_text(notices()))
    for path in [out, *out.rglob("*")]:
        os.utime(path, (epoch, epoch))
    (out.parent / "installer-files.nsh").write_text(installer_lists(out), encoding="utf-8")


def installer_lists(stage_dir):
    """The installer's lists of what it installs and removes, from the staged folder: the
    settings in config/ are handled one by one, everything else is program files."""
    files = sorted(p.relative_to(stage_dir) for p in stage_dir.rglob("*") if p.is_file())
    program = [f for f in files if f.parts[0] != "config"]
    settings = [f.name for f in files if f.parts[0] == "config"]

    def win(path):
        return str(path).replace("/", "\\")

    lines = ["; Written by packaging/release.py from the staged folder.", "!macro INSTALL_PROGRAM_FILES"]
    folder = None
    for f in program:
        if f.parent != folder:
            folder = f.parent
            target = "$INSTDIR" if folder == Path(".") else "$INSTDIR\\" + win(folder)
            lines.append(f'  SetOutPath "{target}"')
        lines.append(f'  File "${{STAGE}}\\{win(f)}"')
    lines += ["!macroend", "!macro INSTALL_SETTINGS"]
    lines += [f'  !insertmacro INSTALL_SETTING "{name}"' for name in settings]
    lines += ["!macroend", "!macro REMOVE_PROGRAM_FILES"]
    lines += [f'  Delete "$INSTDIR\\{win(f)}"' for f in program]
    folders = sorted({p for f in program for p in f.parents if str(p) != "."}, key=lambda p: (-len(p.parts), str(p)))
    lines += [f'  RMDir "$INSTDIR\\{win(d)}"' for d in folders]
    lines += ["!macroend", "!macro REMOVE_FACTORY_SETTINGS"]
    lines += [f'  Delete "$INSTDIR\\factory\\config\\{name}"' for name in settings]
    lines += ['  RMDir "$INSTDIR\\factory\\config"', '  RMDir "$INSTDIR\\factory"', "!macroend"]
    # "Remove my settings" deletes the settings files by name; the folder goes only when empty.
    lines += ["!macro REMOVE_SETTINGS"]
    lines += [f'  Delete "$INSTDIR\\config\\{name}"' for name in settings]
    lines += ['  RMDir "$INSTDIR\\config"', "!macroend", ""]
    return "\n".join(lines)


def zip_name(rel):
    """A staged file's place in the zip. The settings go into factory/config/, which Mirvane copies
    into config/ where a file is missing there, so a release unpacked over an older folder never
    replaces the user's settings."""
    if rel.parts and rel.parts[0] == "config":
        return Path("factory", *rel.parts)
    return rel


def write_zip(stage_dir, zip_path, epoch):
    stage_dir = Path(stage_dir)
    root = stage_dir.name
    # Zip times are local wall-clock fields; the commit's UTC time stands in them everywhere.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        entries = [(zip_name(p.relative_to(stage_dir)), p) for p in stage_dir.rglob("*")]
        # The folder factory/ itself, which the stage does not hold.
        entries.append((Path("factory"), stage_dir / "config"))
        for rel, path in [(None, stage_dir), *sorted(entries)]:
            name = root if rel is None else f"{root}/{rel.as_posix()}"
            info = zipfile.ZipInfo(name + ("/" if path.is_dir() else ""), stamp)
            info.create_system = 3
            if path.is_dir():
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, path.read_bytes(), compresslevel=9)


def main(argv):
    if len(argv) == 6 and argv[1] == "stage":
        stage(argv[2], argv[3], argv[4], int(argv[5]))
    elif len(argv) == 5 and argv[1] == "zip":
        write_zip(argv[2], argv[3], int(argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
