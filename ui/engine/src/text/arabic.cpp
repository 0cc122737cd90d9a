// Arabic shaping: presentation forms by neighbour, lam-alef and mark merges, pair ligatures.
#include "pelo/arabic.h"

#include <cstddef>
#include <new>

namespace peloxx {
namespace {

// Reshapes Arabic text in place into joined glyph forms; the first letter in reading order lies at
// the end of the buffer. arabic_reshape drives it: forms already present are folded back to base
// letters, shape_letters picks each letter's form from its neighbours and merges marks and
// lam-alef, and join_pairs fuses adjacent results if the level asks for it. That order is needed
// because forms are looked up by base letter, while the letter pairs are keyed by finished forms.
// Shaping and pairing walk from the high index down, and the text can shrink but not grow.
struct LetterEntry {
  unsigned short base;
  unsigned short first;  // isolated form; final, initial and medial follow
  unsigned int count;    // 1, 2 or 4 forms; 0 for none
};

// 0x0680, 0x0683 and 0x06B3 take their own presentation forms (U+FB5A, U+FB76 and U+FB96 on); swash
// kaf 0x06AA has none and stays as it is.
constexpr LetterEntry kLetters[] = {
    {0x0621, 0xFE80, 4}, {0x0622, 0xFE81, 2}, {0x0623, 0xFE83, 2}, {0x0624, 0xFE85, 2}, {0x0625, 0xFE87, 2},
    {0x0626, 0xFE89, 4}, {0x0627, 0xFE8D, 2}, {0x0628, 0xFE8F, 4}, {0x0629, 0xFE93, 2}, {0x062A, 0xFE95, 4},
    {0x062B, 0xFE99, 4}, {0x062C, 0xFE9D, 4}, {0x062D, 0xFEA1, 4}, {0x062E, 0xFEA5, 4}, {0x062F, 0xFEA9, 2},
    {0x0630, 0xFEAB, 2}, {0x0631, 0xFEAD, 2}, {0x0632, 0xFEAF, 2}, {0x0633, 0xFEB1, 4}, {0x0634, 0xFEB5, 4},
    {0x0635, 0xFEB9, 4}, {0x0636, 0xFEBD, 4}, {0x0637, 0xFEC1, 4}, {0x0638, 0xFEC5, 4}, {0x0639, 0xFEC9, 4},
    {0x063A, 0xFECD, 4}, {0x063B, 0x0000, 0}, {0x063C, 0x0000, 0}, {0x063D, 0x0000, 0}, {0x063E, 0x0000, 0},
    {0x063F, 0x0000, 0}, {0x0640, 0x0640, 4}, {0x0641, 0xFED1, 4}, {0x0642, 0xFED5, 4}, {0x0643, 0xFED9, 4},
    {0x0644, 0xFEDD, 4}, {0x0645, 0xFEE1, 4}, {0x0646, 0xFEE5, 4}, {0x0647, 0xFEE9, 4}, {0x0648, 0xFEED, 2},
    {0x0649, 0xFEEF, 2}, {0x064A, 0xFEF1, 4}, {0x0679, 0xFB66, 4}, {0x067B, 0xFB52, 4}, {0x067E, 0xFB56, 4},
    {0x0680, 0xFB5A, 4}, {0x0683, 0xFB76, 4}, {0x0684, 0xFB72, 4}, {0x0686, 0xFB7A, 4}, {0x0687, 0xFB7E, 4},
    {0x068C, 0xFB84, 2}, {0x068D, 0xFB82, 2}, {0x068E, 0xFB86, 2}, {0x0691, 0xFB8C, 2}, {0x0698, 0xFB8A, 2},
    {0x06A4, 0xFB6A, 4}, {0x06A6, 0xFB6E, 4}, {0x06A9, 0xFB8E, 4}, {0x06AA, 0x0000, 0}, {0x06AF, 0xFB92, 4},
    {0x06B1, 0xFB9A, 4}, {0x06B3, 0xFB96, 4}, {0x06BA, 0xFB9E, 2}, {0x06BB, 0xFBA0, 4}, {0x06BE, 0xFBAA, 4},
    {0x06CC, 0xFEF1, 4}, {0x06C0, 0xFBA4, 2}, {0x06C1, 0xFBA6, 4}, {0x06D2, 0xFBAE, 2}, {0x06D3, 0xFBB0, 2},
    {0x200D, 0x200D, 4}, {0xFEF5, 0xFEF5, 2}, {0xFEF7, 0xFEF7, 2}, {0xFEF9, 0xFEF9, 2}, {0xFEFB, 0xFEFB, 2},
};

const LetterEntry* Find(unsigned short c) {
  for (const LetterEntry& e : kLetters)
    if (e.base == c) return &e;
  return nullptr;
}

constexpr unsigned short kShadda = 0x0651;

// Pair ligatures: the later character in the buffer (first in reading order), the earlier one, and
// what the pair becomes.
struct Pair {
  unsigned short a, b, ligature;
};
// The first three marks appear in both orders, but 0x064C and 0x064D only after the shadda in
// reading order. That is how copycstostring writes them, mark1 before vowel.
constexpr Pair kShaddaPairs[] = {
    {0x064E, 0x0651, 0xFC60}, {0x064F, 0x0651, 0xFC61}, {0x0650, 0x0651, 0xFC62}, {0x0651, 0x064C, 0xFC5E},
    {0x0651, 0x064D, 0xFC5F}, {0x0651, 0x064E, 0xFC60}, {0x0651, 0x064F, 0xFC61}, {0x0651, 0x0650, 0xFC62},
};
// Matches finished forms only: 0x0644 followed by a closing 0x062C has become 0xFEDF and 0xFE9E by
// now, and these two turn into 0xFC3F.
constexpr Pair kLetterPairs[] = {
    {0xFEDF, 0xFE9E, 0xFC3F}, {0xFEDF, 0xFEA0, 0xFCC9}, {0xFEDF, 0xFEA2, 0xFC40}, {0xFEDF, 0xFEA4, 0xFCCA},
    {0xFEDF, 0xFEA6, 0xFC41}, {0xFEDF, 0xFEA8, 0xFCCB}, {0xFEDF, 0xFEE2, 0xFC42}, {0xFEDF, 0xFEE4, 0xFCCC},
    {0xFE97, 0xFEA0, 0xFCA1}, {0xFE97, 0xFEA4, 0xFCA2}, {0xFE97, 0xFEA8, 0xFCA3}, {0xFE91, 0xFEA0, 0xFC9C},
    {0xFE91, 0xFEA4, 0xFC9D}, {0xFE91, 0xFEA8, 0xFC9E}, {0xFEE7, 0xFEA0, 0xFCD2}, {0xFEE7, 0xFEA4, 0xFCD3},
    {0xFEE7, 0xFEA8, 0xFCD4}, {0xFED3, 0xFEF2, 0xFC32}, {0xFEE8, 0xFEAE, 0xFC8A}, {0xFEE8, 0xFEB0, 0xFC8B},
    {0xFEE3, 0xFEA0, 0xFCCE}, {0xFEE3, 0xFEA4, 0xFCCF}, {0xFEE3, 0xFEA8, 0xFCD0}, {0xFEE3, 0xFEE4, 0xFCD1},
};

unsigned short PairLigature(const Pair* pairs, size_t count, unsigned short a, unsigned short b) {
  for (size_t i = 0; i < count; i++)
    if (pairs[i].a == a && pairs[i].b == b) return pairs[i].ligature;
  return 0;
}

// Removes the characters marked dropped, keeping the others' order at the front.
void Compact(unsigned short* text, int length, const unsigned char* dropped) {
  int to = 0;
  for (int from = 0; from < length; from++)
    if (!dropped[from]) text[to++] = text[from];
}

}  // namespace

bool is_mark(unsigned short c) {
  return (c >= 0x064B && c <= 0x0655) || (c >= 0xFC5E && c <= 0xFC63) || (c >= 0xFE70 && c <= 0xFE7F);
}

// Undoes an earlier shaping: 0xFE91 lies within the four codes from 0xFE8F, so it gives 0x0628.
// This can lose information, as 0x06CC is shaped with forms of 0x0649 and 0x064A and comes back as
// one of those.
unsigned short base_letter(unsigned short c) {
  if (c < 0xFE81 || c > 0xFEFC) return c;
  // Hamza has the one form 0xFE80: its four table forms would take alef madda's and alef hamza's.
  for (const LetterEntry& e : kLetters) {
    const bool searched = (e.base >= 0x0622 && e.base <= 0x064A) || (e.base >= 0xFEF5 && e.base <= 0xFEFB);
    if (searched && e.count && c >= e.first && c < e.first + e.count) return e.base;
  }
  return c;
}

// Doubles as the test for joining: 2 means a letter connects only to the one before it, 4 to both
// sides. Unknown characters and entries with a count of 0 give 1 and so break the joining around
// them.
int form_count(unsigned short c) {
  if (is_mark(c)) return 1;
  const LetterEntry* e = Find(c);
  return e && e->count ? static_cast<int>(e->count) : 1;
}

// Form 0 is isolated, 1 final, 2 initial and 3 medial, so 0x0628 with form 2 gives 0xFE8F + 2 =
// 0xFE91. The table path refuses only negative values; the caller must keep form below the
// letter's count, as shape_letters does with its modulo.
unsigned short letter_form(unsigned short c, int form) {
  switch (c) {
    case 0x0621: return form == 2 ? 0xFE8B : form == 3 ? 0xFE8C : c;
    case 0x06CC: {
      static constexpr unsigned short kFarsiYeh[4] = {0xFEEF, 0xFEF0, 0xFEF3, 0xFEF4};
      return form >= 0 && form < 4 ? kFarsiYeh[form] : c;
    }
    case 0x0640:
    case 0x200D: return c;
    default: break;
  }
  const LetterEntry* e = Find(c);
  if (!e || e->count == 0 || form < 0) return c;
  return static_cast<unsigned short>(e->first + form);
}

void charstruct_init(charstruct* letter) {
  letter->basechar = 0;
  letter->mark1 = 0;
  letter->vowel = 0;
  letter->joins = 0;
  letter->consumed = 0;
  letter->dropped = 0;
  letter->numshapes = 1;
}

// Writes a finished letter downward from *position: base, mark1, vowel, then zeros until each
// consumed character has its cell. Filling exactly that many cells keeps the writing from
// overtaking characters not yet read.
void copycstostring(unsigned short* text, int* position, charstruct* letter, arabic_level level,
                    unsigned char* dropped) {
  // Of the zeros written, the first `letter->dropped` stand for characters that shorten the text.
  unsigned int droppedLeft = letter->dropped;
  auto put = [&](unsigned short c) {
    if (*position >= 0) {
      text[*position] = c;
      if (dropped) dropped[*position] = 0;
      // Zeros beyond the dropped count stay as fillers. With ArabicKeepLength, a lam-alef consumes
      // two characters and drops none, so its one zero remains and the length holds.
      if (c == 0 && droppedLeft > 0) {
        if (dropped) dropped[*position] = 1;
        droppedLeft--;
      }
    }
    (*position)--;
    if (letter->consumed) letter->consumed--;
  };
  if (letter->basechar == 0) {
    // A character 0 of the text (the empty letter before the first consumes nothing).
    while (letter->consumed > 0) put(0);
    return;
  }
  put(letter->basechar);
  if (letter->mark1) put((level & ArabicDropMarks) ? 0 : letter->mark1);
  if (letter->vowel) put((level & ArabicDropMarks) ? 0 : letter->vowel);
  while (letter->consumed > 0) put(0);
}

// Tries to absorb text[index] into the letter being built. 0 means it was refused and must start a
// letter of its own. Otherwise 1 is a mark that keeps its cell, 2 a character that gives its cell
// up, and 3 a lam-alef, kept apart from 2 because ArabicKeepLength spares its cell.
int ligature(const unsigned short* text, int index, int length, charstruct* letter) {
  const unsigned short c = text[index];
  if (letter->basechar == 0) return 0;
  if (is_mark(c)) {
    // A second vowel overwrites the first, so one cell fewer is needed. The shadda is exempt
    // because it is held in mark1, beside the vowel.
    int result = letter->vowel != 0 && c != kShadda ? 2 : 1;
    switch (c) {
      case 0x0650:
        if (letter->basechar == 0x0623) {
          letter->basechar = 0x0625;
          result = 2;
        } else if (letter->basechar == 0xFEF7) {
          letter->basechar = 0xFEF9;
          result = 2;
        } else {
          letter->vowel = c;
        }
        break;
      case kShadda:
        if (letter->mark1 != 0) return 0;
        letter->mark1 = c;
        break;
      case 0x0653:
        if (letter->basechar == 0x0623 || letter->basechar == 0x0627) {
          letter->basechar = 0x0622;
          result = 2;
        }
        break;
      case 0x0654:
        if (letter->basechar == 0x0648) {
          letter->basechar = 0x0624;
          result = 2;
        } else if (letter->basechar == 0xFEFB) {
          letter->basechar = 0xFEF7;
          result = 2;
        } else if (letter->basechar == 0x0627) {
          letter->basechar = 0x0623;
          result = 2;
        } else {
          letter->mark1 = c;
        }
        break;
      case 0x0655:
        if (letter->basechar == 0x0627) {
          letter->basechar = 0x0625;
          result = 2;
        } else if (letter->basechar == 0xFEFB) {
          letter->basechar = 0xFEF9;
          result = 2;
        } else {
          letter->mark1 = c;
        }
        break;
      default:
        letter->vowel = c;
        break;
    }
    letter->consumed++;
    return result;
  }
  // A stored vowel closes the base to further merging, so lam, vowel, alef stay separate letters.
  if (letter->vowel != 0) return 0;
  int result = 0;
  switch (letter->basechar) {
    case 0x0644: {
      static constexpr unsigned short kAlef[4][2] = {{0x0623, 0xFEF7}, {0x0622, 0xFEF5}, {0x0625, 0xFEF9}, {0x0627, 0xFEFB}};
      for (const auto& pair : kAlef) {
        if (c == pair[0]) {
          letter->basechar = pair[1];
          // Lam has four forms but the merged letter two; without this it would count as joining
          // onward and the form could run past its codes. The other merges go from one two-form
          // letter to another.
          letter->numshapes = 2;
          result = 3;
        }
      }
      break;
    }
    case 0x0627:
      // Reading starts at length - 1, so this is the second character: alef and hamza merge only
      // at the start of the text.
      if (c == 0x0621 && index == length - 2) {
        letter->basechar = 0x0623;
        result = 2;
      } else if (c == 0x0627) {
        letter->basechar = 0x0622;
        result = 2;
      }
      break;
    case 0x0648:
      if (c == 0x0621) {
        letter->basechar = 0x0624;
        result = 2;
      }
      break;
    case 0xFEFB:
      if (c == 0x0621 && index == length - 4) {
        letter->basechar = 0xFEF7;
        result = 2;
      }
      break;
    default:
      break;
  }
  if (result != 0) letter->consumed++;
  return result;
}

// Holds two letters: current still collects characters, while old has its form but is not yet
// written. A character that current refuses closes it, since both neighbours are then known. For
// 0x0628 then 0x0627, stored as [0x0627, 0x0628], the first gets form 2 (0xFE91) and the second,
// closed after the loop, form 1 (0xFE8E).
void shape_letters(int length, int* newLength, unsigned short* text, arabic_level level) {
  *newLength = length;
  if (length <= 0) return;
  unsigned char* dropped = new (std::nothrow) unsigned char[length]();
  int position = length - 1;
  charstruct old, current;
  charstruct_init(&old);
  charstruct_init(&current);
  for (int i = length - 1; i >= 0; i--) {
    const int result = ligature(text, i, length, &current);
    if (result == 0) {
      // text[i] is the next letter in reading order; if it can join, current starts from initial,
      // else from isolated. A joining old letter adds 1. For two-form letters the modulo then
      // turns 2 into 0 and 3 into 1.
      int form = form_count(text[i]) == 1 ? 0 : 2;
      if (old.joins)
        form += 1;
      else if (current.basechar == 0x0621)
        current.numshapes = 1;
      form %= current.numshapes;
      current.basechar = letter_form(current.basechar, form);
      current.joins = current.numshapes > 2;
      copycstostring(text, &position, &old, level, dropped);
      old = current;
      charstruct_init(&current);
      current.basechar = text[i];
      current.numshapes = static_cast<unsigned char>(form_count(text[i]));
      current.consumed = 1;
    } else if (result == 2 || (result == 3 && !(level & ArabicKeepLength)) ||
               (result == 1 && (level & ArabicDropMarks) && is_mark(text[i]))) {
      (*newLength)--;
      current.dropped++;
    }
  }
  int form = old.joins ? 1 : 0;
  form %= current.numshapes;
  current.basechar = letter_form(current.basechar, form);
  copycstostring(text, &position, &old, level, dropped);
  copycstostring(text, &position, &current, level, dropped);
  if (*newLength < length) {
    if (dropped) {
      Compact(text, length, dropped);
    } else {
      // Without the marks (out of memory) the zeros go, as many as the text became shorter.
      int to = 0, removed = 0;
      for (int from = 0; from < length; from++)
        if (text[from] != 0 || removed++ >= length - *newLength) text[to++] = text[from];
    }
  }
  delete[] dropped;
}

// *newLength must already hold length on entry, because it is only counted down here, and it stays
// untouched when no ligatures are asked for.
void join_pairs(int length, int* newLength, unsigned short* text, arabic_level level) {
  if (!(level & (ArabicShaddaLigatures | ArabicLetterLigatures)) || length < 2) return;
  unsigned char* dropped = new (std::nothrow) unsigned char[length]();
  bool joined = false;
  for (int i = length - 1; i >= 1; i--) {
    unsigned short lig = 0;
    if (level & ArabicLetterLigatures)
      lig = PairLigature(kLetterPairs, sizeof(kLetterPairs) / sizeof(kLetterPairs[0]), text[i], text[i - 1]);
    if (!lig && (level & ArabicShaddaLigatures))
      lig = PairLigature(kShaddaPairs, sizeof(kShaddaPairs) / sizeof(kShaddaPairs[0]), text[i], text[i - 1]);
    if (!lig) continue;
    text[i] = lig;
    text[i - 1] = 0;
    if (dropped) dropped[i - 1] = 1;
    (*newLength)--;
    joined = true;
  }
  // The zeros the pairs left go, so that the shorter length keeps the text's end.
  if (joined && dropped) Compact(text, length, dropped);
  delete[] dropped;
}

// The passes receive n and shaped by value, so lowering *length inside them does not move their
// own loop bounds.
void arabic_reshape(int* length, unsigned short* text, arabic_level level) {
  if (!length || !text || *length < 1) return;
  const int n = *length;
  for (int i = 0; i < n; i++) text[i] = base_letter(text[i]);
  shape_letters(n, length, text, level);
  if (level & (ArabicShaddaLigatures | ArabicLetterLigatures)) {
    const int shaped = *length;
    join_pairs(shaped, length, text, level);
  }
}

}  // namespace peloxx
