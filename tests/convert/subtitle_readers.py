#!/usr/bin/python3
"""Reads what mirvane-convert writes for subtitle files with Debian's subtitle libraries.

For every file given: convert it (as it is, and wrapped at 20 characters), parse input and
output with python3-srt (SubRip) and python3-aeidon (all formats), and check that each reader
finds the same cues with the same timings in both, without an error. A file named as --same is
left to right only: its conversion without wrapping must be the file itself, byte for byte.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import aeidon
import srt


def encoding_of(path):
    with open(path, "rb") as f:
        return "utf_8_sig" if f.read(3) == b"\xef\xbb\xbf" else "utf_8"


def read_srt(path):
    with open(path, encoding=encoding_of(path), newline="") as f:
        return [(s.start, s.end) for s in srt.parse(f.read(), ignore_errors=False)]


def read_aeidon(path):
    project = aeidon.Project()
    project.open_main(path, encoding_of(path))
    return [(s.start_seconds, s.end_seconds) for s in project.subtitles], project.main_file.format.name


def readers_for(path):
    readers = [("aeidon", lambda p: read_aeidon(p)[0])]
    if path.lower().endswith(".srt"):
        readers.append(("srt", read_srt))
    return readers


def check(convert, path, args, out_dir, failures):
    name = os.path.basename(path)
    out = os.path.join(out_dir, ("w-" if args else "") + name)
    run = subprocess.run([convert, *args, path, "-o", out], capture_output=True, text=True)
    label = f"{name} {' '.join(args)}".strip()
    if run.returncode != 0:
        failures.append(f"{label}: mirvane-convert failed: {run.stderr.strip()}")
        return None
    for reader, read in readers_for(path):
        try:
            before, after = read(path), read(out)
        except Exception as e:  # any parse error is a failure
            failures.append(f"{label}: {reader} cannot read the output: {e}")
            continue
        if not before:
            failures.append(f"{label}: {reader} finds no cues in the input")
        elif before != after:
            failures.append(f"{label}: {reader}: {len(before)} cues before, {len(after)} after, or other timings")
        else:
            print(f"{label}: {reader}: {len(after)} cues, same timings")
    if path.lower().endswith((".ass", ".ssa", ".vtt")):
        expected = {".ass": "ASS", ".ssa": "SSA", ".vtt": "WEBVTT"}[os.path.splitext(path)[1].lower()]
        if read_aeidon(out)[1] != expected:
            failures.append(f"{label}: aeidon does not take the output for {expected}")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert", required=True)
    parser.add_argument("--same", action="append", default=[])
    parser.add_argument("files", nargs="+")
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
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
