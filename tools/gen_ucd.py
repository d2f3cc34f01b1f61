#!/usr/bin/env python3
"""Writes src/text/ucd_tables.cpp from the Unicode Character Database.

Usage: python3 tools/gen_ucd.py [--unicode-dir DIR] [--output FILE] [--check]

--check regenerates into a temporary directory and fails unless the result equals the output
file byte for byte.

Reads UnicodeData.txt, PropList.txt, BidiBrackets.txt, BidiMirroring.txt, ArabicShaping.txt,
PropertyValueAliases.txt and extracted/Derived*.txt. The value lists (Bidi_Class,
General_Category, Joining_Type) are read from src/text/ucd.h, so the enums and the tables
cannot drift apart. Unassigned code points take the defaults of the @missing lines; the
explicit lines of the Derived files cover the rest (noncharacters and default ignorables are BN).

Two tables are written, each in two stages (stage1[c >> shift] picks a block, the block's entry
for the low bits is the value): one of Bidi_Class values (the bidi algorithm's hot path) and one
of indices into a list of distinct property records for everything else. The block size of each
is the one that makes it smallest. Output is deterministic and written to a temporary, then
renamed.
"""

import argparse
import os
import re
import sys
import tempfile

MAX_CP = 0x110000
GENERATOR = "tools/gen_ucd.py"
COMMAND = "python3 tools/gen_ucd.py --unicode-dir /usr/share/unicode --output src/text/ucd_tables.cpp"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

INPUTS = [
    "UnicodeData.txt",
    "PropList.txt",
    "BidiBrackets.txt",
    "BidiMirroring.txt",
    "ArabicShaping.txt",
    "PropertyValueAliases.txt",
    "extracted/DerivedBidiClass.txt",
    "extracted/DerivedJoiningType.txt",
    "extracted/DerivedGeneralCategory.txt",
]


def fail(message):
    sys.exit("gen_ucd.py: " + message)


def enum_values(header_text, name):
    m = re.search(r"enum class " + name + r"\s*:\s*std::uint8_t\s*\{([^}]*)\}", header_text)
    if not m:
        fail("enum %s not found in src/text/ucd.h" % name)
    return [v.strip() for v in m.group(1).split(",") if v.strip()]


def data_lines(path):
    """(fields, comment) of each data line, fields stripped."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            body, _, comment = line.partition("#")
            if body.strip():
                yield [x.strip() for x in body.split(";")], comment.strip()


def missing_lines(path):
    """(first, last, value) of each @missing line, in file order."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"#\s*@missing:\s*([0-9A-F]+)\.\.([0-9A-F]+)\s*;\s*(\S+)", line)
            if m:
                yield int(m.group(1), 16), int(m.group(2), 16), m.group(3)


def cp_range(field):
    if ".." in field:
        a, b = field.split("..")
        return int(a, 16), int(b, 16)
    return int(field, 16), int(field, 16)


def header_lines(path):
    """The file's name-and-version and date lines."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#") or len(out) == 2:
                break
            out.append(line.strip("# \n"))
    return out


def aliases(path, prop):
    """long name -> short name for one property of PropertyValueAliases.txt."""
    result = {}
    for fields, _ in data_lines(path):
        if fields[0] == prop:
            result[fields[2]] = fields[1]
            result[fields[1]] = fields[1]
    return result


def read_unicode_data(path):
    """code point -> (name, gc, ccc, bidi, decomposition), expanding First/Last ranges."""
    result = {}
    first = None
    for fields, _ in data_lines(path):
        cp = int(fields[0], 16)
        entry = (fields[1], fields[2], int(fields[3]), fields[4], fields[5])
        if fields[1].endswith(", First>"):
            first = cp
            continue
        if fields[1].endswith(", Last>"):
            for c in range(first, cp + 1):
                result[c] = entry
            first = None
            continue
        result[cp] = entry
    return result


def two_stage(values, block_bits):
    """(stage1, stage2) for values indexed by code point."""
    size = 1 << block_bits
    blocks = {}
    stage1, stage2 = [], []
    for start in range(0, MAX_CP, size):
        block = tuple(values[start:start + size])
        index = blocks.get(block)
        if index is None:
            index = len(blocks)
            blocks[block] = index
            stage2.extend(block)
        stage1.append(index)
    return stage1, stage2


def best_two_stage(values, value_bytes):
    best = None
    for bits in range(4, 11):
        stage1, stage2 = two_stage(values, bits)
        stage1_bytes = 1 if len(stage2) >> bits <= 0x100 else 2
        cost = len(stage1) * stage1_bytes + len(stage2) * value_bytes
        if best is None or cost < best[0]:
            best = (cost, bits, stage1, stage2, stage1_bytes)
    return best[1:]


def c_int_type(nbytes):
    return {1: "std::uint8_t", 2: "std::uint16_t"}[nbytes]


def emit_array(out, ctype, name, values, per_line=16, fmt="%d"):
    out.append("const %s %s[%d] = {" % (ctype, name, len(values)))
    for i in range(0, len(values), per_line):
        out.append("  " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    out.append("};")


def main():
    parser = argparse.ArgumentParser(description="Generate the Unicode character tables.")
    parser.add_argument("--unicode-dir", default="/usr/share/unicode")
    parser.add_argument("--output", default=os.path.join(ROOT, "src/text/ucd_tables.cpp"))
    parser.add_argument("--header", default=os.path.join(ROOT, "src/text/ucd.h"))
    parser.add_argument("--check", action="store_true",
                        help="regenerate into a temporary directory and compare with --output")
    args = parser.parse_args()
    udir = args.unicode_dir

    for name in INPUTS:
        if not os.path.exists(os.path.join(udir, name)):
            fail("missing input %s in %s" % (name, udir))

    with open(args.header, encoding="utf-8") as f:
        header_text = f.read()
    bidi_names = enum_values(header_text, "BidiClass")
    gc_names = enum_values(header_text, "GeneralCategory")
    jt_names = enum_values(header_text, "JoiningType")
    bracket_names = enum_values(header_text, "BracketType")

    pva = os.path.join(udir, "PropertyValueAliases.txt")
    bc_alias = aliases(pva, "bc")
    jt_alias = aliases(pva, "jt")
    gc_alias = aliases(pva, "gc")
    # Joining groups by their property value names; ArabicShaping.txt spells them in capitals.
    jg_alias = {n.upper().replace("_", " "): n for n in aliases(pva, "jg")}
    for n in bidi_names:
        if n not in bc_alias:
            fail("BidiClass::%s is no Bidi_Class value" % n)

    ud = read_unicode_data(os.path.join(udir, "UnicodeData.txt"))
    # Unpaired surrogates stand in our texts for themselves and take the unassigned defaults.
    for c in range(0xD800, 0xE000):
        ud.pop(c, None)

    # Bidi_Class: @missing defaults, then the explicit derived lines, checked against
    # UnicodeData.txt for every assigned code point.
    path = os.path.join(udir, "extracted/DerivedBidiClass.txt")
    bidi = [None] * MAX_CP
    for a, b, v in missing_lines(path):
        bidi[a:b + 1] = [bc_alias[v]] * (b - a + 1)
    for fields, _ in data_lines(path):
        a, b = cp_range(fields[0])
        for c in range(a, b + 1):
            if not 0xD800 <= c <= 0xDFFF:
                bidi[c] = bc_alias[fields[1]]
    for c, e in ud.items():
        if bidi[c] != e[3]:
            fail("Bidi_Class of %04X: UnicodeData %s, derived %s" % (c, e[3], bidi[c]))
    bidi_index = {n: i for i, n in enumerate(bidi_names)}
    bidi_values = [bidi_index[v] for v in bidi]

    # General_Category, checked against the derived file.
    gc = ["Cn"] * MAX_CP
    for c, e in ud.items():
        gc[c] = e[1]
    for fields, _ in data_lines(os.path.join(udir, "extracted/DerivedGeneralCategory.txt")):
        a, b = cp_range(fields[0])
        for c in range(a, b + 1):
            if gc[c] != gc_alias[fields[1]] and not 0xD800 <= c <= 0xDFFF:
                fail("General_Category of %04X disagrees with the derived file" % c)
    for n in set(gc):
        if n not in gc_names:
            fail("General_Category %s missing from GeneralCategory" % n)

    white_space = set()
    for fields, _ in data_lines(os.path.join(udir, "PropList.txt")):
        if fields[1] == "White_Space":
            a, b = cp_range(fields[0])
            white_space.update(range(a, b + 1))

    mirror = {}
    for fields, _ in data_lines(os.path.join(udir, "BidiMirroring.txt")):
        mirror[int(fields[0], 16)] = int(fields[1], 16)

    # The bidi code looks mirrors up for ON characters only.
    for c in mirror:
        if bidi[c] != "ON":
            fail("%04X has a mirroring glyph but Bidi_Class %s, not ON" % (c, bidi[c]))

    brackets = {}
    for fields, _ in data_lines(os.path.join(udir, "BidiBrackets.txt")):
        kind = {"o": "Open", "c": "Close"}[fields[2]]
        if bidi[int(fields[0], 16)] != "ON":
            fail("bracket %s is not ON" % fields[0])
        brackets[int(fields[0], 16)] = (int(fields[1], 16), kind)

    # Joining_Type: explicit in ArabicShaping.txt; otherwise T for Mn, Me and Cf, else U (the
    # rule its header states), checked against the derived file.
    jt = ["U"] * MAX_CP
    for c in range(MAX_CP):
        if gc[c] in ("Mn", "Me", "Cf"):
            jt[c] = "T"
    jg = {}
    for fields, _ in data_lines(os.path.join(udir, "ArabicShaping.txt")):
        c = int(fields[0], 16)
        jt[c] = fields[2]
        group = jg_alias.get(fields[3].upper().replace("_", " "))
        if group is None:
            fail("unknown joining group %s" % fields[3])
        if group != "No_Joining_Group":
            jg[c] = group
    derived_jt = ["U"] * MAX_CP
    for fields, _ in data_lines(os.path.join(udir, "extracted/DerivedJoiningType.txt")):
        a, b = cp_range(fields[0])
        derived_jt[a:b + 1] = [jt_alias[fields[1]]] * (b - a + 1)
    for c in range(MAX_CP):
        if jt[c] != derived_jt[c] and not 0xD800 <= c <= 0xDFFF:
            fail("Joining_Type of %04X: %s, derived %s" % (c, jt[c], derived_jt[c]))
    group_names = ["No_Joining_Group"] + sorted(set(jg.values()))
    group_index = {n: i for i, n in enumerate(group_names)}

    # Presentation forms: single-character <isolated>/<final>/<initial>/<medial> decompositions.
    # Where two forms decompose alike, the first (lowest) one is the letter's.
    form_fields = ("isolated", "final", "initial", "medial")
    forms = {}
    lam_alef = {}
    for c in sorted(ud):
        m = re.match(r"<(isolated|final|initial|medial)> (.*)", ud[c][4])
        if not m:
            continue
        parts = [int(x, 16) for x in m.group(2).split()]
        if len(parts) == 1:
            slot = forms.setdefault(parts[0], {})
            slot.setdefault(m.group(1), c)
        elif 0xFEF5 <= c <= 0xFEFC and len(parts) == 2 and parts[0] == 0x0644:
            lam_alef.setdefault(parts[1], {}).setdefault(m.group(1), c)
    form_letters = sorted(forms)

    # Property records: everything but Bidi_Class, deduplicated.
    records = {}
    record_list = []
    prop_values = [0] * MAX_CP
    for c in range(MAX_CP):
        m = mirror.get(c, c) - c
        pair, kind = brackets.get(c, (c, "None"))
        key = (
            gc_names.index(gc[c]),
            ud[c][2] if c in ud else 0,
            1 if c in white_space else 0,
            jt_names.index(jt[c]),
            group_index[jg.get(c, "No_Joining_Group")],
            bracket_names.index(kind),
            m,
            pair - c,
            form_letters.index(c) + 1 if c in forms else 0,
        )
        index = records.get(key)
        if index is None:
            index = len(record_list)
            records[key] = index
            record_list.append(key)
        prop_values[c] = index
    if len(record_list) > 0xFFFF:
        fail("too many property records")

    bidi_bits, bidi_s1, bidi_s2, bidi_s1_bytes = best_two_stage(bidi_values, 1)
    prop_bits, prop_s1, prop_s2, prop_s1_bytes = best_two_stage(
        prop_values, 1 if len(record_list) <= 0x100 else 2)
    prop_s2_bytes = 1 if len(record_list) <= 0x100 else 2

    version = re.search(r"-(\d+\.\d+\.\d+)\.txt", header_lines(os.path.join(udir, "PropList.txt"))[0])
    out = []
    out.append("// Generated by %s from the Unicode Character Database %s." % (GENERATOR, version.group(1)))
    out.append("// Command: " + COMMAND)
    out.append("// Edit the generator, not this file.")
    out.append("// Inputs:")
    for name in INPUTS:
        lines = header_lines(os.path.join(udir, name))
        out.append("//   %s: %s" % (name, "; ".join(lines) if lines else "(no header)"))
    out.append("""
#include <cstddef>
#include <cstdint>

#include "text/ucd.h"

namespace mirvane::ucd {
namespace {

struct Record {
  GeneralCategory category;
  std::uint8_t combining_class;
  bool white_space;
  JoiningType joining_type;
  std::uint8_t joining_group;
  BracketType bracket_type;
  std::int32_t mirror_delta;
  std::int32_t bracket_delta;
  std::uint16_t forms;  // row of kForms, 0 for none
};
""")
    out.append("constexpr unsigned kBidiShift = %d;" % bidi_bits)
    out.append("constexpr unsigned kPropShift = %d;" % prop_bits)
    out.append("")
    out.append("// Bidi_Class values (BidiClass), two stages: block kBidiIndex[c >> kBidiShift] of")
    out.append("// kBidiBlocks, entry c & mask.")
    emit_array(out, c_int_type(bidi_s1_bytes), "kBidiIndex", bidi_s1, 32)
    emit_array(out, "std::uint8_t", "kBidiBlocks", bidi_s2, 32)
    out.append("")
    out.append("// Property record index, two stages like the above.")
    emit_array(out, c_int_type(prop_s1_bytes), "kPropIndex", prop_s1, 32)
    emit_array(out, c_int_type(prop_s2_bytes), "kPropBlocks", prop_s2, 24)
    out.append("")
    out.append("const Record kRecords[%d] = {" % len(record_list))
    for r in record_list:
        out.append("  {GeneralCategory::%s, %d, %s, JoiningType::%s, %d, BracketType::%s, %d, %d, %d}," % (
            gc_names[r[0]], r[1], "true" if r[2] else "false", jt_names[r[3]], r[4],
            bracket_names[r[5]], r[6], r[7], r[8]))
    out.append("};")
    out.append("")
    out.append("const char* const kBidiClassNames[%d] = {" % len(bidi_names))
    out.append("  " + ", ".join('"%s"' % n for n in bidi_names) + ",")
    out.append("};")
    out.append("")
    out.append("const char* const kJoiningGroupNames[%d] = {" % len(group_names))
    for n in group_names:
        out.append('  "%s",' % n)
    out.append("};")
    out.append("")
    out.append("struct FormsRow {")
    out.append("  char32_t letter;")
    out.append("  ArabicForms forms;")
    out.append("};")
    out.append("")
    out.append("// One row per letter: isolated, final, initial, medial.")
    out.append("const FormsRow kForms[%d] = {" % (len(form_letters) + 1))
    out.append("  {0, {0, 0, 0, 0}},")
    for c in form_letters:
        f = forms[c]
        out.append("  {0x%04X, {%s}},  // %s" % (
            c, ", ".join("0x%04X" % f[k] if k in f else "0" for k in form_fields), ud[c][0]))
    out.append("};")
    out.append("")
    out.append("// Lam followed by each alef: isolated and final ligature.")
    out.append("const FormsRow kLamAlef[%d] = {" % len(lam_alef))
    for c in sorted(lam_alef):
        f = lam_alef[c]
        out.append("  {0x%04X, {%s}},  // %s" % (
            c, ", ".join("0x%04X" % f[k] if k in f else "0" for k in form_fields), ud[c][0]))
    out.append("};")
    out.append("""
inline BidiClass bidi_lookup(char32_t c) {
  if (c >= 0x110000) return BidiClass::L;
  return static_cast<BidiClass>(kBidiBlocks[(std::size_t{kBidiIndex[c >> kBidiShift]} << kBidiShift) +
                                            (c & ((1u << kBidiShift) - 1))]);
}

inline const Record& record(char32_t c) {
  if (c >= 0x110000) c = 0x10FFFF;  // a noncharacter, with the unassigned defaults
  return kRecords[kPropBlocks[(std::size_t{kPropIndex[c >> kPropShift]} << kPropShift) +
                              (c & ((1u << kPropShift) - 1))]];
}

}  // namespace

BidiClass bidi_class(char32_t c) { return bidi_lookup(c); }

const char* bidi_class_name(BidiClass c) {
  auto i = static_cast<std::size_t>(c);
  return i < sizeof kBidiClassNames / sizeof kBidiClassNames[0] ? kBidiClassNames[i] : "";
}

void bidi_classes(const char32_t* text, std::size_t size, BidiClass* out) {
  for (std::size_t i = 0; i < size; ++i) out[i] = bidi_lookup(text[i]);
}

char32_t mirror(char32_t c) { return static_cast<char32_t>(c + record(c).mirror_delta); }
BracketType bracket_type(char32_t c) { return record(c).bracket_type; }
char32_t paired_bracket(char32_t c) { return static_cast<char32_t>(c + record(c).bracket_delta); }

GeneralCategory general_category(char32_t c) { return record(c).category; }
std::uint8_t combining_class(char32_t c) { return record(c).combining_class; }
bool is_white_space(char32_t c) { return record(c).white_space; }

bool is_letter(char32_t c) {
  GeneralCategory g = record(c).category;
  return g >= GeneralCategory::Lu && g <= GeneralCategory::Lo;
}

bool is_decimal_digit(char32_t c) { return record(c).category == GeneralCategory::Nd; }

bool is_mark(char32_t c) {
  GeneralCategory g = record(c).category;
  return g >= GeneralCategory::Mn && g <= GeneralCategory::Me;
}

JoiningType joining_type(char32_t c) { return record(c).joining_type; }
std::uint8_t joining_group(char32_t c) { return record(c).joining_group; }

const char* joining_group_name(std::uint8_t group) {
  return group < sizeof kJoiningGroupNames / sizeof kJoiningGroupNames[0] ? kJoiningGroupNames[group]
                                                                          : "";
}

ArabicForms arabic_forms(char32_t c) { return kForms[record(c).forms].forms; }

ArabicForms lam_alef_forms(char32_t alef) {
  for (const FormsRow& row : kLamAlef) {
    if (row.letter == alef) return row.forms;
  }
  return {};
}

}  // namespace mirvane::ucd""")
    text = "\n".join(out) + "\n"

    # The gc order the lookups rely on (L* then M* contiguous).
    for first, last, group in (("Lu", "Lo", "L"), ("Mn", "Me", "M")):
        span = gc_names[gc_names.index(first):gc_names.index(last) + 1]
        if sorted(span) != sorted(n for n in gc_names if n.startswith(group)):
            fail("GeneralCategory must list the %s* values together" % group)

    target = os.path.abspath(args.output)
    if args.check:
        with tempfile.TemporaryDirectory() as tmp_dir:
            fresh = os.path.join(tmp_dir, "ucd_tables.cpp")
            write_atomically(fresh, text)
            with open(fresh, "rb") as f:
                fresh_bytes = f.read()
        with open(target, "rb") as f:
            if f.read() != fresh_bytes:
                fail("%s differs from a fresh generation: run %s" % (target, COMMAND))
        print("%s regenerates byte for byte" % target)
        return
    write_atomically(target, text)


def write_atomically(target, text):
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(target), prefix=".ucd_tables.", suffix=".tmp")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(tmp, target)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


if __name__ == "__main__":
    main()
