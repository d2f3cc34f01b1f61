#!/usr/bin/env python3
"""Writes a real-text corpus in UTF-8 for the convert benchmark and the fast-path guard.

The text comes from Debian packages: every translated message (msgstr) of the Arabic, Persian,
Urdu and Hebrew catalogues in /usr/share/locale/{ar,fa,ur,he}/LC_MESSAGES/*.mo, one line each
line of a message, and the words of the Arabic and Hebrew spelling dictionaries (hunspell-ar,
myspell-he; their affix flags left out), one a line as the dictionaries hold them. The whole is
repeated until it reaches --size bytes (0: once). With --latin, the English originals (msgid)
of the same catalogues instead: an all-Latin text, the common case of a user's clipboard. Lines
already in Arabic presentation forms are left out. Files are read in sorted order, so the same
installed packages give the same corpus.

--one-line writes a single line instead (no line feed), repeated to --size bytes: "latin", the
English originals joined by spaces, or "visual-arabic", the Arabic dictionary's words of base
letters alone (no diacritics) joined by spaces and the whole reversed, as Arabic stored in
visual order is.
"""

import argparse
import glob
import os
import struct
import tempfile

LANGUAGES = ["ar", "fa", "ur", "he"]
DICTIONARIES = ["/usr/share/hunspell/ar.dic", "/usr/share/hunspell/he_IL.dic"]


def mo_messages(path, originals=False):
    """The translations (or originals) of a GNU .mo catalogue, plural forms each on their own."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 20:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">" if magic == 0xDE120495 else None
    if order is None:
        return []
    count, originals_at, translations = struct.unpack(order + "III", data[8:20])
    table = originals_at if originals else translations
    messages = []
    for i in range(count):
        length, offset = struct.unpack(order + "II", data[table + 8 * i:table + 8 * i + 8])
        raw = data[offset:offset + length]
        if length == 0 or (i == 0 and b"Content-Type" in raw):  # the header entry
            continue
        raw = raw.split(b"\x04", 1)[-1]  # a context before the text
        for form in raw.split(b"\0"):
            try:
                messages.append(form.decode("utf-8"))
            except UnicodeDecodeError:
                pass
    return messages


def lines(latin):
    out = []
    for lang in LANGUAGES:
        for path in sorted(glob.glob(f"/usr/share/locale/{lang}/LC_MESSAGES/*.mo")):
            for message in mo_messages(path, latin):
                out.extend(line for line in message.split("\n") if line)
    if latin:
        return [line for line in out if line.isascii()]
    # Lines in Arabic presentation forms are text already laid out for display (one installed
    # catalogue stores its Arabic shaped and in visual order): not the logical text this stands for.
    out = [line for line in out if not any(0xFB50 <= ord(c) <= 0xFDFF or 0xFE70 <= ord(c) <= 0xFEFF for c in line)]
    for path in DICTIONARIES:
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            next(f, None)  # the word count
            for entry in f:
                word = entry.rstrip("\n").split("/", 1)[0].strip()
                if word:
                    out.append(word)
    return out


def one_line(kind):
    if kind == "latin":
        words = " ".join(lines(True)).split()
        return " ".join(words)
    words = []
    with open(DICTIONARIES[0], encoding="utf-8", errors="replace") as f:
        next(f, None)
        for entry in f:
            word = entry.rstrip("\n").split("/", 1)[0].strip()
            word = "".join(c for c in word if not "\u064B" <= c <= "\u0652")
            if word and all("\u0621" <= c <= "\u064A" for c in word):
                words.append(word)
    return " ".join(words)[::-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--size", type=int, default=0, help="bytes (at least); 0 for the text once")
    parser.add_argument("--latin", action="store_true", help="the English originals instead")
    parser.add_argument("--one-line", choices=["latin", "visual-arabic"], help="a single line instead")
    args = parser.parse_args()
    if args.one_line:
        line = (one_line(args.one_line) + " ").encode("utf-8")
        if len(line) < 2:
            raise SystemExit("real_text_corpus.py: no catalogue or dictionary found")
        text = line * (max(args.size, 1) // len(line) + 1)
        text = text[:max(args.size, len(line) - 1)].decode("utf-8", errors="ignore").rstrip(" ").encode("utf-8")
    else:
        text = "".join(line + "\n" for line in lines(args.latin)).encode("utf-8")
    if not text:
        raise SystemExit("real_text_corpus.py: no catalogue or dictionary found")
    if args.size > 0 and not args.one_line:
        text = text * (args.size // len(text) + 1)
        cut = text.find(b"\n", args.size)
        text = text[:cut + 1] if cut >= 0 else text
    folder = os.path.dirname(os.path.abspath(args.output))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".corpus-")
    with os.fdopen(fd, "wb") as f:
        f.write(text)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
