#!/usr/bin/python3
"""Reads what mirvane-convert writes for subtitle files with Debian's subtitle libraries.

For every file given: convert it (as it is, and wrapped at 20 characters), parse input and
output with python3-srt (SubRip) and python3-aeidon (all formats), and check that each reader
finds the same cues with the same timings in both, without an error, and in each cue the same
letters (as many of each, markup aside). A file named as --same is left to right only: its
conversion without wrapping must be the file itself, byte for byte.

--seeds DIR: the same for each seed of the subtitle fuzz target, converted as the target does
(its first byte gives the format and the wrapping); a reader that cannot read a seed does not
apply to it.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

import aeidon
import srt

# The elements whose tags are markup in each format; any other "<...>" is text.
ELEMENTS = {"srt": "b|i|u|s|font", "vtt": "b|i|u|c|v|lang|ruby|rt"}


def without_markup(text, fmt):
    """The text a cue shows, as the format defines its markup (tags, position codes, override
    blocks, breaks and character references)."""
    if fmt == "ass":
        return re.sub(r"\\[Nnh]", " ", re.sub(r"\{[^}]*\}", "", text))
    names = ELEMENTS[fmt]
    text = re.sub(rf"</(?:{names})>|<(?:{names})(?:[ .\t][^<>]*)?>", "", text, flags=re.IGNORECASE)
    if fmt == "srt":
        return re.sub(r"\{\\[^}]*\}", "", text)
    text = re.sub(r"<[0-9][0-9:.]*>", "", text)
    return re.sub(r"&(?:amp|lt|gt|nbsp);", " ", text)


def letters(text, fmt):
    """The letters of a cue as a multiset, presentation forms counted as the letters they show."""
    return collections.Counter(c for c in unicodedata.normalize("NFKC", without_markup(text, fmt)) if c.isalpha())


def format_of(path):
    ext = os.path.splitext(path)[1].lower()
    return {".srt": "srt", ".vtt": "vtt", ".ass": "ass", ".ssa": "ass"}[ext]


def encoding_of(path):
    with open(path, "rb") as f:
        return "utf_8_sig" if f.read(3) == b"\xef\xbb\xbf" else "utf_8"


# Each reader gives the cues as (start, end, text).
def read_srt(path):
    with open(path, encoding=encoding_of(path), newline="") as f:
        return [(s.start, s.end, s.content) for s in srt.parse(f.read(), ignore_errors=False)]


def read_aeidon(path):
    project = aeidon.Project()
    project.open_main(path, encoding_of(path))
    return [(s.start_seconds, s.end_seconds, s.main_text) for s in project.subtitles], project.main_file.format.name


def readers_for(path):
    readers = [("aeidon", lambda p: read_aeidon(p)[0])]
    if path.lower().endswith(".srt"):
        readers.append(("srt", read_srt))
    return readers


def compare(label, path, out, fmt, failures, seed=False):
    """Whether each reader finds in `out` the cues of `path`, with their timings and letters. For
    a seed, a reader that cannot read the input does not apply."""
    for reader, read in readers_for(path):
        try:
            before = read(path)
        except Exception as e:
            if seed:
                print(f"{label}: {reader} does not apply ({type(e).__name__})")
                continue
            failures.append(f"{label}: {reader} cannot read the input: {e}")
            continue
        try:
            after = read(out)
        except Exception as e:  # any parse error is a failure
            failures.append(f"{label}: {reader} cannot read the output: {e}")
            continue
        if not before and not seed:
            failures.append(f"{label}: {reader} finds no cues in the input")
        elif [c[:2] for c in before] != [c[:2] for c in after]:
            failures.append(f"{label}: {reader}: {len(before)} cues before, {len(after)} after, or other timings")
        else:
            changed = [i for i, (a, b) in enumerate(zip(before, after)) if letters(a[2], fmt) != letters(b[2], fmt)]
            if changed:
                i = changed[0]
                failures.append(f"{label}: {reader}: other letters in {len(changed)} cue(s), first {before[i][2]!r} -> {after[i][2]!r}")
            else:
                print(f"{label}: {reader}: {len(after)} cues, same timings and letters")


def check(convert, path, args, out_dir, failures):
    name = os.path.basename(path)
    out = os.path.join(out_dir, ("w-" if args else "") + name)
    run = subprocess.run([convert, *args, path, "-o", out], capture_output=True, text=True)
    label = f"{name} {' '.join(args)}".strip()
    if run.returncode != 0:
        failures.append(f"{label}: mirvane-convert failed: {run.stderr.strip()}")
        return None
    compare(label, path, out, format_of(path), failures)
    if path.lower().endswith((".ass", ".ssa", ".vtt")):
        expected = {".ass": "ASS", ".ssa": "SSA", ".vtt": "WEBVTT"}[os.path.splitext(path)[1].lower()]
        if read_aeidon(out)[1] != expected:
            failures.append(f"{label}: aeidon does not take the output for {expected}")
    return out


def check_seed(convert, seed, out_dir, failures):
    """A seed of the fuzz target: its first byte sets the format (modulo 3: SubRip, WebVTT, ASS)
    and the wrapping (bit 2 on, the width 1 + the next 3 bits); the rest is the file."""
    with open(seed, "rb") as f:
        data = f.read()
    if not data:
        return
    fmt = ("srt", "vtt", "ass")[data[0] % 3]
    args = ["--format", fmt] + (["--wrap", str(1 + ((data[0] >> 3) & 7))] if data[0] & 4 else [])
    name = os.path.basename(seed)
    path = os.path.join(out_dir, f"seed-{name}.{fmt}")
    out = os.path.join(out_dir, f"seed-out-{name}.{fmt}")
    with open(path, "wb") as f:
        f.write(data[1:])
    label = f"seed {name} {' '.join(args)}"
    run = subprocess.run([convert, *args, path, "-o", out], capture_output=True, text=True)
    if run.returncode != 0:
        failures.append(f"{label}: mirvane-convert failed: {run.stderr.strip()}")
        return
    compare(label, path, out, fmt, failures, seed=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert", required=True)
    parser.add_argument("--same", action="append", default=[])
    parser.add_argument("--seeds")
    parser.add_argument("files", nargs="*")
    options = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as out_dir:
        for path in options.files + options.same:
            if not os.path.exists(path):
                failures.append(f"{path}: missing (scripts/setup installs it)")
                continue
            plain = check(options.convert, path, [], out_dir, failures)
            check(options.convert, path, ["--wrap", "20"], out_dir, failures)
            if path in options.same and plain:
                with open(path, "rb") as a, open(plain, "rb") as b:
                    if a.read() != b.read():
                        failures.append(f"{path}: left-to-right text changed by the conversion")
        if options.seeds:
            for seed in sorted(os.listdir(options.seeds)):
                check_seed(options.convert, os.path.join(options.seeds, seed), out_dir, failures)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
