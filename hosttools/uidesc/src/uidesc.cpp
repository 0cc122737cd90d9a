// The UI description compiler: a line reader shared by every source kind, value expressions, and
// one reader per kind that fills the pelo_testing writers' tables.
#include "uidesc.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "pelo_testing/ui_files.h"

namespace uidesc {
namespace {

// A failure at a line of a source: unwinds to Compile, which reports it.
struct Failure {
  // Already holds file and line when it comes from Fail or FailAt; Compile hands it to the caller
  // unchanged.
  std::string message;
};

// Names the values of the engine's enumerations that sources may use.
const std::map<std::string, int64_t>& Constants() {
  // Built at the first call and shared from then on. Term looks here after the @, & and $ forms
  // and before it tries digits; Script reaches the same names through @name. Values such as cmd.ok
  // are positive in 64 bits and are narrowed to 32 bits only by Word32 and Script.
  static const std::map<std::string, int64_t> kConstants = {
      // commands the engine's controls interpret
      {"cmd.none", 0x80000000LL}, {"cmd.up", 0x80000001LL}, {"cmd.down", 0x80000002LL},
      {"cmd.left", 0x80000003LL}, {"cmd.right", 0x80000004LL}, {"cmd.ok", 0x80000005LL}, {"cmd.back", 0x80000006LL},
      // text flags
      {"text.left", 0x01}, {"text.right", 0x02}, {"text.top", 0x04}, {"text.bottom", 0x08},
      {"text.multiline", 0x10}, {"text.ellipsis", 0x20},
      // plays a control asks of its animation
      {"play.show", 0x4000}, {"play.hide", 0x4001}, {"play.highlight", 0x4002}, {"play.darken", 0x4003},
      {"play.activate", 0x4004}, {"play.deactivate", 0x4005}, {"play.enter", 0x4006}, {"play.leave", 0x4007},
      {"play.focus", 0x4008}, {"play.blur", 0x4009}, {"play.sink", 0x400A}, {"play.rise", 0x400B},
      {"play.select", 0x400C}, {"play.deselect", 0x400D}, {"play.enable", 0x400E}, {"play.disable", 0x400F},
      {"play.next", 0x4011}, {"play.previous", 0x4012},
      // link types
      {"link.focusbox", 1}, {"link.scrollbar", 2},
      // form events a script is recorded for
      {"event.command", 1}, {"event.key", 2}, {"event.create", 3}, {"event.destroy", 4}, {"event.show", 5},
      {"event.hide", 6}, {"event.focus", 11}, {"event.blur", 12}, {"event.timeout", 19},
      // no data binding or timeline; the binding's current item
      {"none", 0xFFFF}, {"current", 0x80000000LL},
  };
  return kConstants;
}

// Widget attributes by name (the engine's attribute numbers).
const std::map<std::string, uint32_t>& Attributes() {
  // The numbers have gaps. AttributeIndex also takes a plain number from 0 to 255, so an attribute
  // without a name here can still be written.
  static const std::map<std::string, uint32_t> kAttributes = {
      {"x", 1},           {"y", 2},           {"z", 3},           {"width", 4},       {"height", 5},
      {"originx", 6},     {"originy", 7},     {"xscale", 8},      {"yscale", 9},      {"scrollx", 10},
      {"scrolly", 11},    {"clipleft", 12},   {"cliptop", 13},    {"clipright", 14},  {"clipbottom", 15},
      {"color", 16},      {"blending", 17},   {"blendmode", 18},  {"backcolor", 19},  {"backalpha", 20},
      {"image", 22},      {"frame", 23},      {"font", 24},       {"fontsize", 25},   {"linepitch", 29},
      {"stringtable", 30}, {"stringnumber", 31}, {"linenumber", 32}, {"textflags", 33}, {"placement", 34},
      {"ratio", 40},      {"distance", 41},   {"borderwidth", 42}, {"bordercolor", 43}, {"borderblending", 44},
      {"borderblendmode", 45},
  };
  return kAttributes;
}

// Widget classes take 0 to 5 and modifier classes 6 to 10. The two tables are kept apart so that
// AnimChild refuses a modifier class after the word widget, and the reverse.
const std::map<std::string, uint8_t>& WidgetClasses() {
  static const std::map<std::string, uint8_t> kClasses = {
      {"layer", 0}, {"rect", 1}, {"sprite", 2}, {"pattern", 3}, {"text", 4}, {"format", 5}};
  return kClasses;
}

const std::map<std::string, uint8_t>& ModifierClasses() {
  static const std::map<std::string, uint8_t> kClasses = {
      {"translate", 6}, {"perspective", 7}, {"spacescale", 8}, {"moveto", 9}, {"fading", 10}};
  return kClasses;
}

// Unlike the widget and modifier tables, this one is not the last word: Control reads a class
// missing here as a number from 0 to 65535.
const std::map<std::string, uint16_t>& ControlClasses() {
  static const std::map<std::string, uint16_t> kClasses = {
      {"user", 0},    {"focusbox", 1}, {"scrollbar", 2}, {"read", 3},   {"memo", 4},   {"picture", 5}, {"button", 6},
      {"meter", 7},   {"switch", 8},   {"index", 9},     {"letter", 10}, {"number", 11}, {"edit", 12},  {"panel", 13},
      {"page", 14},   {"union", 15},   {"entry", 16},    {"menu", 17},   {"list", 18}};
  return kClasses;
}

// The lines of one source, with the file name and line number of each for messages.
class Source {
 public:
  // Cuts the text at line feeds. "a\nb\n" and "a\nb" both give two lines, while an empty text
  // gives one empty line, so there is at least one line to name in a message.
  Source(std::string name, const std::string& text) : name_(std::move(name)) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end == text.size() && start == end && start > 0) break;  // nothing after the last line feed
      std::string line = text.substr(start, end - start);
      // Sources with CR LF line ends read the same as those with LF; without this the CR would
      // stay in raw script and string lines.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(std::move(line));
      if (end == text.size()) break;
      start = end + 1;
    }
  }
  const std::string& Name() const { return name_; }
  // The next line's words (a word starting with '#' ends them), skipping lines without words;
  // false at the end.
  bool NextWords(std::vector<std::string>* words) {
    while (next_ < lines_.size()) {
      // Counted from 1 and stored for each line tried, so that Fail names the line whose words are
      // being handled.
      line_ = next_ + 1;
      *words = Split(lines_[next_++]);
      if (!words->empty()) return true;
    }
    // A failure raised after the reading loop, such as a list without entries, then names the last
    // line.
    line_ = lines_.size();
    return false;
  }
  // The next raw line; false at the end.
  bool NextRaw(std::string* line) {
    // Shares its position with NextWords. Script can therefore take over in the middle of a
    // source, and the caller's NextWords loop goes on with the line after ".end".
    if (next_ >= lines_.size()) return false;
    line_ = next_ + 1;
    *line = lines_[next_++];
    return true;
  }
  // The number of the line read last.
  size_t Line() const { return line_; }
  [[noreturn]] void Fail(const std::string& message) const { FailAt(line_, message); }
  // Throws with the position put in front, as in "a.form:12: message". Being noreturn, it lets
  // callers use the looked-up value straight after their check.
  [[noreturn]] void FailAt(size_t line, const std::string& message) const {
    throw Failure{name_ + ":" + std::to_string(line) + ": " + message};
  }

 private:
  // The cast to unsigned char is needed because isspace is undefined for negative values, which
  // bytes above 0x7F can be where char is signed.
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) i++;
      // The '#' counts only at the start of a word: "x#1" stays whole, and so does the character
      // value '#' in its quotes.
      if (i >= line.size() || line[i] == '#') break;
      size_t j = i;
      while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) j++;
      words.push_back(line.substr(i, j - i));
      i = j;
    }
    return words;
  }

  std::string name_;
  std::vector<std::string> lines_;
  // Index from 0 of the next unread line, whereas line_ counts from 1 and is the line read last.
  size_t next_ = 0;
  size_t line_ = 0;
};

// What every source may refer to: the resource entries by name (@name) and the defined values
// ($name) of the current source.
struct Names {
  // Entry numbers from the resource list, complete before the first source is compiled, so sources
  // may refer to entries listed after their own.
  std::map<std::string, int> entries;
  // Index of each binding in order of declaration, filled by CompileOsd and read through &name in
  // the sources compiled after it.
  std::map<std::string, int> bindings;
  // Each compile function that takes definitions gets its own copy of Names, so a definition ends
  // with its source.
  std::map<std::string, int64_t> defines;
};

// Dots are allowed because a name may be grouped, as in "menu.width"; ReadList refuses them for
// entry names on top of this.
bool IsName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  return true;
}

// One term of a value: a number (decimal, 0x hexadecimal, negative), a character 'c', an entry
// @name, a data binding &name (its index), a defined $name or a constant.
int64_t Term(const Source& src, const Names& names, const std::string& t) {
  // Reached by an empty part of a larger word, such as the second term of "1||2" or the value in
  // the key frame "10:".
  if (t.empty()) src.Fail("missing value");
  if (t[0] == '@') {
    auto found = names.entries.find(t.substr(1));
    if (found == names.entries.end()) src.Fail("no resource entry named " + t);
    return found->second;
  }
  if (t[0] == '&') {
    auto found = names.bindings.find(t.substr(1));
    if (found == names.bindings.end()) src.Fail("no data binding named " + t);
    return found->second;
  }
  if (t[0] == '$') {
    auto found = names.defines.find(t.substr(1));
    if (found == names.defines.end()) src.Fail("nothing defined as " + t);
    return found->second;
  }
  // Exactly one byte between the quotes: 'A' gives 65. The cast keeps a byte above 0x7F positive.
  if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') return static_cast<unsigned char>(t[1]);
  // Names are tried before digits, so a word that is neither ends in the "not a number" message.
  auto constant = Constants().find(t);
  if (constant != Constants().end()) return constant->second;
  const bool negative = t[0] == '-';
  const std::string digits = negative ? t.substr(1) : t;
  // The 18 characters include a 0x prefix but not the minus sign.
  if (digits.empty() || digits.size() > 18) src.Fail("not a number: " + t);
  int base = 10;
  size_t from = 0;
  // Needs at least one digit after the prefix; a bare "0x" stays decimal and fails at the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    from = 2;
  }
  int64_t v = 0;
  for (size_t i = from; i < digits.size(); i++) {
    const char c = digits[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else src.Fail("not a number: " + t);
    // For 0x1F, v goes from 0 to 1 to 1 * 16 + 15 = 31.
    v = v * base + d;
    // Checked after each digit, so v is at most 2^40 before the next multiplication and 16 times
    // that still fits in 64 bits. The exact range is left to Ranged.
    if (v > (int64_t{1} << 40)) src.Fail("number too large: " + t);
  }
  return negative ? -v : v;
}

// A value: terms joined by '|' (their bits or'ed).
int64_t Value(const Source& src, const Names& names, const std::string& word) {
  // "text.right|text.top" gives 0x02 | 0x04 = 6. A negative term carries its sign bits into the
  // result, so "-1|4" is still -1.
  int64_t v = 0;
  size_t start = 0;
  while (true) {
    const size_t bar = word.find('|', start);
    v |= Term(src, names, word.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return v;
    start = bar + 1;
  }
}

// Both bounds are inclusive and apply to the whole or'ed value, not to its terms. The narrowing
// casts of the helpers below rely on this check.
int64_t Ranged(const Source& src, const Names& names, const std::string& word, int64_t low, int64_t high,
               const char* what) {
  const int64_t v = Value(src, names, word);
  if (v < low || v > high)
    src.Fail(std::string(what) + " out of range (" + std::to_string(low) + " to " + std::to_string(high) +
             "): " + word);
  return v;
}
// Takes the signed and the unsigned spelling of the same 32 bits: 0xFFFFFFFF and -1 both give -1,
// and cmd.ok (0x80000005) gives -2147483643.
int32_t Word32(const Source& src, const Names& names, const std::string& word) {
  return static_cast<int32_t>(static_cast<uint32_t>(Ranged(src, names, word, INT32_MIN, UINT32_MAX, "value")));
}
// Wide enough for the constant none (0xFFFF), which S16 would refuse.
uint16_t U16(const Source& src, const Names& names, const std::string& word, const char* what) {
  return static_cast<uint16_t>(Ranged(src, names, word, 0, 0xFFFF, what));
}
int16_t S16(const Source& src, const Names& names, const std::string& word, const char* what) {
  return static_cast<int16_t>(Ranged(src, names, word, -32768, 32767, what));
}
uint8_t U8(const Source& src, const Names& names, const std::string& word, const char* what) {
  return static_cast<uint8_t>(Ranged(src, names, word, 0, 0xFF, what));
}

// The count includes the keyword itself, so callers may index w up to count - 1 afterwards.
void Expect(const Source& src, const std::vector<std::string>& w, size_t count, const char* form) {
  if (w.size() != count) src.Fail(std::string("expected: ") + form);
}

// "define NAME VALUE" in any structured source: $NAME stands for VALUE after it.
bool Define(Source& src, Names& names, const std::vector<std::string>& w) {
  // Callers pass words from NextWords, which returns true only with at least one word, so w[0]
  // exists.
  if (w[0] != "define") return false;
  Expect(src, w, 3, "define NAME VALUE");
  if (!IsName(w[1])) src.Fail("bad name: " + w[1]);
  // The value is worked out now, so it can use earlier definitions but not later ones. Defining a
  // name again replaces its value for the lines that follow, while values already derived from it
  // stay as they were.
  names.defines[w[1]] = Value(src, names, w[2]);
  return true;
}

// A script block: the lines after its opening line up to a line ".end", with @name replaced by
// the number of the entry or constant of that name and $name by its defined value (constants and
// defined values as signed 32-bit numbers, as Lua hands integers to the engine).
pelotest::Bytes Script(Source& src, const Names& names) {
  // Kept for the message about a missing ".end", since by then the reader stands at the end of the
  // source.
  const size_t opened = src.Line();
  std::string text, line;
  while (src.NextRaw(&line)) {
    size_t first = line.find_first_not_of(" \t");
    // Leading blanks and tabs are allowed, but nothing may follow the word, not even a blank:
    // ".end x" is script text. Raw lines are used, so '#' does not start a comment within a
    // script.
    if (first != std::string::npos && line.compare(first, std::string::npos, ".end") == 0) return pelotest::Text(text);
    for (size_t i = 0; i < line.size(); i++) {
      if (line[i] == '$') {
        // A dot ends a $ name here, unlike an @ name: with n defined as 5, "$n.x" becomes "5.x". A
        // lone '$' finds no definition and fails.
        size_t j = i + 1;
        while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) j++;
        auto found = names.defines.find(line.substr(i + 1, j - i - 1));
        if (found == names.defines.end()) src.Fail("nothing defined as " + line.substr(i, j - i));
        // Wraps through 32 bits, so a defined 0x80000005 is written as -2147483643.
        text += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(found->second)));
        // Leaves i on the last character of the name; the loop's own step moves past it.
        i = j - 1;
        continue;
      }
      if (line[i] != '@') {
        text += line[i];
        continue;
      }
      size_t j = i + 1;
      while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_' || line[j] == '.'))
        j++;
      while (j > i + 1 && line[j - 1] == '.') j--;  // a full stop after the name is not part of it
      const std::string name = line.substr(i + 1, j - i - 1);
      // An entry wins over a constant of the same name, such as an entry called none.
      auto entry = names.entries.find(name);
      auto constant = Constants().find(name);
      if (entry != names.entries.end()) text += std::to_string(entry->second);
      else if (constant != Constants().end())
        text += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(constant->second)));
      else src.Fail("no resource entry or constant named @" + name);
      i = j - 1;
    }
    // Put back because the reader strips line feeds; each source line stays one script line.
    text += '\n';
    // Measured after replacement, because numbers written for short names can make the script
    // longer than its source.
    if (text.size() > kMostSourceBytes) src.Fail("script too long");
  }
  src.FailAt(opened, "script without its .end line");
}

// "version MAJOR MINOR PATCH", which every engine file starts with; false for another line.
bool Version(const Source& src, const Names& names, const std::vector<std::string>& w, uint16_t* major,
             uint8_t* minor, uint8_t* patch) {
  // Returning false lets the caller go on to its own keywords; a line that does start with version
  // but is malformed fails here.
  if (w[0] != "version") return false;
  Expect(src, w, 4, "version MAJOR MINOR PATCH");
  *major = U16(src, names, w[1], "major version");
  *minor = U8(src, names, w[2], "minor version");
  *patch = U8(src, names, w[3], "patch");
  return true;
}

// ---- the root object's description (.osd)
// The bindings' indices go into `bindings` for the forms.
pelotest::Bytes CompileOsd(Source& src, Names names, std::map<std::string, int>* bindings) {
  // The names parameter is a copy made before this source is read, so the bindings found here go
  // to the caller through the pointer and cannot be used as &name within this same source.
  pelotest::OsdFile f;
  bool global = false;
  std::set<uint32_t> commands;
  std::vector<std::string> w;
  while (src.NextWords(&w)) {
    if (Define(src, names, w)) continue;
    const std::string& k = w[0];
    if (Version(src, names, w, &f.major, &f.minor, &f.patch)) continue;
    if (k == "layout" || k == "canvas") {
      Expect(src, w, 3, "layout|canvas WIDTH HEIGHT");
      const uint16_t width = static_cast<uint16_t>(Ranged(src, names, w[1], 1, 4096, "width"));
      const uint16_t height = static_cast<uint16_t>(Ranged(src, names, w[2], 1, 4096, "height"));
      (k == "layout" ? f.layoutWidth : f.canvasWidth) = width;
      (k == "layout" ? f.layoutHeight : f.canvasHeight) = height;
    } else if (k == "colours") {
      Expect(src, w, 2, "colours MODE");
      f.colourMode = static_cast<uint32_t>(Ranged(src, names, w[1], 0, 255, "colour mode"));
    } else if (k == "slot") {
      Expect(src, w, 2, "slot NAME");
      if (!IsName(w[1])) src.Fail("bad slot name: " + w[1]);
      // Slots are found by name and referred to by position, so a second slot of the same name
      // would be out of reach.
      for (const std::string& s : f.slots)
        if (s == w[1]) src.Fail("slot " + w[1] + " declared twice");
      f.slots.push_back(w[1]);
    } else if (k == "binding") {
      Expect(src, w, 3, "binding NAME SLOT");
      if (!IsName(w[1])) src.Fail("bad binding name: " + w[1]);
      size_t slot = 0;
      while (slot < f.slots.size() && f.slots[slot] != w[2]) slot++;
      // The search ran off the end, so the slot has no declaration above this line: slot lines
      // must come before the bindings that use them.
      if (slot == f.slots.size()) src.Fail("binding on an undeclared slot: " + w[2]);
      // The index stored below is the count of bindings so far, so it has to be taken before the
      // binding is added.
      if (bindings->count(w[1])) src.Fail("binding " + w[1] + " declared twice");
      (*bindings)[w[1]] = static_cast<int>(f.bindings.size());
      f.bindings.push_back({w[1], static_cast<uint16_t>(slot)});
    } else if (k == "command") {
      Expect(src, w, 2, "command ID, then its script up to .end");
      const uint32_t id = static_cast<uint32_t>(Word32(src, names, w[1]));
      // Compared as 32-bit numbers, so two spellings of one id, such as cmd.ok and -2147483643,
      // count as the same command.
      if (!commands.insert(id).second) src.Fail("command " + w[1] + " given twice");
      // Script reads on from the line after this one, so it must run before the loop asks for more
      // words.
      f.commands.push_back({id, Script(src, names)});
    } else if (k == "global") {
      Expect(src, w, 1, "global, then its script up to .end");
      if (global) src.Fail("a second global script");
      global = true;
      f.globalChunk = Script(src, names);
    } else {
      src.Fail("unknown line: " + k);
    }
  }
  return pelotest::BuildOsdFile(f);
}

// ---- forms (.form)
void Controls(Source& src, Names& names, std::vector<pelotest::FormFile::Control>* into, std::set<int>* ids,
              int depth);

// "control CLASS ID X Y WIDTH HEIGHT WORD..." with "{" at its end when children follow.
void Control(Source& src, Names& names, const std::vector<std::string>& w, std::vector<pelotest::FormFile::Control>* into,
             std::set<int>* ids, int depth) {
  // The brace is left out of n, so that it is not read as a parameter word.
  const bool opens = w.back() == "{";
  const size_t n = w.size() - (opens ? 1 : 0);
  // Seven words from "control" to HEIGHT; further words become 32-bit parameters.
  if (n < 7) src.Fail("expected: control CLASS ID X Y WIDTH HEIGHT WORD... [{]");
  pelotest::FormFile::Control c;
  auto cls = ControlClasses().find(w[1]);
  c.classId = cls != ControlClasses().end() ? cls->second : U16(src, names, w[1], "control class");
  c.controlId = static_cast<uint16_t>(Ranged(src, names, w[2], 0, 4095, "control id"));
  // One set is passed down through all levels, so an id is unique in the whole form and not just
  // among its siblings.
  if (!ids->insert(c.controlId).second) src.Fail("control id " + w[2] + " used twice");
  c.x = S16(src, names, w[3], "x");
  c.y = S16(src, names, w[4], "y");
  c.width = S16(src, names, w[5], "width");
  c.height = S16(src, names, w[6], "height");
  for (size_t i = 7; i < n; i++) c.parameters.push_back(Word32(src, names, w[i]));
  // The children are read into c before c is moved into its parent's list. Controls reads into a
  // word list of its own, so w stays valid meanwhile.
  if (opens) Controls(src, names, &c.children, ids, depth + 1);
  into->push_back(std::move(c));
}

// Control lines up to the "}" that closes a container (depth > 0).
void Controls(Source& src, Names& names, std::vector<pelotest::FormFile::Control>* into, std::set<int>* ids,
              int depth) {
  // Bounds the recursion between Control and Controls, and so the stack used by a deeply nested
  // source. Top-level controls are at depth 0, so up to 16 containers may be open at once.
  if (depth > 16) src.Fail("controls nested too deep");
  // Still the container's own line, as nothing has been read since; it is the useful place to
  // point at when the source ends too early.
  const size_t opened = src.Line();
  std::vector<std::string> w;
  while (src.NextWords(&w)) {
    if (w.size() == 1 && w[0] == "}") return;
    if (Define(src, names, w)) continue;
    if (w[0] != "control") src.Fail("expected a control line or }");
    Control(src, names, w, into, ids, depth);
  }
  src.FailAt(opened, "a container's children without their closing }");
}

pelotest::Bytes CompileForm(Source& src, Names names) {
  pelotest::FormFile f;
  std::set<int> ids;
  std::vector<std::string> w;
  while (src.NextWords(&w)) {
    if (Define(src, names, w)) continue;
    const std::string& k = w[0];
    if (Version(src, names, w, &f.major, &f.minor, &f.patch)) continue;
    if (k == "timeout") {
      Expect(src, w, 3, "timeout MS ACTION");
      f.timeout = static_cast<uint32_t>(Ranged(src, names, w[1], 0, UINT32_MAX, "time-out"));
      f.timeoutAction = static_cast<uint32_t>(Word32(src, names, w[2]));
    } else if (k == "count") {
      Expect(src, w, 2, "count CONTROLS");
      f.controlCount = static_cast<int32_t>(Ranged(src, names, w[1], 0, 4096, "control count"));
    } else if (k == "link") {
      Expect(src, w, 4, "link SOURCE TARGET TYPE");
      f.links.push_back(pelotest::FormLink(static_cast<uint32_t>(Ranged(src, names, w[1], 0, 4095, "link source")),
                                           static_cast<uint32_t>(Ranged(src, names, w[2], 0, 4095, "link target")),
                                           U8(src, names, w[3], "link type")));
    } else if (k == "on") {
      Expect(src, w, 4, "on EVENT COMMAND CONTROL, then its script up to .end");
      pelotest::FormFile::Command c;
      c.event = static_cast<uint32_t>(Word32(src, names, w[1]));
      c.command = static_cast<uint32_t>(Word32(src, names, w[2]));
      c.controlId = S16(src, names, w[3], "control id");
      c.script = Script(src, names);
      f.commands.push_back(std::move(c));
    } else if (k == "control") {
      // Starts at depth 0 with no open container, so a "}" at this level is reported as an unknown
      // line.
      Control(src, names, w, &f.controls, &ids, 0);
    } else {
      src.Fail("unknown line: " + k);
    }
  }
  return pelotest::BuildFormFile(f);
}

// ---- animations (.anim)
using Anim = pelotest::AnimationFile;

// Where the lines of an open body go. The pointers lead into an object owned by the caller, which
// must stay in place until the body is read; the null ones tell AnimBody and AnimChild that they
// are in a modifier.
struct AnimTarget {
  std::vector<Anim::Attribute>* attributes;
  std::vector<Anim::Modifier>* modifiers;  // null for a modifier
  std::vector<Anim::Widget>* widgets;      // null for a modifier
};

uint32_t AttributeIndex(const Source& src, const Names& names, const std::string& word) {
  auto found = Attributes().find(word);
  if (found != Attributes().end()) return found->second;
  return static_cast<uint32_t>(Ranged(src, names, word, 0, 255, "attribute"));
}

// A key frame "TIME:VALUE[:FORWARD[:BACKWARD]]" (linear both ways unless given).
Anim::Key KeyFrame(const Source& src, const Names& names, const std::string& word) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t colon = word.find(':', start);
    parts.push_back(word.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // An empty part counts, so "10:" has two parts and fails later as a missing value.
  if (parts.size() < 2 || parts.size() > 4) src.Fail("expected a key frame TIME:VALUE[:FORWARD[:BACKWARD]]: " + word);
  Anim::Key k;
  k.time = U16(src, names, parts[0], "key time");
  k.value = Word32(src, names, parts[1]);
  // Forward defaults to 1, and backward follows forward: "10:255" gives 1 and 1, "10:255:2" gives
  // 2 and 2, "10:255:2:0" gives 2 and 0.
  k.forward = parts.size() > 2 ? static_cast<uint8_t>(Ranged(src, names, parts[2], 0, 3, "interpolation")) : 1;
  k.backward = parts.size() > 3 ? static_cast<uint8_t>(Ranged(src, names, parts[3], 0, 3, "interpolation")) : k.forward;
  return k;
}

void AnimBody(Source& src, Names& names, const Anim& file, AnimTarget t, int depth);

// "widget CLASS [slot N] [anchors N] {" or "modifier CLASS [slot N] {"; the rest up to "}".
void AnimChild(Source& src, Names& names, const Anim& file, const std::vector<std::string>& w, AnimTarget t,
               int depth) {
  const bool widget = w[0] == "widget";
  // The keyword, the class and "{" make three words, and each option adds two, so the count is
  // odd: "widget text slot 2 {" has five. This check makes the pairwise loop below sound.
  if (w.size() < 3 || w.back() != "{" || w.size() % 2 != 1) src.Fail("expected: " + w[0] + " CLASS [slot N] [anchors N] {");
  const auto& classes = widget ? WidgetClasses() : ModifierClasses();
  auto cls = classes.find(w[1]);
  if (cls == classes.end()) src.Fail("unknown " + w[0] + " class: " + w[1]);
  // 0xFF stands for no slot given. It cannot clash with a given one, because at most 255 slots can
  // be declared and the highest is then 254.
  uint8_t slot = 0xFF, anchors = 0;
  // Stops before the closing "{", which has no word after it.
  for (size_t i = 2; i + 1 < w.size(); i += 2) {
    if (w[i] == "slot") {
      slot = U8(src, names, w[i + 1], "slot");
      // Widgets and modifiers number their slots separately. The counts are final by now, since
      // CompileAnimation refuses header lines after the first widget, modifier or layer attribute.
      const uint16_t slots = widget ? file.widgetSlots : file.modifierSlots;
      if (slot >= slots) src.Fail("slot " + w[i + 1] + " beyond the " + std::to_string(slots) + " declared");
    } else if (w[i] == "anchors" && widget) {
      anchors = U8(src, names, w[i + 1], "anchors");
    } else {
      src.Fail("unknown option: " + w[i]);
    }
  }
  if (widget) {
    // Only a modifier's body has null lists, so modifiers hold attributes alone, while widgets and
    // the layer hold all three kinds.
    if (!t.widgets) src.Fail("a widget inside a modifier");
    Anim::Widget made;
    made.classId = cls->second;
    made.slot = slot;
    made.anchors = anchors;
    // Filled while made is still a local object, and moved into the parent's list only afterwards,
    // so the pointers given to AnimBody stay valid throughout.
    AnimBody(src, names, file, {&made.attributes, &made.modifiers, &made.children}, depth + 1);
    t.widgets->push_back(std::move(made));
  } else {
    if (!t.modifiers) src.Fail("a modifier inside a modifier");
    Anim::Modifier made;
    made.classId = cls->second;
    made.slot = slot;
    AnimBody(src, names, file, {&made.attributes, nullptr, nullptr}, depth + 1);
    t.modifiers->push_back(std::move(made));
  }
}

// One attribute line: "set NAME VALUE", "param NAME INDEX", "none NAME" or
// "animate NAME TIMELINE KEY...". False when the line is none of these.
bool AttributeLine(Source& src, const Names& names, const Anim& file, const std::vector<std::string>& w,
                   std::vector<Anim::Attribute>* into) {
  // Returns false without reading or changing anything for a foreign keyword, so callers can try
  // it first and then look for widgets and modifiers.
  const std::string& k = w[0];
  if (k == "set") {
    Expect(src, w, 3, "set ATTRIBUTE VALUE");
    into->push_back(pelotest::Constant(AttributeIndex(src, names, w[1]), Word32(src, names, w[2])));
  } else if (k == "param") {
    Expect(src, w, 3, "param ATTRIBUTE INDEX");
    into->push_back(pelotest::FromParameter(AttributeIndex(src, names, w[1]),
                                            static_cast<int32_t>(Ranged(src, names, w[2], 0, 255, "parameter"))));
  } else if (k == "none") {
    Expect(src, w, 2, "none ATTRIBUTE");
    into->push_back({3, AttributeIndex(src, names, w[1]), 0, 0, {}});
  } else if (k == "animate") {
    if (w.size() < 4) src.Fail("expected: animate ATTRIBUTE TIMELINE KEY...");
    const uint16_t timeline = U16(src, names, w[2], "timeline");
    // Timelines are numbered from 0 in the order declared, so with two declared only 0 and 1 pass.
    if (timeline >= file.timelines.size()) src.Fail("timeline " + w[2] + " is not declared");
    std::vector<Anim::Key> keys;
    for (size_t i = 3; i < w.size(); i++) keys.push_back(KeyFrame(src, names, w[i]));
    // Equal times are allowed; only a step back in time is refused.
    for (size_t i = 1; i < keys.size(); i++)
      if (keys[i].time < keys[i - 1].time) src.Fail("key frames out of time order");
    into->push_back(pelotest::Animated(AttributeIndex(src, names, w[1]), timeline, std::move(keys)));
  } else {
    return false;
  }
  // Tested after the addition, so the 256th attribute of one widget, modifier or layer fails.
  if (into->size() > 255) src.Fail("too many attributes");
  return true;
}

void AnimBody(Source& src, Names& names, const Anim& file, AnimTarget t, int depth) {
  // Bounds the recursion through AnimChild. The layer's own children open at depth 1, so 16 bodies
  // may be open at once.
  if (depth > 16) src.Fail("widgets nested too deep");
  const size_t opened = src.Line();
  std::vector<std::string> w;
  while (src.NextWords(&w)) {
    if (w.size() == 1 && w[0] == "}") return;
    // Define is tried first, and each call returns true once it has used up the line.
    if (Define(src, names, w) || AttributeLine(src, names, file, w, t.attributes)) continue;
    if (w[0] == "widget" || w[0] == "modifier") {
      AnimChild(src, names, file, w, t, depth);
      continue;
    }
    src.Fail("unknown line: " + w[0]);
  }
  src.FailAt(opened, "a " + std::string(t.widgets ? "widget" : "modifier") + " without its closing }");
}

pelotest::Bytes CompileAnimation(Source& src, Names names) {
  Anim f;
  bool drawn = false;  // once a widget or layer attribute came, the header lines are closed
  std::vector<std::string> w;
  while (src.NextWords(&w)) {
    if (Define(src, names, w)) continue;
    const std::string& k = w[0];
    if (Version(src, names, w, &f.major, &f.minor, &f.patch)) continue;
    if (k == "timeline" || k == "widgetslots" || k == "modifierslots" || k == "anchors") {
      // Slot and timeline numbers are checked against the header as each line is read, so the
      // header may not change after the first use.
      if (drawn) src.Fail(k + " comes before the layer's attributes and widgets");
      Expect(src, w, 2, "timeline OPTIONS | widgetslots N | modifierslots N | anchors N");
      if (k == "timeline") {
        if (f.timelines.size() >= 255) src.Fail("too many timelines");
        f.timelines.push_back(U16(src, names, w[1], "timeline options"));
      } else if (k == "widgetslots") {
        f.widgetSlots = static_cast<uint16_t>(Ranged(src, names, w[1], 0, 255, "widget slots"));
      } else if (k == "modifierslots") {
        f.modifierSlots = static_cast<uint16_t>(Ranged(src, names, w[1], 0, 255, "modifier slots"));
      } else {
        f.layerAnchors = U8(src, names, w[1], "anchors");
      }
    } else if (k == "play") {
      Expect(src, w, 7, "play PLAY VALUE MASK TIMELINE ARGUMENT ACTION");
      Anim::Play p;
      p.play = S16(src, names, w[1], "play");
      p.value = U16(src, names, w[2], "value");
      p.mask = U16(src, names, w[3], "mask");
      p.timeline = U16(src, names, w[4], "timeline");
      // Play lines may stand anywhere, but a timeline must be declared above the play that names
      // it.
      if (p.timeline >= f.timelines.size()) src.Fail("timeline " + w[4] + " is not declared");
      p.argument = S16(src, names, w[5], "argument");
      p.action = U16(src, names, w[6], "action");
      f.plays.push_back(p);
    } else if (AttributeLine(src, names, f, w, &f.layerAttributes)) {
      drawn = true;
    } else if (k == "widget" || k == "modifier") {
      // Set before the child is read; an attribute, a widget and a modifier each close the header.
      drawn = true;
      // Gives the layer's own lists as the target, all of them non-null, so both widgets and
      // modifiers may stand at the top.
      AnimChild(src, names, f, w, {&f.layerAttributes, &f.layerModifiers, &f.widgets}, 0);
    } else {
      src.Fail("unknown line: " + k);
    }
  }
  return pelotest::BuildAnimationFile(f);
}

// ---- string tables (.strings): one UTF-8 string a line; lines starting with '#' are comments.
bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
  // Decodes strictly and returns false at the first bad sequence, leaving in out what was decoded
  // until then; CompileStrings drops that string by failing.
  size_t i = 0;
  while (i < in.size()) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    uint32_t cp;
    size_t n;
    // The lead byte gives the length n and the first bits of cp. A stray continuation byte (0x80
    // to 0xBF) matches none of the cases.
    if (c < 0x80) cp = c, n = 1;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 4;
    else return false;
    // Keeps the loop below within the string when the last character is cut short.
    if (i + n > in.size()) return false;
    for (size_t k = 1; k < n; k++) {
      const unsigned char d = static_cast<unsigned char>(in[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Least code point for each length, indexed by n. It refuses overlong forms such as C0 80,
    // which would decode to 0; surrogates and values above 0x10FFFF are refused with it.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600 here; its upper ten bits 0x3D give D83D and its lower ten bits
      // 0x200 give DE00.
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return true;
}

pelotest::Bytes CompileStrings(Source& src) {
  std::vector<std::u16string> strings;
  std::string line;
  while (src.NextRaw(&line)) {
    // Comment lines take no place in the table, but an empty line between strings does, as an
    // empty string. Only the first character counts, so a '#' after a blank is text.
    if (!line.empty() && line[0] == '#') continue;
    std::u16string s;
    if (!Utf8ToUtf16(line, &s)) src.Fail("not UTF-8 text");
    strings.push_back(std::move(s));
  }
  // A last line ended by its line feed leaves no string after it.
  if (!strings.empty() && strings.back().empty()) strings.pop_back();
  if (strings.size() > 65535) src.Fail("too many strings");
  return pelotest::BuildStringTable(strings);
}

// ---- palettes (.pal): one colour a line, RRGGBB (opaque) or AARRGGBB (A the blending).
pelotest::Bytes CompilePalette(Source& src, Names names) {
  std::vector<pelotest::PaletteColour> colours;
  std::vector<std::string> w;
  while (src.NextWords(&w)) {
    if (Define(src, names, w)) continue;
    Expect(src, w, 1, "one colour a line: RRGGBB or AARRGGBB");
    const std::string& h = w[0];
    // The '#' of web notation cannot be used, since it starts a comment.
    if (h.size() != 6 && h.size() != 8) src.Fail("expected RRGGBB or AARRGGBB: " + h);
    for (char c : h)
      if (!std::isxdigit(static_cast<unsigned char>(c))) src.Fail("expected RRGGBB or AARRGGBB: " + h);
    // Six or eight hexadecimal digits are certain by now, so the result fits in 32 bits and no
    // error check is needed.
    uint32_t v = static_cast<uint32_t>(std::strtoul(h.c_str(), nullptr, 16));
    // 336699 becomes 0xFF336699, which splits into blending FF, red 33, green 66 and blue 99.
    if (h.size() == 6) v |= 0xFF000000u;
    // Tested before the addition, so 256 colours pass and the 257th fails.
    if (colours.size() >= 256) src.Fail("a palette holds 256 colours");
    pelotest::PaletteColour c;
    c.blending = static_cast<uint8_t>(v >> 24);
    c.red = static_cast<uint8_t>(v >> 16);
    c.green = static_cast<uint8_t>(v >> 8);
    c.blue = static_cast<uint8_t>(v);
    colours.push_back(c);
  }
  return pelotest::BuildPaletteFile(colours);
}

// ---- the resource list
struct Entry {
  std::string kind, name, file;
  // Place in the index, counted from 1; ReadList also stores it as the value of @name.
  int number = 0;
  bool compiled = false;
  // Line in the resource list, kept for failures found only after the whole list is read.
  size_t line = 0;
};

// Text after the last dot, without the dot and with its case kept: "a.b.form" gives "form", while
// "FORM" would not count as a form source.
std::string Extension(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? "" : file.substr(dot + 1);
}

// A source named by the list: a plain file name in the list's folder.
bool IsPlainFile(const std::string& s) {
  // Refusing a leading dot and any slash keeps the name from leading out of the list's folder, as
  // ".." would.
  if (s.empty() || s.size() > 128 || s[0] == '.') return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// A file the index names as it is (made by another step): relative, without ':' or line breaks.
bool IsIndexPath(const std::string& s) {
  // Slashes are allowed within the path, unlike in a compiled source's name, since the file is
  // only named in the index and not read here.
  if (s.empty() || s.size() > 200 || s[0] == '/') return false;
  for (char c : s)
    if (c == ':' || c == '\r' || c == '\n' || c == '\0' || std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// "KIND NAME FILE [at NUMBER]": compiled when FILE ends in .osd, .form, .anim, .strings or .pal,
// else listed as it is.
std::vector<Entry> ReadList(Source& src, Names* names) {
  // Checks the list as a whole before Compile reads a source, so that all entry numbers are known
  // by then.
  std::vector<Entry> entries;
  std::set<int> taken;
  std::vector<std::string> w;
  int next = 1;
  while (src.NextWords(&w)) {
    if (w.size() != 3 && !(w.size() == 5 && w[3] == "at")) src.Fail("expected: KIND NAME FILE [at NUMBER]");
    Entry e;
    e.kind = w[0];
    e.name = w[1];
    e.file = w[2];
    e.line = src.Line();
    if (e.kind != "bin" && e.kind != "str" && e.kind != "fnt" && e.kind != "img" && e.kind != "pal")
      src.Fail("unknown kind " + e.kind + " (bin, str, fnt, img, pal)");
    // The dot is kept out so that the output name is the entry name plus one extension.
    if (!IsName(e.name) || e.name.find('.') != std::string::npos) src.Fail("bad entry name: " + e.name);
    if (names->entries.count(e.name)) src.Fail("entry " + e.name + " listed twice");
    // Compile writes pad.bin itself when numbers are skipped; an entry of that name could produce
    // the same file.
    if (e.name == "pad") src.Fail("the entry name pad is kept for the gaps");
    const std::string ext = Extension(e.file);
    e.compiled = ext == "osd" || ext == "form" || ext == "anim" || ext == "strings" || ext == "pal";
    // A compiled source is opened through the reader and has to be a plain name; other files need
    // only fit in the index.
    if (e.compiled ? !IsPlainFile(e.file) : !IsIndexPath(e.file)) src.Fail("bad file name: " + e.file);
    if ((ext == "osd" || ext == "form" || ext == "anim") && e.kind != "bin") src.Fail("a ." + ext + " source is a bin entry");
    if (ext == "strings" && e.kind != "str") src.Fail("a .strings source is a str entry");
    if (ext == "pal" && e.kind != "pal") src.Fail("a .pal source is a pal entry");
    // The lower bound is next, so numbers can only rise: after entry 3, "at 10" is accepted and
    // "at 2" is refused. Compile relies on this order to fill the gaps.
    e.number = w.size() == 5 ? static_cast<int>(Ranged(src, *names, w[4], next, kMostEntries, "entry number")) : next;
    // Catches a number counted up from the entry before; one given with "at" was already held to
    // the limit by Ranged.
    if (e.number > kMostEntries) src.Fail("too many entries");
    if (!taken.insert(e.number).second) src.Fail("entry number " + std::to_string(e.number) + " taken twice");
    next = e.number + 1;
    names->entries[e.name] = e.number;
    entries.push_back(e);
  }
  if (entries.empty()) src.Fail("no entries");
  // With rising numbers, the .osd in first place is compiled before the forms, which need its
  // bindings for &name.
  if (entries[0].number != 1 || Extension(entries[0].file) != "osd")
    src.FailAt(entries[0].line, "entry 1 must be the .osd description");
  return entries;
}

// Entry names are unique and hold no dot, so two compiled entries cannot get the same output name.
std::string OutputName(const Entry& e) {
  const std::string ext = Extension(e.file);
  return e.name + (ext == "strings" ? ".str" : ext == "pal" ? ".pal" : ".bin");
}

}  // namespace

bool Compile(const std::string& listName, const ReadSource& read, std::vector<OutputFile>* out, std::string* error) {
  // Emptied first and filled only at the very end, so a failure leaves out empty; the fuzz target
  // checks this.
  out->clear();
  try {
    std::string text;
    if (!read(listName, &text)) throw Failure{listName + ": cannot be read"};
    if (text.size() > kMostSourceBytes) throw Failure{listName + ": too large"};
    Source list(listName, text);
    // Passed by value to the compile functions: they share the entries and bindings, but each
    // keeps its definitions to itself.
    Names names;
    const std::vector<Entry> entries = ReadList(list, &names);
    std::vector<OutputFile> files;
    std::vector<pelotest::ResourceEntry> index;
    bool padded = false;
    for (const Entry& e : entries) {
      // The next free number is index.size() + 1. With three entries in the index and e.number 10,
      // this adds six fillers, for 4 to 9, and the entry lands in its own place.
      while (static_cast<int>(index.size()) + 1 < e.number) {
        index.push_back({"bin", "pad.bin"});
        padded = true;
      }
      if (!e.compiled) {
        // Only named in the index: its file is neither opened nor checked to exist.
        index.push_back({e.kind, e.file});
        continue;
      }
      std::string body;
      if (!read(e.file, &body)) throw Failure{listName + ": " + e.file + " cannot be read"};
      if (body.size() > kMostSourceBytes) throw Failure{e.file + ": too large"};
      Source src(e.file, body);
      const std::string ext = Extension(e.file);
      // Entry 1 goes through CompileOsd, which writes into names.bindings; the copies of names
      // made for later sources then hold the bindings.
      Bytes bytes = ext == "osd"       ? CompileOsd(src, names, &names.bindings)
                    : ext == "form"    ? CompileForm(src, names)
                    : ext == "anim"    ? CompileAnimation(src, names)
                    : ext == "strings" ? CompileStrings(src)
                                       : CompilePalette(src, names);
      files.push_back({OutputName(e), std::move(bytes)});
      index.push_back({e.kind, files.back().name});
    }
    // One file serves all the gaps, since each filler in the index names the same pad.bin.
    if (padded) files.push_back({"pad.bin", {0, 0, 0, 0}});
    // Kept last: the fuzz target expects the index as the final file, and the main program writes
    // files in this order, so the index is written after the files it names.
    files.push_back({"resource.rs", pelotest::BuildResourceIndex(index)});
    *out = std::move(files);
    return true;
  } catch (const Failure& f) {
    *error = f.message;
    return false;
  }
}

}  // namespace uidesc
