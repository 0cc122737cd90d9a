// The settings database text: a line-oriented compiler to the model (names resolved as they are
// defined) and a dump of a checked file that compiles back to the same bytes.
#include "mvb_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "hyxrt/hyx_display.h"
#include "platform/text_tokens.h"

namespace mvb {

namespace {

// Turns settings text into an hxd::Database and a parsed file back into text. ParseText gives the
// text to a one-use Compiler: Run takes one logical line at a time, Tokens splits it, and Line
// passes it to the handler of the open block, which adds to the newest module, state or table of
// the model. Compile then calls hxd::Encode, which also finds mistakes between records, such as an
// id defined twice. Dump goes the other way, from the catalog that hxd::Parse fills, and writes
// references as numbers with the names only in comments.
struct Token {
  std::string text;
  bool quoted = false;
};

// A name as the text writes it unquoted: printable, no space, no braces, quote, hash or point.
bool PlainName(const std::string& s) {
  // Empty and overlong names are still possible, but only in quotes; Name and NameText both rely
  // on this one test, so what the dump leaves unquoted the compiler accepts.
  if (s.empty() || s.size() > 64) return false;
  // A byte of 0x80 or more fails whether char is signed (negative, so below the space) or unsigned
  // (above '~'). The point is excluded because ItemRef splits Attribute.Item at it.
  for (char c : s)
    if (c <= ' ' || c > '~' || strchr("{}\"#.\\", c)) return false;
  return true;
}

// Pads with zeros to at least `digits` digits and never cuts: Hex(2, 4) is 0x0002, while a larger
// value still prints in full. The buffer has room for at most 13 digits.
std::string Hex(uint32_t v, int digits = 8) {
  char text[16];
  snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

// Escapes the quote, the backslash and each byte outside printable ASCII, so a line break in a
// description becomes \x0A and the text stays on one line.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  // The loop variable must be unsigned: a negative char would be widened by the %02X below and
  // print as FFFFFF80 instead of 80.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= ' ' && c <= '~') {
      out += char(c);
    } else {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out + "\"";
}

std::string NameText(const std::string& s) { return PlainName(s) ? s : Quote(s); }

// Holds the state of one pass over one text. Nothing resets the context or the name maps, so each
// text needs a new Compiler, as ParseText makes.
class Compiler {
 public:
  explicit Compiler(std::string* error) : m_error(error) {}

  // Appends to db without clearing it, and stops at the first mistake, leaving what was read so
  // far in db.
  bool Run(const std::string& text, hxd::Database& db) {
    m_db = &db;
    size_t pos = 0;
    int nextLine = 1;
    while (pos < text.size()) {
      // Taken before the read, so a mistake in a line continued with backslashes is reported at
      // its first physical line.
      m_line = nextLine;
      const std::string logical = plat::NextLogicalLine(text, pos, nextLine);
      std::vector<Token> tokens;
      if (!Tokens(logical, tokens)) return false;
      // Blank and comment-only lines give no tokens and must be skipped here, because Line reads
      // t[0] unchecked.
      if (!tokens.empty() && !Line(tokens)) return false;
    }
    if (m_context != kTop) {
      m_line = nextLine - 1;
      return Fail("a { is not closed");
    }
    return true;
  }

 private:
  // Blocks nest only as state inside module, so the current context alone tells where a } leads
  // and no stack is kept.
  enum Context { kTop, kModule, kState, kTable };

  // Returns false so that a caller can write `return Fail(...)`. A later call replaces the message
  // of an earlier one, which AttributeRef uses.
  bool Fail(const std::string& what) {
    if (m_error) *m_error = "line " + std::to_string(m_line) + ": " + what;
    return false;
  }

  // Splits a logical line into words and quoted texts. The quoted flag is kept because a quoted
  // "{", "u8" or number must count as text, not as syntax.
  bool Tokens(const std::string& line, std::vector<Token>& out) {
    size_t pos = 0;
    for (;;) {
      while (pos < line.size() && isspace(static_cast<unsigned char>(line[pos]))) pos++;
      // A # outside quotes ends the line, even directly after a word, since the word scan below
      // stops at it too.
      if (pos >= line.size() || line[pos] == '#') return true;
      Token t;
      if (line[pos] == '"') {
        t.quoted = true;
        std::string why;
        // Moves pos past the closing quote, so the loop goes on with whatever follows, with or
        // without a space.
        if (!plat::ParseQuotedText(line, pos, &t.text, &why)) return Fail(why);
      } else {
        size_t end = pos;
        while (end < line.size() && !isspace(static_cast<unsigned char>(line[end])) && line[end] != '#') end++;
        t.text = line.substr(pos, end - pos);
        pos = end;
      }
      out.push_back(t);
    }
  }

  // An unsigned number of at most `bits` bits, or (signed) its negative where allowed.
  bool Number(const Token& t, uint64_t& out, int bits = 32, bool allowNegative = false) {
    // Quoted digits are refused, which keeps a text and a number distinct in the places that
    // accept both, such as a data line.
    if (t.quoted || t.text.empty()) return Fail("a number was expected, not \"" + t.text + "\"");
    if (t.text[0] == '-' && !allowNegative) return Fail("\"" + t.text + "\" is negative");
    std::string why;
    // The range check is made here against `bits`, so callers can narrow the result without loss:
    // 0x10000 with 16 bits fails with "does not fit in 16 bits".
    return plat::ParseTextNumber(t.text, bits, &out, &why) ? true : Fail(why);
  }
  bool U32(const Token& t, uint32_t& out) {
    uint64_t v = 0;
    if (!Number(t, v)) return false;
    out = uint32_t(v);
    return true;
  }

  bool Name(const Token& t, std::string& out) {
    // Only unquoted names are restricted; a quoted one may hold anything, including nothing, as in
    // module 5 "".
    if (!t.quoted && !PlainName(t.text)) return Fail("\"" + t.text + "\" is not a name (quote it)");
    out = t.text;
    return true;
  }

  // An attribute by number or by name.
  bool AttributeRef(const Token& t, uint16_t& out) {
    // The name is tried before the number, so an attribute named with digits wins over the number
    // those digits spell. Only attributes defined on earlier lines are found.
    auto it = m_attributes.find(t.text);
    if (!t.quoted && it != m_attributes.end()) {
      out = it->second;
      return true;
    }
    uint64_t v = 0;
    // Replaces the message that Number has just set, since the word may have been meant as a name.
    if (!Number(t, v, 16)) return Fail("\"" + t.text + "\" is neither a number nor an attribute");
    out = uint16_t(v);
    return true;
  }

  // An item by number or as Attribute.Item.
  bool ItemRef(const Token& t, uint32_t& out) {
    // The first point separates attribute from item, so an item name may itself contain points but
    // the attribute's may not. Without a point, or in quotes, the token has to be a number.
    const size_t dot = t.quoted ? std::string::npos : t.text.find('.');
    if (dot == std::string::npos) return U32(t, out);
    auto a = m_attributes.find(t.text.substr(0, dot));
    if (a == m_attributes.end()) return Fail("unknown attribute in \"" + t.text + "\"");
    // Item names are looked up within their attribute, so two attributes can each have an item of
    // the same name.
    auto i = m_items.find({a->second, t.text.substr(dot + 1)});
    if (i == m_items.end()) return Fail("unknown item \"" + t.text + "\"");
    out = i->second;
    return true;
  }
  // Appends to `out` and does not clear it, so repeated select or value lines in one state add up
  // to one list.
  bool ItemRefs(const std::vector<Token>& tokens, size_t from, std::vector<uint32_t>& out) {
    for (size_t k = from; k < tokens.size(); k++) {
      uint32_t item = 0;
      if (!ItemRef(tokens[k], item)) return false;
      out.push_back(item);
    }
    return true;
  }

  // The limits count every token, including the keyword and, for a block, its opening brace.
  bool Count(const std::vector<Token>& t, size_t least, size_t most, const char* usage) {
    if (t.size() < least || t.size() > most) return Fail(std::string("usage: ") + usage);
    return true;
  }
  bool Opens(const std::vector<Token>& t) { return !t.empty() && !t.back().quoted && t.back().text == "{"; }

  bool Line(const std::vector<Token>& t) {
    // A quoted first word becomes an empty string, which matches no keyword, so a quoted "}" does
    // not close a block.
    const std::string& word = t[0].quoted ? std::string() : t[0].text;
    if (word == "}") {
      if (t.size() != 1) return Fail("text after }");
      if (m_context == kTop) return Fail("} without an open {");
      // Must run before the context changes: the table's rows are still in m_rows and reach the
      // model only here.
      if (m_context == kTable) EndTable();
      // Closing a state returns to its module; closing a module or a table returns to the top
      // level.
      m_context = m_context == kState ? kModule : kTop;
      return true;
    }
    switch (m_context) {
      case kTop: return TopLine(word, t);
      case kModule: return ModuleLine(word, t);
      case kState: return StateLine(word, t);
      case kTable: return TableLine(word, t);
    }
    // Reached by no context, as the switch covers all four; it gives the function a return on each
    // path.
    return false;
  }

  bool TopLine(const std::string& word, const std::vector<Token>& t) {
    hxd::Database& db = *m_db;
    if (word == "description") {
      if (!Count(t, 2, 2, "description \"TEXT\"")) return false;
      db.description = t[1].text;
      return true;
    }
    if (word == "attribute") {
      hxd::Attribute a;
      uint64_t id = 0;
      if (!Count(t, 3, 3, "attribute ID NAME") || !Number(t[1], id, 16) || !Name(t[2], a.name)) return false;
      a.id = uint16_t(id);
      // A repeated name takes the newer id for later lines. Repeated ids are not checked here but
      // by the encoder, whose message has no line number.
      m_attributes[a.name] = a.id;
      db.attributes.push_back(a);
      return true;
    }
    if (word == "item") {
      hxd::Item i;
      if (!Count(t, 3, 4, "item ID NAME [checked]") || !U32(t[1], i.id) || !Name(t[2], i.name)) return false;
      if (t.size() == 4) {
        if (t[3].text != "checked") return Fail("usage: item ID NAME [checked]");
        i.flags = hxd::kItemChecked;
      }
      // The upper 16 bits of an item's id are its attribute's id: 0x20009 belongs to attribute 2.
      // The attribute need not be defined yet for the item to be stored.
      m_items[{uint16_t(i.id >> 16), i.name}] = i.id;
      db.items.push_back(i);
      return true;
    }
    if (word == "group") {
      hxd::Group g;
      // The upper limit is the largest size_t, so a group takes any number of members, including
      // none.
      if (!Count(t, 2, ~size_t(0), "group GROUP MEMBER...") || !ItemRef(t[1], g.id) || !ItemRefs(t, 2, g.members))
        return false;
      db.groups.push_back(g);
      return true;
    }
    if (word == "relation") {
      hxd::Relation r;
      if (!Count(t, 3, 3, "relation ITEM ITEM") || !ItemRef(t[1], r.first) || !ItemRef(t[2], r.second)) return false;
      db.relations.push_back(r);
      return true;
    }
    if (word == "default") {
      hxd::DefaultValue d;
      if (!Count(t, 3, 3, "default ATTRIBUTE VALUE") || !AttributeRef(t[1], d.attribute) || !ItemRef(t[2], d.value))
        return false;
      db.defaults.push_back(d);
      return true;
    }
    if (word == "module") {
      hxd::Module m;
      // With the brace counted, four tokens mean no mode and five put the mode in t[3].
      if (!Opens(t) || !Count(t, 4, 5, "module ID NAME [hold|force] {") || !U32(t[1], m.id) || !Name(t[2], m.name))
        return false;
      if (t.size() == 5) {
        if (t[3].text == "hold") m.writeMode = 1;
        else if (t[3].text == "force") m.writeMode = 2;
        else return Fail("usage: module ID NAME [hold|force] {");
      }
      db.modules.push_back(m);
      // From here the handlers reach this module through modules.back(), so no other module may be
      // added until its } is read.
      m_context = kModule;
      return true;
    }
    if (word == "table") {
      hxd::Table tb;
      if (!Opens(t) || !Count(t, 4, 4, "table ID NAME {") || !U32(t[1], tb.id) || !Name(t[2], tb.name)) return false;
      db.tables.push_back(tb);
      m_rows.clear();
      m_context = kTable;
      return true;
    }
    return Fail("unknown line \"" + t[0].text + "\"");
  }

  bool ModuleLine(const std::string& word, const std::vector<Token>& t) {
    // Two tokens with a brace at the end leave no room for a name, since a state is known only by
    // its place in the module.
    if (word != "state" || t.size() != 2 || !Opens(t)) return Fail("usage: state {");
    m_db->modules.back().states.emplace_back();
    m_context = kState;
    return true;
  }

  bool StateLine(const std::string& word, const std::vector<Token>& t) {
    // Valid because kState is entered only by ModuleLine, right after it has added a state.
    hxd::State& s = m_db->modules.back().states.back();
    if (word == "select") return ItemRefs(t, 1, s.selectors);
    if (word == "value") return ItemRefs(t, 1, s.values);
    if (word == "data") return Data(t, s.data);
    if (word == "register") return Register(t, s.registers);
    return Fail("unknown line \"" + t[0].text + "\" in a state");
  }

  // Numbers of the current width (u8, u16, u32: big-endian, signed or not; f64: IEEE double,
  // big-endian) and texts (their bytes, no terminator).
  bool Data(const std::vector<Token>& t, std::vector<uint8_t>& out) {
    // The width starts at u8 again on each data line; it is not carried over from the line before.
    int width = 8;
    bool real = false;
    for (size_t k = 1; k < t.size(); k++) {
      const Token& tok = t[k];
      if (tok.quoted) {
        out.insert(out.end(), tok.text.begin(), tok.text.end());
        continue;
      }
      if (tok.text == "u8" || tok.text == "u16" || tok.text == "u32" || tok.text == "f64") {
        real = tok.text == "f64";
        // Skips the letter and reads the digits, so "u16" gives 16; f64 is set apart because its
        // value is parsed as a real number.
        width = real ? 64 : std::atoi(tok.text.c_str() + 1);
        continue;
      }
      uint64_t v = 0;
      if (real) {
        char* end = nullptr;
        const double d = strtod(tok.text.c_str(), &end);
        // strtod stops at the first character it can't use, so anything left over, such as the x
        // of 1.5x, makes the number bad.
        if (!end || *end) return Fail("bad real number \"" + tok.text + "\"");
        // Copies the bit pattern, not the value: 1.5 becomes 0x3FF8000000000000 and goes out as 3F
        // F8 and six zero bytes.
        memcpy(&v, &d, sizeof v);
      } else if (!Number(tok, v, width, true)) {
        return false;
      }
      // Writes the highest byte first and only the low `width` bits: 0x1234 as u16 gives 12 34,
      // and -2 as u32 gives FF FF FF FE.
      for (int shift = width - 8; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
    }
    return true;
  }

  // register byte|word|dword ADDRESS VALUE [mask MASK]: one entry of the state's register group.
  bool Register(const std::vector<Token>& t, std::vector<uint8_t>& blob) {
    const char* usage = "register byte|word|dword ADDRESS VALUE [mask MASK]";
    if (t.size() != 4 && t.size() != 6) return Fail(std::string("usage: ") + usage);
    // The width is in bits here, and 0 marks an unknown word.
    const int width = t[1].text == "byte" ? 8 : t[1].text == "word" ? 16 : t[1].text == "dword" ? 32 : 0;
    if (!width || (t.size() == 6 && t[4].text != "mask")) return Fail(std::string("usage: ") + usage);
    uint64_t address = 0, value = 0, mask = 0;
    // The address may use all 32 bits, but value and mask must fit the register's width, so the
    // casts further down drop nothing.
    if (!Number(t[2], address) || !Number(t[3], value, width) || (t.size() == 6 && !Number(t[5], mask, width)))
      return false;
    HYX_RegGroup* group = nullptr;
    if (!hyxRegGroupCreate(&group)) return Fail("no memory");
    // The blob is the only record of earlier register lines, so it is loaded back, extended by one
    // entry and built again for each line.
    bool ok = blob.empty() || hyxRegGroupLoad(group, blob.data(), uint32_t(blob.size()));
    const bool masked = t.size() == 6;
    const uint32_t a = uint32_t(address), v = uint32_t(value), m = uint32_t(mask);
    if (width == 8) masked ? hyxRegGroupAddByteMask(group, a, uint8_t(v), uint8_t(m)) : hyxRegGroupAddByte(group, a, uint8_t(v));
    if (width == 16) masked ? hyxRegGroupAddWordMask(group, a, uint16_t(v), uint16_t(m)) : hyxRegGroupAddWord(group, a, uint16_t(v));
    if (width == 32) masked ? hyxRegGroupAddDwordMask(group, a, v, m) : hyxRegGroupAddDword(group, a, v);
    if (ok) {
      // The size has to be asked after the entry is added, as the build writes into a buffer of
      // exactly that size.
      blob.assign(hyxRegGroupBuildSize(group), 0);
      ok = hyxRegGroupBuild(group, blob.data()) == 1;
    }
    // Reached on success and on failure alike, so the group created above is released either way.
    hyxRegGroupDelete(group);
    return ok ? true : Fail("the register group could not be built");
  }

  bool TableLine(const std::string& word, const std::vector<Token>& t) {
    hxd::Table& tb = m_db->tables.back();
    if (word == "field") {
      hxd::Field f;
      uint64_t kind = 0;
      // Each stored row was checked against the field count of its time, so a later field would
      // leave the earlier rows too short for EndTable.
      if (!m_rows.empty()) return Fail("fields come before the rows");
      if (!Count(t, 4, 5, "field NAME KIND ATTRIBUTE [VALUE]") || !Name(t[1], f.name) || !Number(t[2], kind, 8) ||
          !AttributeRef(t[3], f.attribute) || (t.size() == 5 && !ItemRef(t[4], f.tableValue)))
        return false;
      f.kind = uint8_t(kind);
      tb.fields.push_back(f);
      return true;
    }
    if (word == "row") {
      std::vector<uint32_t> row;
      if (!ItemRefs(t, 1, row)) return false;
      // Tested on its own because an empty row would match a count of zero fields in the
      // comparison below.
      if (tb.fields.empty()) return Fail("a row in a table without fields");
      if (row.size() != tb.fields.size())
        return Fail("a row of " + std::to_string(row.size()) + " values in a table of " + std::to_string(tb.fields.size()) + " fields");
      m_rows.push_back(row);
      return true;
    }
    return Fail("unknown line \"" + t[0].text + "\" in a table");
  }

  // The rows, column by column.
  void EndTable() {
    hxd::Table& tb = m_db->tables.back();
    tb.rowCount = uint32_t(m_rows.size());
    tb.values.assign(tb.fields.size() * m_rows.size(), 0);
    // Value r of field f goes to f * rows + r: the rows "0x20009 7" and "8 9" are stored as
    // 0x20009, 8, 7, 9. Dump reads with the same formula.
    for (size_t r = 0; r < m_rows.size(); r++)
      for (size_t f = 0; f < tb.fields.size(); f++) tb.values[f * m_rows.size() + r] = m_rows[r][f];
    m_rows.clear();
  }

  // May be null, in which case mistakes are still refused but not described.
  std::string* m_error;
  // Borrowed from Run's caller; the handlers write straight into it.
  hxd::Database* m_db = nullptr;
  int m_line = 0;
  Context m_context = kTop;
  std::map<std::string, uint16_t> m_attributes;
  // Keyed by attribute id and item name, with the full 32-bit item id as the value.
  std::map<std::pair<uint16_t, std::string>, uint32_t> m_items;
  std::vector<std::vector<uint32_t>> m_rows;  // of the table being read
};

// The names of items, "Attribute.Item" each ("?" for a number that is no item).
std::string Names(const hxd::Catalog& c, const std::vector<uint32_t>& items) {
  std::string names;
  for (uint32_t item : items) {
    // Stays "?" also when the item exists but its attribute is not in the catalog.
    std::string name = "?";
    for (const hxd::ItemView& i : c.items) {
      if (i.id != item) continue;
      for (const hxd::AttributeView& a : c.attributes)
        if (a.id == (item >> 16)) name = std::string(a.name) + "." + i.name;
    }
    names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

// A line of numbers, continued after every eighth, with the items' names in a comment.
void DumpNumbers(const hxd::Catalog& c, const std::string& start, const std::vector<uint32_t>& numbers,
                 const std::string& indent, std::string& out, bool named = true) {
  out += indent + start;
  // Breaks before the ninth, seventeenth and so on with a backslash, which the compiler joins
  // again into one logical line. For a group the first number is the group's own id.
  for (size_t k = 0; k < numbers.size(); k++) out += (k && k % 8 == 0 ? " \\\n" + indent + "      " : " ") + Hex(numbers[k]);
  // The comment can only follow the last number, since a # ends the whole logical line.
  if (named && !numbers.empty()) out += "  # " + Names(c, numbers);
  out += "\n";
}

std::vector<uint32_t> Numbers(const hxd::U32Array& a) {
  std::vector<uint32_t> v;
  for (uint32_t k = 0; k < a.count; k++) v.push_back(a[k]);
  return v;
}

// Writes one register line per entry, in the group's order, in the form that Compiler::Register
// reads; an empty blob gives no lines.
void DumpRegisters(const uint8_t* blob, uint32_t length, std::string& out) {
  HYX_RegGroup* group = nullptr;
  if (!length || !hyxRegGroupCreate(&group)) return;
  if (hyxRegGroupLoad(group, blob, length)) {
    HYX_RegGroupEntry e;
    for (uint32_t i = 0; hyxRegGroupGet(group, i, &e); i++) {
      // The entry's width is in bytes, two hex digits each, so a word value prints as 0x3456.
      const int digits = int(e.width * 2);
      out += std::string("    register ") + (e.width == 1 ? "byte" : e.width == 2 ? "word" : "dword") + " " +
             Hex(e.address) + " " + Hex(e.value, digits);
      if (e.masked) out += " mask " + Hex(e.mask, digits);
      out += "\n";
    }
  }
  hyxRegGroupDelete(group);
}

}  // namespace

// Empties `out` first, so nothing from an earlier use remains; after a failure it holds the part
// read before the mistake.
bool ParseText(const std::string& text, hxd::Database& out, std::string* error) {
  out = hxd::Database();
  return Compiler(error).Run(text, out);
}

// The encoder runs only if the whole text was read, so a mistake in the text leaves `out` as it
// was.
bool Compile(const std::string& text, std::vector<uint8_t>& out, std::string* error) {
  hxd::Database db;
  return ParseText(text, db, error) && hxd::Encode(db, out, error);
}

bool Dump(const std::vector<uint8_t>& file, std::string& text, std::string* error) {
  hxd::Catalog c;
  // Everything below trusts the counts and indexes of the catalog, so a refused file must end
  // here, with `text` untouched.
  if (!hxd::Parse(file.data(), file.size(), c, error)) return false;
  std::string& out = text;
  out = "description " + Quote(c.description) + "\n\n";
  for (const auto& a : c.attributes) out += "attribute " + Hex(a.id, 4) + " " + NameText(a.name) + "\n";
  for (const auto& i : c.items)
    out += "item " + Hex(i.id) + " " + NameText(i.name) + (i.flags & hxd::kItemChecked ? " checked" : "") + "\n";
  for (const auto& g : c.groups) {
    std::vector<uint32_t> numbers = {g.id};
    for (uint32_t k = 0; k < g.members.count; k++) numbers.push_back(g.members[k]);
    DumpNumbers(c, "group", numbers, "", out);
  }
  for (const auto& r : c.relations) DumpNumbers(c, "relation", {r.first, r.second}, "", out);
  for (const auto& d : c.defaults) out += "default " + Hex(d.first, 4) + " " + Hex(d.second) + "  # " + Names(c, {d.second}) + "\n";
  for (const auto& m : c.modules) {
    // Indexed by the writeMode numbers that TopLine sets: 0 for none, 1 for hold, 2 for force. A
    // new mode needs a word in both places.
    const char* modes[] = {"", " hold", " force"};
    out += "\nmodule " + Hex(m.id) + " " + NameText(m.name) + modes[m.writeMode] + " {\n";
    for (uint32_t s = 0; s < m.stateCount; s++) {
      // All modules share one array of states; each owns the run of stateCount entries from
      // firstState.
      const hxd::StateView& st = c.states[m.firstState + s];
      out += "  state {\n";
      if (st.selectors.count) DumpNumbers(c, "select", Numbers(st.selectors), "    ", out);
      if (st.values.count) DumpNumbers(c, "value", Numbers(st.values), "    ", out);
      for (uint32_t k = 0; k < st.dataLength; k++) {
        // Starts a new data line after every 16 bytes. Data lines of a state are joined when read,
        // so the split changes nothing; the widths of the source text are gone, and a u16 0x1234
        // comes back as 0x12 0x34.
        if (k % 16 == 0) out += k ? "\n    data u8" : "    data u8";
        out += " " + Hex(st.data[k], 2);
      }
      if (st.dataLength) out += "\n";
      DumpRegisters(st.registers, st.registerLength, out);
      out += "  }\n";
    }
    out += "}\n";
  }
  for (const auto& t : c.tables) {
    out += "\ntable " + std::to_string(t.id) + " " + NameText(t.name) + " {\n";
    for (uint16_t f = 0; f < t.fieldCount; f++) {
      const hxd::FieldView& fv = c.fields[t.firstField + f];
      out += "  field " + NameText(fv.name) + " " + std::to_string(fv.kind) + " " + Hex(fv.attribute, 4) + " " +
             Hex(fv.tableValue) + "\n";
    }
    for (uint32_t r = 0; r < t.rowCount; r++) {
      std::vector<uint32_t> row;
      // Gathers one row from the column-by-column values, the reverse of EndTable. The cast keeps
      // the product unsigned, where a uint16_t would first become an int.
      for (uint16_t f = 0; f < t.fieldCount; f++) row.push_back(t.values[uint32_t(f) * t.rowCount + r]);
      DumpNumbers(c, "row", row, "  ", out, false);
    }
    out += "}\n";
  }
  return true;
}

}  // namespace mvb
