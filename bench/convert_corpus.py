#!/usr/bin/env python3
"""Writes a mixed Hebrew/Arabic/Latin/digits text corpus in UTF-8 for the convert benchmark.

Lines of 40 to 110 characters mix the scripts the way subtitles and captions do: runs of one
script with numbers, punctuation and brackets between them, a few pointed Hebrew lines, CR LF
and LF line ends. The same seed gives the same file.
"""

import argparse
import os
import random
import tempfile

HEBREW = ["שלום", "עולם", "ספר", "בית", "ילדים", "מחשב", "תודה", "רבה", "היום", "מחר", "אנחנו",
          "כתובית", "סרטון", "מילה", "שפה", "ירושלים", "חדשות", "בוקר", "ערב", "טוב"]
POINTED = ["שָׁלוֹם", "בְּרֵאשִׁית", "סֵפֶר", "יְלָדִים", "תּוֹרָה"]
# No word of four letters or more ends in lam alef: the corpus is logical text, not text stored
# in visual order.
ARABIC = ["السلام", "عليكم", "مرحبا", "كتاب", "مدرسة", "الطالب", "جميل", "العربية", "شكرا",
          "اليوم", "غدا", "نحن", "الفيديو", "ترجمة", "كلمة", "لغة", "القاهرة", "أخبار", "صباح", "مساء",
          "لا", "إلى", "الله", "سلام"]
LATIN = ["hello", "world", "video", "title", "caption", "Mirvane", "design", "frame", "scene",
         "text", "layer", "font", "export", "render"]
PUNCT = [",", ".", ":", "!", "?", " -", " (", ")", "\"", "%"]


def word(rng):
    r = rng.random()
    if r < 0.38:
        return rng.choice(HEBREW)
    if r < 0.74:
        return rng.choice(ARABIC)
    if r < 0.90:
        return rng.choice(LATIN)
    return str(rng.randint(0, 99999))


def line(rng):
    target = rng.randint(40, 110)
    pointed = rng.random() < 0.05
    parts = []
    length = 0
    while length < target:
        w = rng.choice(POINTED) if pointed and rng.random() < 0.5 else word(rng)
        if rng.random() < 0.12:
            w += rng.choice(PUNCT)
        parts.append(w)
        length += len(w) + 1
    return " ".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--size", type=int, default=10 * 1024 * 1024, help="bytes (at least)")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    chunks = []
    size = 0
    while size < args.size:
        text = line(rng) + ("\r\n" if rng.random() < 0.2 else "\n")
        data = text.encode("utf-8")
        chunks.append(data)
        size += len(data)
    folder = os.path.dirname(os.path.abspath(args.output))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".corpus-")
    with os.fdopen(fd, "wb") as f:
        f.write(b"".join(chunks))
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
