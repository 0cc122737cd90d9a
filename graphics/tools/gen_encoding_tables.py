#!/usr/bin/env python3
"""Writes the graphics engine's text conversion tables (encoding_tables.cpp) at build time.

The tables come from Python's own character codecs (CPython's CJK and ISO 8859 codecs, built from
the Unicode consortium's mapping files), with the set's documented deviations applied below. They
are compiled into the engine as constant data, so nothing depends on a converter at run time. The
engine's tests check every table against converters of their own (glibc iconv, ICU uconv).

Usage: gen_encoding_tables.py <output.cpp>
"""
import sys
import unicodedata


def decode(data, codec):
    """The single BMP character that `data` decodes to, or 0."""
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return 0
    if len(text) != 1 or ord(text) > 0xFFFF:
        return 0
    return ord(text)


def grid(codec, rows, lead=0xA1, prefix=b""):
    """A 94 x rows table indexed (row - 1) * 94 + (cell - 1), bytes 0xA0 + row, 0xA0 + cell."""
    return [decode(prefix + bytes([lead + r, 0xA1 + c]), codec) for r in range(rows) for c in range(94)]


def cell(row, col):
    return (row - 1) * 94 + (col - 1)


# ---------------------------------------------------------------- JIS X 0201 Roman
jis0201 = [b for b in range(0x21, 0x7F)]
jis0201[0x5C - 0x21] = 0x00A5
jis0201[0x7E - 0x21] = 0x203E

# ---------------------------------------------------------------- JIS X 0208 with the broadcast rows
jis0208 = grid("euc_jp", 94)
for r in range(85, 95):  # nothing beyond row 84 comes from the codec
    for c in range(1, 95):
        jis0208[cell(r, c)] = 0
# Five cells as the set's fonts and Shift_JIS text have them.
jis0208[cell(1, 33)] = 0xFF5E
jis0208[cell(1, 61)] = 0xFF0D
jis0208[cell(1, 81)] = 0xFFE0
jis0208[cell(1, 82)] = 0xFFE1
jis0208[cell(2, 44)] = 0xFFE2
# The broadcast additions: the additional kanji of rows 85-86 and the additional symbols of rows
# 90-94, each cell as the Unicode character that stands for it (Unicode 5.2 added the symbols, mostly
# in the Enclosed Alphanumeric and Enclosed Ideographic Supplements, Miscellaneous Symbols and the
# CJK blocks; NamesList.txt marks them "from ARIB STD B24", and Unihan's kIRG_JSource gives the six
# ideographs encoded for them as JARIB-row/cell). The cell-by-cell assignment is the one libaribb24
# decodes (through its public interface; the engine's tests check every cell against it and the
# ideographs against Unihan), but for six cells where libaribb24 gives symbols Unicode added later
# (6.0: Ophiuchus, Uranus, the pentagrams) in place of the 5.2 symbols that NamesList.txt marks as
# ARIB's: 90-3 U+2757, 90-32 U+2B55 and 91-2 to 91-5 U+2B56 to U+2B59. "-": no single Unicode character; the cell gives 0. Characters beyond
# U+FFFF are kept whole in the supplement list; the 16-bit map holds their high surrogate.
BROADCAST_ROWS = {
    85: """
        3402 20158 4EFD 4EFF 4F9A 4FC9 509C 511E 51BC 351F 5307 5361
        536C 8A79 20BB7 544D 5496 549C 54A9 550E 554A 5672 56E4 5733
        5734 FA10 5880 59E4 5A23 5A55 5BEC FA11 37E2 5EAC 5F34 5F45
        57B7 6017 FA6B 6130 6624 66C8 66D9 66FA 66FB 6852 9FC4 6911
        693B 6A45 6A91 6ADB 233CC 233FE 235C4 6BF1 6CE0 6D2E FA45 6DBF
        6DCA 6DF8 FA46 6F5E 6FF9 7064 FA6C 242EE 7147 71C1 7200 739F
        73A8 73C9 73D6 741B 7421 FA4A 7426 742A 742C 7439 744B 3EDA
        7575 7581 7772 4093 78C8 78E0 7947 79AE 9FC6 4103
    """,
    86: """
        9FC5 79DA 7A1E 7B7F 7C31 4246 7D8B 7FA1 8118 813A FA6D 82AE
        845B 84DC 84EC 8559 85CE 8755 87EC 880B 88F5 89D2 8AF6 8DCE
        8FBB 8FF6 90DD 9127 912D 91B2 9233 9288 9321 9348 9592 96DE
        9903 9940 9AD9 9BD6 9DD7 9EB4 9EB5
    """,
    90: """
        26CC 26CD 2757 26CF 26D0 26D1 - 26D2 26D5 26D3 26D4 -
        - - - 1F17F 1F18A - - 26D6 26D7 26D8 26D9 26DA
        26DB 26DC 26DD 26DE 26DF 26E0 26E1 2B55 3248 3249 324A 324B
        324C 324D 324E 324F - - - - 2491 2492 2493 1F14A
        1F14C 1F13F 1F146 1F14B 1F210 1F211 1F212 1F213 1F142 1F214 1F215 1F216
        1F14D 1F131 1F13D 2B1B 2B24 1F217 1F218 1F219 1F21A 1F21B 26BF 1F21C
        1F21D 1F21E 1F21F 1F220 1F221 1F222 1F223 1F224 1F225 1F14E 3299 1F200
    """,
    91: """
        26E3 2B56 2B57 2B58 2B59 2613 328B 3012 26E8 3246 3245 26E9
        FD6 26EA 26EB 26EC 2668 26ED 26EE 26EF 2693 2708 26F0 26F1
        26F2 26F3 - 26F5 1F157 24B9 24C8 26F6 1F15F 1F18B 1F18D 1F18C
        1F179 26F7 26F8 26F9 26FA 1F17B 260E 26FB 26FC 26FD 26FE 1F17C
        26FF
    """,
    92: """
        27A1 2B05 2B06 2B07 2B2F 2B2E 5E74 6708 65E5 5186 33A1 33A5
        339D 33A0 33A4 1F100 2488 2489 248A 248B 248C 248D 248E 248F
        2490 - - - - - - 1F101 1F102 1F103 1F104 1F105
        1F106 1F107 1F108 1F109 1F10A 3233 3236 3232 3231 3239 3244 25B6
        25C0 3016 3017 27D0 B2 B3 1F12D - - - - -
        - - - - - - - - - - - -
        - - - - - - - - - - - -
        - 1F12C 1F12B 3247 1F14F 1F229 213B
    """,
    93: """
        322A 322B 322C 322D 322E 322F 3230 3237 337E 337D 337C 337B
        2116 2121 3036 26BE 1F246 1F240 1F241 1F243 1F247 1F244 1F248 1F242
        1F245 1F12A 1F223 1F225 1F210 1F213 1F211 1F230 1F21F 1F212 1F219 1F224
        1F22F 1F222 2113 338F 3390 33CA 339E 33A2 3371 - - BD
        2189 2153 2154 BC BE 2155 2156 2157 2158 2159 215A 2150
        - 2151 2152 2600 2601 2602 26C4 2616 2617 26C9 26CA 2666
        2665 2663 2660 26CB 2A00 203C 2049 26C5 2614 26C6 2603 26C7
        26A1 26C8 - 269E 269F 266C 260E
    """,
    94: """
        2160 2161 2162 2163 2164 2165 2166 2167 2168 2169 216A 216B
        2470 2471 2472 2473 2474 2475 2476 2477 2478 2479 247A 247B
        247C 247D 247E 247F 3251 3252 3253 3254 1F110 1F111 1F112 1F113
        1F114 1F115 1F116 1F117 1F118 1F119 1F11A 1F11B 1F11C 1F11D 1F11E 1F11F
        1F120 1F121 1F122 1F123 1F124 1F125 1F126 1F127 1F128 1F129 3255 3256
        3257 3258 3259 325A 2460 2461 2462 2463 2464 2465 2466 2467
        2468 2469 246A 246B 246C 246D 246E 246F 2776 2777 2778 2779
        277A 277B 277C 277D 277E 277F 24EB 24EC 325B
    """,
}
supplement = []
for r, text in BROADCAST_ROWS.items():
    for c, word in enumerate(text.split(), 1):
        if word == "-":
            continue
        v = int(word, 16)
        if v > 0xFFFF:
            supplement.append((cell(r, c), v))
            v = 0xD800 + ((v - 0x10000) >> 10)
        jis0208[cell(r, c)] = v
supplement.sort()

# ---------------------------------------------------------------- the second JIS grid (exported, unread)
addition = list(jis0208)
for c in range(1, 95):  # row 13: the special characters of Shift_JIS text (lead 0x87)
    trail = 0x40 + (c - 1) if c <= 63 else 0x80 + (c - 64)
    addition[cell(13, c)] = decode(bytes([0x87, trail]), "cp932")
for (r, c), v in {(1, 3): 0xE5CC, (85, 1): 0xE605, (90, 1): 0xE0C9}.items():
    addition[cell(r, c)] = v
for r in (85, 86, 90, 91, 92, 93, 94):
    for c in range(1, 95):
        if (r, c) not in ((85, 1), (90, 1)):
            addition[cell(r, c)] = 0

# ---------------------------------------------------------------- JIS X 0212, GB 2312, KS X 1001
jis0212 = grid("euc_jp", 77, prefix=b"\x8f")
gb2312 = grid("gb2312", 87)
ksc = grid("euc_kr", 93)
ksc[cell(2, 0xE6 - 0xA0)] = 0  # the euro and registered signs of later editions: no character
ksc[cell(2, 0xE7 - 0xA0)] = 0
ksc[cell(4, 0xD4 - 0xA0)] = 0x3164  # the Hangul filler

# ---------------------------------------------------------------- Big5 (code page 950 layout)
TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))


def b5(code):
    return ((code >> 8) - 0x81) * 191 + ((code & 0xFF) - 0x40)


big5 = [0] * (126 * 191)
for lead in range(0x81, 0xFF):
    for trail in range(0x40, 0xFF):
        big5[b5(lead << 8 | trail)] = decode(bytes([lead, trail]), "cp950")
# User-defined areas, consecutive in code order over the valid trail bytes.
# Code page 950's fourth block (0xC6A1-0xC8FE) is not one of them: beyond the ETEN cells below its
# codes have no character.
for lead in range(0xC6, 0xC9):
    for trail in TRAILS:
        if 0xC6A1 <= (lead << 8 | trail) <= 0xC8FE:
            big5[b5(lead << 8 | trail)] = 0
for first, last, base in ((0x8140, 0x8DFE, 0xEEB8), (0x8E40, 0xA0FE, 0xE311), (0xFA40, 0xFEFE, 0xE000)):
    n = 0
    for lead in range(first >> 8, (last >> 8) + 1):
        for trail in TRAILS:
            code = lead << 8 | trail
            if first <= code <= last:
                big5[b5(code)] = base + n
                n += 1
# The ETEN extension block 0xC6A1-0xC7F2 (as Big5-HKSCS has it), with the radicals as Kangxi
# radicals; the cells that Big5-HKSCS leaves out are given here.
kangxi = {}
for cp in range(0x2F00, 0x2FD6):
    parts = unicodedata.decomposition(chr(cp)).split()
    if len(parts) == 2 and parts[0] == "<compat>":
        kangxi[int(parts[1], 16)] = cp
eten_gaps = {0xC6CF: 0x2F35, 0xC6D3: 0x2F46, 0xC6D5: 0x2F68, 0xC6D7: 0x2FAA, 0xC6DE: 0x3003, 0xC6DF: 0x4EDD}
for lead in (0xC6, 0xC7):
    for trail in TRAILS:
        code = lead << 8 | trail
        if not 0xC6A1 <= code <= 0xC7F2:
            continue
        v = eten_gaps.get(code) or decode(bytes([lead, trail]), "big5hkscs")
        if 0xC6BF <= code <= 0xC6D7:
            v = kangxi.get(v, v)
        assert v, hex(code)
        big5[b5(code)] = v
for code, v in {0xA3E0: 0x2421, 0xA3E1: 0x20AC, 0xF9FA: 0x2554, 0xF9FB: 0x2557, 0xF9FC: 0x255A, 0xF9FD: 0x255D,
                0xA156: 0x2015, 0xA1C2: 0x203E, 0xA2A4: 0x2501, 0xA2A5: 0x251D, 0xA2A6: 0x253F, 0xA2A7: 0x2525,
                0xA2CC: 0x3038, 0xA2CD: 0x3039, 0xA2CE: 0x303A, 0xC255: 0x5F5E}.items():
    big5[b5(code)] = v
for i in range(0x20):
    big5[b5(0xA3C0 + i)] = 0x2400 + i  # control pictures

# ---------------------------------------------------------------- ISO/IEC 8859 parts, upper halves
iso8859 = {}
for part in list(range(1, 12)) + list(range(13, 17)):
    iso8859[part] = [decode(bytes([b]), "iso8859_%d" % part) or 0x20 for b in range(0xA1, 0x100)]

# ---------------------------------------------------------------- ISO/IEC 6937
iso6937 = [0x20] * 95
upper = {
    0xA1: 0x00A1, 0xA2: 0x00A2, 0xA3: 0x00A3, 0xA4: 0x20AC, 0xA5: 0x00A5, 0xA6: 0x0020, 0xA7: 0x00A7, 0xA8: 0x00A4,
    0xA9: 0x2018, 0xAA: 0x201C, 0xAB: 0x00AB, 0xAC: 0x2190, 0xAD: 0x2191, 0xAE: 0x2192, 0xAF: 0x2193, 0xB0: 0x00B0,
    0xB1: 0x00B1, 0xB2: 0x00B2, 0xB3: 0x00B3, 0xB4: 0x00D7, 0xB5: 0x00B5, 0xB6: 0x00B6, 0xB7: 0x00B7, 0xB8: 0x00F7,
    0xB9: 0x2019, 0xBA: 0x201D, 0xBB: 0x00BB, 0xBC: 0x00BC, 0xBD: 0x00BD, 0xBE: 0x00BE, 0xBF: 0x00BF, 0xD0: 0x2014,
    0xD1: 0x00B9, 0xD2: 0x00AE, 0xD3: 0x00A9, 0xD4: 0x2122, 0xD5: 0x2669, 0xD6: 0x00AC, 0xD7: 0x00A6, 0xD8: 0x0020,
    0xD9: 0x0020, 0xDA: 0x0020, 0xDB: 0x0020, 0xDC: 0x215B, 0xDD: 0x215C, 0xDE: 0x215D, 0xDF: 0x215E, 0xE0: 0x2126,
    0xE1: 0x00C6, 0xE2: 0x00D0, 0xE3: 0x00AA, 0xE4: 0x0126, 0xE5: 0x0020, 0xE6: 0x0132, 0xE7: 0x013F, 0xE8: 0x0141,
    0xE9: 0x00D8, 0xEA: 0x0152, 0xEB: 0x00BA, 0xEC: 0x00DE, 0xED: 0x0166, 0xEE: 0x014A, 0xEF: 0x0149, 0xF0: 0x0138,
    0xF1: 0x00E6, 0xF2: 0x0111, 0xF3: 0x00F0, 0xF4: 0x0127, 0xF5: 0x0131, 0xF6: 0x0133, 0xF7: 0x0140, 0xF8: 0x0142,
    0xF9: 0x00F8, 0xFA: 0x0153, 0xFB: 0x00DF, 0xFC: 0x00FE, 0xFD: 0x0167, 0xFE: 0x014B, 0xFF: 0x00AD,
}
for b, v in upper.items():
    iso6937[b - 0xA1] = v

# Diacritic prefixes: (combining mark, letters, spacing form after a space or None).
DIACRITICS = [
    (0xC1, 0x0300, "aAeEiIoOuU", None),
    (0xC2, 0x0301, "aAeEiIoOuUyYcClLnNrRsSzZ", 0x00B4),
    (0xC3, 0x0302, "aAeEiIoOuUyYcCgGhHjJsSwW", None),
    (0xC4, 0x0303, "aAnNiIoOuU", None),
    (0xC5, 0x0304, "aAeEiIoOuU", 0x00AF),
    (0xC6, 0x0306, "aAgGuU", 0x02D8),
    (0xC7, 0x0307, "cCeEgGIzZ", 0x02D9),
    (0xC8, 0x0308, "aAeEiIoOuUyY", 0x00A8),
    (0xCA, 0x030A, "aAuU", 0x02DA),
    (0xCB, 0x0327, "cCgGkKlLnNrRsStT", 0x00B8),
    (0xCD, 0x030B, "oOuU", 0x02DD),
    (0xCE, 0x0328, "aAeEiIuU", 0x02DB),
    (0xCF, 0x030C, "cCdDeElLnNrRsStTzZ", 0x02C7),
]
pairs = []
for prefix, mark, letters, spacing in DIACRITICS:
    for letter in letters:
        composed = unicodedata.normalize("NFC", letter + chr(mark))
        assert len(composed) == 1, (hex(prefix), letter)
        pairs.append((prefix << 8 | ord(letter), ord(composed)))
    if spacing is not None:
        pairs.append((prefix << 8 | 0x20, spacing))
assert len(pairs) == 165, len(pairs)


# ---------------------------------------------------------------- output
def array(out, decl, values):
    out.append("%s = {" % decl)
    for i in range(0, len(values), 12):
        out.append("    " + " ".join("0x%04X," % v for v in values[i:i + 12]))
    out.append("};")


def main():
    out = ["// Generated by graphics/tools/gen_encoding_tables.py from Python's character codecs: do not edit.",
           '#include "ozmo.h"', '#include "encoding_tables.h"', "", 'extern "C" {', ""]
    for name, values in (("jis0201tounicode_map", jis0201), ("jis0208tounicode_map", jis0208),
                         ("jis0212toUnicode_map", jis0212), ("gb2unicode_map", gb2312), ("ksc2unicode_map", ksc),
                         ("big52unicode_map", big5), ("additiontounicode_map", addition)):
        array(out, "const unsigned short %s[%d]" % (name, len(values)), values)
        out.append("const int %s_size = %d;" % (name, len(values)))
        out.append("")
        if name == "jis0208tounicode_map":
            out.append("const OzmoSupplementaryCell jis0208tounicode_supplement[%d] = {" % len(supplement))
            for i in range(0, len(supplement), 6):
                out.append("    " + " ".join("{%d, 0x%05X}," % e for e in supplement[i:i + 6]))
            out.append("};")
            out.append("const int jis0208tounicode_supplement_size = %d;" % len(supplement))
            out.append("")
    out += ["}  // extern \"C\"", "", "namespace ozmo {", ""]
    for part, values in iso8859.items():
        array(out, "static const uint16_t kIso8859_%d[95]" % part, values)
    out.append("const uint16_t* const kIso8859Upper[17] = {")
    out.append("    " + " ".join(("kIso8859_%d," % p) if p in iso8859 else "nullptr," for p in range(17)))
    out.append("};")
    array(out, "const uint16_t kIso6937Upper[95]", iso6937)
    out.append("const DiacriticPair kDiacriticPairs[%d] = {" % len(pairs))
    for i in range(0, len(pairs), 6):
        out.append("    " + " ".join("{0x%04X, 0x%04X}," % p for p in pairs[i:i + 6]))
    out.append("};")
    out.append("const int kDiacriticPairCount = %d;" % len(pairs))
    out += ["", "}  // namespace ozmo", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
