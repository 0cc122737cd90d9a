// The stand-in engine's document reader (see document.h).
#include "document.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace bmlengine {
namespace {

// The byte after the name must be '>', white space or '/', so "p" matches "<p>" and "<p/>" but not
// "<param>". A name that runs to the end of the text does not match.
bool StartsTag(const std::string& text, size_t at, const char* name) {
  const size_t n = std::strlen(name);
  if (text.compare(at, n, name) != 0) return false;
  const size_t after = at + n;
  return after < text.size() && (text[after] == '>' || std::isspace(static_cast<unsigned char>(text[after])) ||
                                 text[after] == '/');
}

std::string Attribute(const std::string& tag, const char* name) {
  const std::string key = std::string(name) + "=";
  for (size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
    // The key has to follow white space, so a search for "style=" passes over "data-style=" and
    // goes on to the next hit.
    if (at > 0 && !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
    const size_t open = at + key.size();
    if (open >= tag.size() || (tag[open] != '"' && tag[open] != '\'')) continue;
    const size_t close = tag.find(tag[open], open + 1);
    if (close == std::string::npos) return "";
    return tag.substr(open + 1, close - open - 1);
  }
  return "";
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return s.substr(b, e - b);
}

// A style value: an integer with an optional "px"; false when it is not one.
bool StyleNumber(const std::string& value, int32_t* out) {
  const std::string v = Trim(value);
  if (v.empty()) return false;
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  // The rest after the digits must be empty or exactly "px": "12px" gives 12, while "12 px" and
  // "12.5" are refused.
  if (end == v.c_str() || (*end != '\0' && std::strcmp(end, "px") != 0)) return false;
  // The range check comes before the cast to 32 bits, and also refuses the limit value strtol
  // returns on overflow.
  if (n < -100000 || n > 100000) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

void ReadStyle(const std::string& style, Element* e) {
  size_t at = 0;
  while (at < style.size()) {
    size_t end = style.find(';', at);
    if (end == std::string::npos) end = style.size();
    const std::string item = style.substr(at, end - at);
    // Moved on before any continue below, so a skipped item cannot stall the loop. An item that is
    // refused leaves the element's default in place, and a repeated name takes the last valid
    // value.
    at = end + 1;
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Trim(item.substr(0, colon));
    const std::string value = item.substr(colon + 1);
    int32_t n = 0;
    if (!StyleNumber(value, &n)) continue;
    if (name == "left") e->left = n;
    else if (name == "top") e->top = n;
    else if (name == "width") e->width = n;
    else if (name == "height") e->height = n;
    else if (name == "background-color-index") e->background = n;
    else if (name == "color-index") e->colour = n;
    else if (name == "font-size") e->font_size = n;
  }
}

// The text of a <p>: its bytes up to the next tag, each line trimmed and the lines joined.
std::string ParagraphText(const std::string& raw) {
  std::string out;
  size_t at = 0;
  // With at equal to the size, the pass adds an empty piece and then ends the loop. No space is
  // put between lines: "ab \n cd" becomes "abcd".
  while (at <= raw.size()) {
    size_t nl = raw.find('\n', at);
    if (nl == std::string::npos) nl = raw.size();
    out += Trim(raw.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

}  // namespace

std::vector<Element> ReadDocument(const std::vector<uint8_t>& document) {
  const std::string text(document.begin(), document.end());
  std::vector<Element> elements;
  for (size_t at = text.find('<'); at != std::string::npos && elements.size() < kElementsMax;
       at = text.find('<', at + 1)) {
    const bool div = StartsTag(text, at + 1, "div");
    const bool p = !div && StartsTag(text, at + 1, "p");
    if (!div && !p) continue;
    const size_t close = text.find('>', at);
    // A tag that is never closed ends the scan; the elements found before it are still returned.
    if (close == std::string::npos) break;
    const std::string tag = text.substr(at, close - at + 1);
    Element e;
    e.paragraph = p;
    ReadStyle(Attribute(tag, "style"), &e);
    // The shortest tag here is "<p>", so the index is in range. A self-closed <p/> keeps an empty
    // text.
    if (p && tag[tag.size() - 2] != '/') {
      // The text ends at the next tag of whatever kind: "ab<br/>cd" gives "ab".
      size_t end = text.find('<', close + 1);
      if (end == std::string::npos) end = text.size();
      e.text = ParagraphText(text.substr(close + 1, end - close - 1));
    }
    elements.push_back(std::move(e));
    at = close;
  }
  return elements;
}

}  // namespace bmlengine
