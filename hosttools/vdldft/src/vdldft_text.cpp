/*
 * Converts between a text description and the bytes of a defaults file, with a tree of
 * DefaultsItem in the middle. Compiling parses the text line by line into the tree, keeping a
 * stack of open containers, and then passes the tree to the library's encoder. Dumping decodes the
 * bytes into the tree and prints it recursively. Leaves hold plain bytes, so a dump shows them all
 * as u8 values: the widths and strings of the source are lost, but the bytes are the same. Parser
 * errors carry a line number.
 */
#include "vdldft_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/text_tokens.h"

namespace vdldft {

namespace {

using utility::DefaultsItem;

// Printable ASCII without the space and the characters that have a meaning in the syntax. Because
// '=' and '{' end a name, "A=1" needs no spaces.
bool NameChar(char c) {
  return c >= '!' && c <= '~' && c != '{' && c != '}' && c != '=' && c != '#' && c != '"' && c != '\\';
}

struct Parser {
  std::string* error;
  // First physical line of the logical line being parsed. A mistake on the third line of a
  // continued item is therefore reported at the line where the item starts.
  int line = 0;

  // Returns false so that callers can write "return Fail(...)". The error pointer may be null.
  bool Fail(const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  // A number of the current width, decimal or 0x hexadecimal, signed or not.
  bool Number(const std::string& token, int width, std::vector<uint8_t>& out) {
    uint64_t v = 0;
    std::string why;
    if (!plat::ParseTextNumber(token, width, &v, &why)) return Fail(why);
    // Appends the most significant byte first: -5 at 16 bits gives FF FB, and 20 at 32 bits gives
    // 00 00 00 14.
    for (int shift = width - 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
    return true;
  }

  // A quoted string starting at text[pos] == '"'; pos ends after the closing quote.
  bool String(const std::string& text, size_t& pos, std::vector<uint8_t>& out) {
    std::string bytes, why;
    if (!plat::ParseQuotedText(text, pos, &bytes, &why)) return Fail(why);
    // Strings go in byte for byte whatever the current width is, and no terminator is added; a
    // description that needs one writes \0.
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }

  // The values of a leaf: width words, numbers and strings.
  bool Values(const std::string& text, std::vector<uint8_t>& out) {
    // Each leaf starts again at 32 bits. A width word holds until the next one, so "u8 1 2 u32 3"
    // gives 1 + 1 + 4 bytes.
    int width = 32;
    size_t pos = 0;
    for (;;) {
      while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) pos++;
      // Reaching the end without a value is valid and leaves the item with no bytes, as in "Empty
      // =".
      if (pos >= text.size() || text[pos] == '#') return true;
      if (text[pos] == '"') {
        if (!String(text, pos, out)) return false;
        continue;
      }
      size_t end = pos;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '#') end++;
      std::string token = text.substr(pos, end - pos);
      pos = end;
      // The u and s words differ only for the reader; the sign of a number is handled by the
      // number parser.
      if (token == "u8" || token == "s8") width = 8;
      else if (token == "u16" || token == "s16") width = 16;
      else if (token == "u32" || token == "s32") width = 32;
      else if (!Number(token, width, out)) return false;
    }
  }

  bool Parse(const std::string& text, std::vector<DefaultsItem>& top) {
    std::vector<DefaultsItem*> open;  // containers being filled; the top level is `top`
    size_t pos = 0;
    int next_line = 1;
    while (pos < text.size()) {
      // One logical line: physical lines joined where one ends with a backslash.
      line = next_line;
      // Moves pos and next_line past all the joined lines, which is why `line` is set before the
      // call.
      const std::string logical = plat::NextLogicalLine(text, pos, next_line);
      size_t b = logical.find_first_not_of(" \t");
      if (b == std::string::npos || logical[b] == '#') continue;
      std::vector<DefaultsItem>& into = open.empty() ? top : open.back()->items;
      if (logical[b] == '}') {
        if (open.empty()) return Fail("} without an open container");
        size_t rest = logical.find_first_not_of(" \t", b + 1);
        // A closing brace has its line to itself, apart from a comment; the same goes for what
        // follows an opening brace.
        if (rest != std::string::npos && logical[rest] != '#') return Fail("text after }");
        open.pop_back();
        continue;
      }
      size_t e = b;
      while (e < logical.size() && NameChar(logical[e])) e++;
      if (e == b) return Fail("an item name was expected");
      DefaultsItem item;
      item.name = logical.substr(b, e - b);
      size_t mark = logical.find_first_not_of(" \t", e);
      if (mark == std::string::npos) return Fail("\"" + item.name + "\" needs \"{\" or \"=\"");
      if (logical[mark] == '{') {
        size_t rest = logical.find_first_not_of(" \t", mark + 1);
        if (rest != std::string::npos && logical[rest] != '#') return Fail("text after {");
        item.container = true;
        // The container is added while still empty, and the pointer is taken to the copy inside
        // the vector. Its children have to go there, as the local item is gone after this round.
        into.push_back(item);
        open.push_back(&into.back());
        // `into` may grow later only through deeper containers, which are filled first.
        continue;
      }
      if (logical[mark] != '=') return Fail("\"" + item.name + "\" needs \"{\" or \"=\"");
      if (!Values(logical.substr(mark + 1), item.data)) return false;
      into.push_back(item);
    }
    if (!open.empty()) {
      line = next_line - 1;
      return Fail("container \"" + open.back()->name + "\" is not closed");
    }
    return true;
  }
};

// Prints the items in stored order, two spaces deeper per level. A leaf without bytes comes out as
// "name = u8", which parses back to no bytes.
void DumpItems(const std::vector<DefaultsItem>& items, int depth, std::string& out) {
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  for (const DefaultsItem& item : items) {
    if (item.container) {
      out += indent + item.name + " {\n";
      DumpItems(item.items, depth + 1, out);
      out += indent + "}\n";
      continue;
    }
    out += indent + item.name + " = u8";
    for (size_t i = 0; i < item.data.size(); i++) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02X", item.data[i]);
      // Starts a new physical line before the bytes 16, 32 and so on. The backslash is written
      // only when another byte follows, so the last line of an item never ends in one.
      if (i && i % 16 == 0) out += " \\\n" + indent + "   ";
      out += hex;
    }
    out += "\n";
  }
}

}  // namespace

bool ParseText(const std::string& text, std::vector<DefaultsItem>& items, std::string* error) {
  items.clear();
  Parser parser{error};
  return parser.Parse(text, items);
}

bool Compile(const std::string& text, std::vector<uint8_t>& out, std::string* error) {
  std::vector<DefaultsItem> items;
  // The encoder runs only on a tree that parsed completely. It makes checks of its own, such as
  // the one for duplicate names.
  return ParseText(text, items, error) && utility::EncodeDefaults(items, out, error);
}

bool Dump(const std::vector<uint8_t>& file, std::string& text, std::string* error) {
  std::vector<DefaultsItem> items;
  // Decoding comes before text is cleared, so a refused file leaves the caller's text unchanged.
  if (!utility::DecodeDefaults(file.data(), file.size(), &items, error)) return false;
  text.clear();
  DumpItems(items, 0, text);
  return true;
}

}  // namespace vdldft
