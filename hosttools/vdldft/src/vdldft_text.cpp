#include "vdldft_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vdldft {

namespace {

using utility::DefaultsItem;

bool NameChar(char c) {
  return c >= '!' && c <= '~' && c != '{' && c != '}' && c != '=' && c != '#' && c != '"' && c != '\\';
}

struct Parser {
  std::string* error;
  int line = 0;

  bool Fail(const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  // A number of the current width, decimal or 0x hexadecimal, signed or not.
  bool Number(const std::string& token, int width, std::vector<uint8_t>& out) {
    bool negative = token[0] == '-';
    std::string digits = token.substr(token[0] == '-' || token[0] == '+' ? 1 : 0);
    bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (digits.empty()) return Fail("bad number \"" + token + "\"");
    for (size_t i = hex ? 2 : 0; i < digits.size(); i++)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(digits[i])) : std::isdigit(static_cast<unsigned char>(digits[i]))))
        return Fail("bad number \"" + token + "\"");
    errno = 0;
    unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    const unsigned long long max = width == 64 ? ~0ull : (1ull << width) - 1;
    const unsigned long long min_neg = 1ull << (width - 1);
    if (errno == ERANGE || (!negative && magnitude > max) || (negative && magnitude > min_neg))
      return Fail("\"" + token + "\" does not fit in " + std::to_string(width) + " bits");
    unsigned long long v = negative ? (~magnitude + 1) & max : magnitude;
    for (int shift = width - 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
    return true;
  }

  // A quoted string starting at text[pos] == '"'; pos ends after the closing quote.
  bool String(const std::string& text, size_t& pos, std::vector<uint8_t>& out) {
    for (pos++; pos < text.size(); pos++) {
      char c = text[pos];
      if (c == '"') {
        pos++;
        return true;
      }
      if (c != '\\') {
        out.push_back(static_cast<uint8_t>(c));
        continue;
      }
      if (++pos >= text.size()) break;
      switch (text[pos]) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '0': out.push_back(0); break;
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'x': {
          if (pos + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[pos + 1])) ||
              !std::isxdigit(static_cast<unsigned char>(text[pos + 2])))
            return Fail("\\x needs two hexadecimal digits");
          out.push_back(static_cast<uint8_t>(std::strtoul(text.substr(pos + 1, 2).c_str(), nullptr, 16)));
          pos += 2;
          break;
        }
        default: return Fail(std::string("unknown escape \\") + text[pos]);
      }
    }
    return Fail("string without its closing quote");
  }

  // The values of a leaf: width words, numbers and strings.
  bool Values(const std::string& text, std::vector<uint8_t>& out) {
    int width = 32;
    size_t pos = 0;
    for (;;) {
      while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) pos++;
      if (pos >= text.size() || text[pos] == '#') return true;
      if (text[pos] == '"') {
        if (!String(text, pos, out)) return false;
        continue;
      }
      size_t end = pos;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '#') end++;
      std::string token = text.substr(pos, end - pos);
      pos = end;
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
      std::string logical;
      for (;;) {
        size_t nl = text.find('\n', pos);
        std::string physical = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        next_line++;
        if (!physical.empty() && physical.back() == '\r') physical.pop_back();
        if (!physical.empty() && physical.back() == '\\' && pos < text.size()) {
          physical.pop_back();
          logical += physical + " ";
          continue;
        }
        logical += physical;
        break;
      }
      size_t b = logical.find_first_not_of(" \t");
      if (b == std::string::npos || logical[b] == '#') continue;
      std::vector<DefaultsItem>& into = open.empty() ? top : open.back()->items;
      if (logical[b] == '}') {
        if (open.empty()) return Fail("} without an open container");
        size_t rest = logical.find_first_not_of(" \t", b + 1);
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
  return ParseText(text, items, error) && utility::EncodeDefaults(items, out, error);
}

bool Dump(const std::vector<uint8_t>& file, std::string& text, std::string* error) {
  std::vector<DefaultsItem> items;
  if (!utility::DecodeDefaults(file.data(), file.size(), &items, error)) return false;
  text.clear();
  DumpItems(items, 0, text);
  return true;
}

}  // namespace vdldft
