/*
 * Cuts text into the pieces a parser needs: lines joined over continuations, numbers as bit
 * patterns of a given width, and quoted strings with their escapes decoded. The line and string
 * readers move the caller's position forward, so repeated calls walk through one text. The number
 * and string readers return false on bad input and give the reason through a pointer that may be
 * null.
 */
#include "platform/text_tokens.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace plat {

namespace {

bool Fail(std::string* why, const std::string& what) {
  if (why) *why = what;
  return false;
}

}  // namespace

// `lines` grows by each physical line taken, so a count started at 0 ends as the number of the
// last line joined. At the end of the text this returns "" and still counts, so the caller has to
// test pos first.
std::string NextLogicalLine(const std::string& text, size_t& pos, int& lines) {
  std::string logical;
  for (;;) {
    const size_t nl = text.find('\n', pos);
    std::string physical = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    lines++;
    // The '\r' goes first, or a backslash before a CRLF would not be seen as the last character.
    if (!physical.empty() && physical.back() == '\r') physical.pop_back();
    // "a\" followed by "b" gives "a b". With no text after it, the backslash is kept.
    if (!physical.empty() && physical.back() == '\\' && pos < text.size()) {
      physical.pop_back();
      logical += physical + " ";
      continue;
    }
    return logical + physical;
  }
}

bool ParseTextNumber(const std::string& token, int bits, uint64_t* value, std::string* why) {
  if (bits < 8 || bits > 64) return Fail(why, "bad number width");
  const bool negative = !token.empty() && token[0] == '-';
  const std::string digits = token.substr(!token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0);
  const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (digits.empty()) return Fail(why, "bad number \"" + token + "\"");
  // strtoull would itself skip spaces, take a second sign and stop quietly at a bad character. A
  // leading zero does not mean octal: "010" is 10.
  for (size_t i = hex ? 2 : 0; i < digits.size(); i++)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(digits[i])) : std::isdigit(static_cast<unsigned char>(digits[i]))))
      return Fail(why, "bad number \"" + token + "\"");
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  // Shifting a 64-bit value by 64 is undefined, so the full width has its own case.
  const unsigned long long max = bits == 64 ? ~0ull : (1ull << bits) - 1;
  const unsigned long long minNegative = 1ull << (bits - 1);
  if (errno == ERANGE || (!negative && magnitude > max) || (negative && magnitude > minNegative))
    return Fail(why, "\"" + token + "\" does not fit in " + std::to_string(bits) + " bits");
  // Two's complement cut to the width, not sign-extended: "-1" in 8 bits is 0xFF. With 8 bits,
  // -128 to 255 fits.
  if (value) *value = negative ? (~magnitude + 1) & max : magnitude;
  return true;
}

// pos must stand on the opening quote and ends just past the closing one. Text is appended to
// *out, which on failure keeps what was decoded so far.
bool ParseQuotedText(const std::string& text, size_t& pos, std::string* out, std::string* why) {
  for (pos++; pos < text.size(); pos++) {
    const char c = text[pos];
    if (c == '"') {
      pos++;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (++pos >= text.size()) break;
    switch (text[pos]) {
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case 'r': out->push_back('\r'); break;
      case '0': out->push_back('\0'); break;
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'x':
        if (pos + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[pos + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[pos + 2])))
          return Fail(why, "\\x needs two hexadecimal digits");
        out->push_back(static_cast<char>(std::strtoul(text.substr(pos + 1, 2).c_str(), nullptr, 16)));
        // The loop's own pos++ then steps over the last digit.
        pos += 2;
        break;
      default: return Fail(why, std::string("unknown escape \\") + text[pos]);
    }
  }
  return Fail(why, "string without its closing quote");
}

}  // namespace plat
