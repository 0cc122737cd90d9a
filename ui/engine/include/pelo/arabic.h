// Arabic shaping. The engine draws text left to right, one glyph a character, so a text that starts
// with an Arabic letter is reversed into visual order by the text layout (Text::ArabicConvert) and
// then shaped here: every Arabic letter becomes the presentation form that fits its neighbours
// (isolated, final, initial, medial), lam and alef merge into one ligature, some letter and mark
// pairs into precomposed letters, and combining marks stay beside their letter (just before it in
// the buffer, after it in reading order).
//
// The routines work in place on 16-bit characters in visual order, so reading order runs from the
// last position to the first. Letters the engine knows and their forms are in a table of 75
// entries; a character without an entry (digits, spaces, Latin letters) has one form and breaks the
// joining. The layout shapes with level 0x42, which keeps the marks and makes no pair ligatures
// (bits other than those of ArabicLevel have no effect).
#pragma once

namespace peloxx {

// Bits of the shaping level.
enum ArabicLevel : unsigned int {
  ArabicDropMarks = 0x01,        // marks and vowels are dropped
  ArabicShaddaLigatures = 0x04,  // shadda with a vowel becomes one character
  ArabicLetterLigatures = 0x08,  // two-letter ligatures (lam with jeem, ...)
  ArabicKeepLength = 0x20,       // lam-alef keeps the length (a 0 stands for the alef)
};
using arabic_level = unsigned int;
constexpr arabic_level kLayoutArabicLevel = 0x42;

// One letter being built while shaping.
struct charstruct {
  unsigned short basechar;
  unsigned short mark1;    // shadda or a hamza mark; 0 for none
  unsigned short vowel;    // 0 for none
  unsigned char joins;     // joins the letter after it in reading order (more than 2 forms)
  unsigned int consumed;   // input characters taken into the letter
  unsigned int dropped;    // of those, characters that shorten the text
  unsigned char numshapes;
};

// Reshapes the *length characters of text in place; *length receives the new length (never
// larger). Null or a length below 1 does nothing.
void arabic_reshape(int* length, unsigned short* text, arabic_level level);

void charstruct_init(charstruct* letter);
// Writes the letter downward from text[*position] (its base, its mark and vowel, then placeholders
// for what merged into it); positions below 0 are not written. `dropped` (null allowed) marks the
// placeholders that shorten the text.
void copycstostring(unsigned short* text, int* position, charstruct* letter, arabic_level level,
                    unsigned char* dropped = nullptr);
// Takes text[index] into the letter: 0 it starts a new letter, 1 taken, 2 merged (one character
// less), 3 lam-alef (one character less).
int ligature(const unsigned short* text, int index, int length, charstruct* letter);
bool is_mark(unsigned short c);
// The letter a presentation form stands for (0xFE81 to 0xFEFC); anything else unchanged.
unsigned short base_letter(unsigned short c);
// Form 0 isolated, 1 final, 2 initial, 3 medial.
unsigned short letter_form(unsigned short c, int form);
int form_count(unsigned short c);
void shape_letters(int length, int* newLength, unsigned short* text, arabic_level level);
void join_pairs(int length, int* newLength, unsigned short* text, arabic_level level);

}  // namespace peloxx
