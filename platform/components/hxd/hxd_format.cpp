// The settings database file: the writer of a model and the reader that checks a whole file and
// catalogues it in place. Both follow the layout of platform/components/README.md.
#include "hxd_format.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <cstring>

#include "hyxrt/hyx_display.h"
#include "platform/bytes.h"
#include "platform/crc.h"

namespace hxd {

namespace {

// Encode writes a model into a payload of eight tagged sections, puts a header with length and CRC
// in front, and then runs Parse on its own output, so writer and reader cannot drift apart
// unnoticed. Parse checks the header, hands the body of one section after another to a Reader that
// cannot see past it, and collects views in a Catalog. When the layout holds, a Checker tests the
// references between the parts; it relies on the array bounds and texts the readers have already
// proved. A failure at any stage leaves the caller with an empty result and a reason, if one was
// asked for.
const uint8_t kMagic[4] = {'H', 'X', 'D', 'B'};
// The order is part of the format. ParseInto uses one index for this array and for its array of
// readers, and Encode writes the sections in the same order, so a change here needs both of them
// changed too.
const char* const kSections[] = {"DESC", "ATTR", "ITEM", "GRUP", "RELN", "DFLT", "MODL", "TABL"};

// Messages are cut at 255 characters, which matters for those that quote a name from the file. The
// attribute lets the compiler check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// ------------------------------------------------------------------ writing

void PutText(plat::ByteWriter& w, const std::string& text) {
  // The stored length counts the closing NUL: "seed" is written as 5, four letters and a zero.
  // CheckLimits keeps texts to 65534 bytes, so the sum still fits 16 bits.
  w.U16(uint16_t(text.size() + 1));
  w.Bytes(text.data(), text.size());
  w.U8(0);
}

// Writes no count. The caller stores it first, or, for table values, the reader derives it from
// the field and row counts.
void PutNumbers(plat::ByteWriter& w, const std::vector<uint32_t>& numbers) {
  for (uint32_t n : numbers) w.U32(n);
}

// What the layout itself cannot hold; the rest is left to the reader's check of the result.
bool CheckLimits(const Database& db, std::string& error) {
  std::vector<const std::string*> texts = {&db.description};
  for (const Attribute& a : db.attributes) texts.push_back(&a.name);
  for (const Item& i : db.items) texts.push_back(&i.name);
  for (const Module& m : db.modules) texts.push_back(&m.name);
  for (const Table& t : db.tables) {
    texts.push_back(&t.name);
    for (const Field& f : t.fields) texts.push_back(&f.name);
    // The comma operator sets the error text and then returns false; the same form is used for the
    // other limits here.
    if (t.fields.size() > 0xFFFF) return error = Format("table %u: more than 65535 fields", t.id), false;
    // The product is taken in 64 bits because 16-bit field counts times 32-bit row counts can
    // exceed 32 bits. 32 fields of 11000 rows need exactly 352000 values.
    if (t.values.size() != uint64_t(t.fields.size()) * t.rowCount)
      return error = Format("table %u: %zu values for %zu fields and %u rows", t.id, t.values.size(),
                            t.fields.size(), t.rowCount),
             false;
  }
  for (const std::string* t : texts) {
    // With its NUL, a text of 65534 bytes gives the largest length 16 bits can hold, 65535. One
    // byte more would wrap to 0 in PutText.
    if (t->size() >= 0xFFFF) return error = "a text of 65535 bytes or more", false;
    if (t->find('\0') != std::string::npos) return error = "a text with a NUL byte inside", false;
  }
  // Both counts are written as 16-bit numbers, so 65536 selectors would be stored as 0 and the
  // numbers after them misread as other parts of the state.
  for (const Module& m : db.modules)
    for (const State& s : m.states)
      if (s.selectors.size() > 0xFFFF || s.values.size() > 0xFFFF)
        return error = Format("module 0x%08X: a state with more than 65535 items", m.id), false;
  return true;
}

// ------------------------------------------------------------------ reading

class Reader {
 public:
  Reader(plat::ByteReader r, const char* section, std::string* reason) : r_(r), section_(section), reason_(reason) {}

  plat::ByteReader& r() { return r_; }

  bool Fail(const std::string& what) {
    // The first reason wins, so a general message further out cannot replace the precise one. This
    // needs an empty string at the start, which Parse provides.
    if (reason_ && reason_->empty()) *reason_ = std::string(section_) + ": " + what;
    return false;
  }
  // A count of elements each at least `minimum` bytes long must fit the bytes left.
  bool Count(uint32_t& count, size_t minimum, const char* what) {
    count = r_.U32();
    if (!r_.ok()) return Fail(Format("cut inside the %s count", what));
    // Dividing the bytes left avoids the overflow that count * minimum could have. With 12 bytes
    // left and a minimum of 5, a count of 2 passes and 3 fails. Callers resize their vectors right
    // after this, so the test also bounds that allocation by the size of the file. The minimum
    // must not be 0.
    if (count > r_.remaining() / minimum) return Fail(Format("%u %s do not fit the %zu bytes left", count, what, r_.remaining()));
    return true;
  }
  bool Text(const char*& out, const char* what) {
    uint16_t n = r_.U16();
    const uint8_t* p = r_.Bytes(n);
    if (!r_.ok()) return Fail(Format("cut inside a %s", what));
    // The length test comes first because p[n - 1] needs at least one byte. For "T" the length is
    // 2: the last byte is 0, and memchr looks through the one byte before it for an earlier NUL.
    // Later code can therefore treat the pointer as a C string.
    if (n == 0 || p[n - 1] != 0 || memchr(p, 0, n - 1)) return Fail(Format("a %s is not one NUL-terminated text", what));
    out = reinterpret_cast<const char*>(p);
    return true;
  }
  bool Numbers(uint32_t count, U32Array& out, const char* what) {
    // Keeps a pointer to the raw bytes; the numbers are decoded when U32Array is indexed.
    out.at = r_.Bytes(size_t(count) * 4);
    out.count = count;
    if (!r_.ok()) return Fail(Format("cut inside the %s", what));
    return true;
  }
  // A section must be used up exactly. This is also where a cut in fixed-size fields shows up,
  // since readers such as ReadRelations do not test ok() after each number.
  bool End() {
    if (!r_.ok()) return Fail("cut short");
    if (r_.remaining() != 0) return Fail(Format("%zu bytes left over", r_.remaining()));
    return true;
  }

 private:
  plat::ByteReader r_;
  const char* section_;
  std::string* reason_;
};

bool ReadDescription(Reader& in, Catalog& c) { return in.Text(c.description, "description") && in.End(); }

bool ReadAttributes(Reader& in, Catalog& c) {
  uint32_t n = 0;
  // The smallest attribute takes 5 bytes: a 2-byte id, a 2-byte text length and the NUL of an
  // empty name. The minimum in the other readers is the same kind of sum and must follow the
  // layout if a field is added.
  if (!in.Count(n, 5, "attributes")) return false;
  c.attributes.resize(n);
  for (AttributeView& a : c.attributes) {
    a.id = in.r().U16();
    if (!in.Text(a.name, "name")) return false;
  }
  return in.End();
}

bool ReadItems(Reader& in, Catalog& c) {
  uint32_t n = 0;
  if (!in.Count(n, 9, "items")) return false;
  c.items.resize(n);
  for (ItemView& i : c.items) {
    i.id = in.r().U32();
    i.flags = in.r().U16();
    if (!in.Text(i.name, "name")) return false;
  }
  return in.End();
}

bool ReadGroups(Reader& in, Catalog& c) {
  uint32_t n = 0;
  if (!in.Count(n, 8, "groups")) return false;
  c.groups.resize(n);
  for (GroupView& g : c.groups) {
    g.id = in.r().U32();
    uint32_t members = 0;
    if (!in.Count(members, 4, "members") || !in.Numbers(members, g.members, "members")) return false;
  }
  return in.End();
}

bool ReadRelations(Reader& in, Catalog& c) {
  uint32_t n = 0;
  if (!in.Count(n, 8, "relations")) return false;
  c.relations.resize(n);
  for (auto& rel : c.relations) {
    rel.first = in.r().U32();
    rel.second = in.r().U32();
  }
  return in.End();
}

bool ReadDefaults(Reader& in, Catalog& c) {
  uint32_t n = 0;
  if (!in.Count(n, 6, "defaults")) return false;
  c.defaults.resize(n);
  for (auto& d : c.defaults) {
    d.first = in.r().U16();
    d.second = in.r().U32();
  }
  return in.End();
}

bool ReadModules(Reader& in, Catalog& c) {
  uint32_t n = 0;
  // 12 is the id (4), an empty name (3), the write mode (1) and the state count (4).
  if (!in.Count(n, 12, "modules")) return false;
  c.modules.resize(n);
  for (ModuleView& m : c.modules) {
    m.id = in.r().U32();
    if (!in.Text(m.name, "module name")) return false;
    m.writeMode = in.r().U8();
    // A state without content still takes 12 bytes: two 2-byte counts and two 4-byte lengths.
    if (!in.Count(m.stateCount, 12, "states")) return false;
    // The states of all modules share one vector, and a module remembers where its run starts. An
    // index stays right when push_back moves the vector; a pointer would not. If the first module
    // has 2 states, the second starts at 2.
    m.firstState = uint32_t(c.states.size());
    for (uint32_t s = 0; s < m.stateCount; s++) {
      StateView st{};
      uint16_t k = in.r().U16();
      if (!in.Numbers(k, st.selectors, "selectors")) return false;
      k = in.r().U16();
      if (!in.Numbers(k, st.values, "values")) return false;
      st.dataLength = in.r().U32();
      st.data = in.r().Bytes(st.dataLength);
      st.registerLength = in.r().U32();
      st.registers = in.r().Bytes(st.registerLength);
      // One test covers both lengths and both byte blocks, and it comes before the state is
      // stored, so the catalog gains no view with a bad pointer.
      if (!in.r().ok()) return in.Fail(Format("module 0x%08X: cut inside state %u", m.id, s));
      c.states.push_back(st);
    }
  }
  return in.End();
}

bool ReadTables(Reader& in, Catalog& c) {
  uint32_t n = 0;
  if (!in.Count(n, 13, "tables")) return false;
  c.tables.resize(n);
  for (TableView& t : c.tables) {
    t.id = in.r().U32();
    if (!in.Text(t.name, "table name")) return false;
    t.fieldCount = in.r().U16();
    t.rowCount = in.r().U32();
    if (!in.r().ok()) return in.Fail("cut inside a table header");
    // A field takes at least 10 bytes: kind (1), attribute (2), table value (4) and an empty name
    // (3).
    if (t.fieldCount > in.r().remaining() / 10) return in.Fail(Format("table %u: %u fields do not fit", t.id, t.fieldCount));
    t.firstField = uint32_t(c.fields.size());
    for (uint16_t f = 0; f < t.fieldCount; f++) {
      FieldView fv{};
      fv.kind = in.r().U8();
      fv.attribute = in.r().U16();
      fv.tableValue = in.r().U32();
      if (!in.Text(fv.name, "field name")) return false;
      c.fields.push_back(fv);
    }
    // Rows are held only by their values: a table without fields holds no rows.
    if (t.fieldCount == 0 && t.rowCount != 0)
      return in.Fail(Format("table %u: %u rows in a table without fields", t.id, t.rowCount));
    // Both factors are widened first, so the product cannot wrap to a small number that would pass
    // the next test.
    const uint64_t values = uint64_t(t.fieldCount) * t.rowCount;
    if (values > in.r().remaining() / 4) return in.Fail(Format("table %u: %u rows do not fit", t.id, t.rowCount));
    // The cast loses nothing: the test above holds the number to a quarter of the bytes left, and
    // ParseInto refuses files over 16 MiB.
    if (!in.Numbers(uint32_t(values), t.values, "table values")) return false;
  }
  return in.End();
}

// ------------------------------------------------------------------ consistency

template <class T, class Key>
bool FirstTwice(std::vector<T> keys, Key& twice) {
  // Sorts its own copy, so the caller's vector keeps its order. Equal keys become neighbours, and
  // the smallest repeated one is reported: 5, 3, 5, 3 gives 3.
  std::sort(keys.begin(), keys.end());
  auto it = std::adjacent_find(keys.begin(), keys.end());
  if (it == keys.end()) return false;
  twice = *it;
  return true;
}

// Compares the characters; the plain order of const char* would compare addresses and leave equal
// texts apart.
struct TextLess {
  bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

const char* FirstTextTwice(std::vector<const char*> texts) {
  std::sort(texts.begin(), texts.end(), TextLess());
  for (size_t i = 1; i < texts.size(); i++)
    if (strcmp(texts[i - 1], texts[i]) == 0) return texts[i];
  return nullptr;
}

// Tests what single sections cannot show: duplicates and references between parts. Attributes()
// and Items() also leave sorted id lists behind, which the later steps search. The catalog is held
// by reference and must outlive the checker.
class Checker {
 public:
  Checker(const Catalog& c, std::string* reason) : c_(c), reason_(reason) {}
  ~Checker() { hyxRegGroupDelete(scratch_); }

  bool Run() {
    // The order matters: Items() searches the list that Attributes() fills, and Groups(),
    // Relations() and Modules() search the one from Items(). The first failure stops the chain, so
    // its reason stays.
    return Attributes() && Items() && Groups() && Relations() && Defaults() && Modules() && Tables();
  }

 private:
  bool Fail(const std::string& what) {
    if (reason_) *reason_ = what;
    return false;
  }
  // Binary search needs items_ sorted, so this gives right answers only once Items() has finished.
  bool KnownItem(uint32_t item) const { return std::binary_search(items_.begin(), items_.end(), item); }

  bool Attributes() {
    std::vector<uint16_t> ids;
    std::vector<const char*> names;
    for (const AttributeView& a : c_.attributes) {
      ids.push_back(a.id);
      names.push_back(a.name);
    }
    uint16_t twice = 0;
    if (FirstTwice(ids, twice)) return Fail(Format("attribute 0x%04X is defined twice", twice));
    if (const char* name = FirstTextTwice(names)) return Fail(Format("attribute name \"%s\" is used twice", name));
    attributes_ = ids;
    std::sort(attributes_.begin(), attributes_.end());
    return true;
  }

  bool Items() {
    // Names are paired with their attribute, so two attributes may each have an item of the same
    // name. Strings rather than pointers make the pair compare by text.
    std::vector<std::pair<uint16_t, std::string>> names;
    for (const ItemView& i : c_.items) {
      if (!std::binary_search(attributes_.begin(), attributes_.end(), uint16_t(i.id >> 16)))
        return Fail(Format("item 0x%08X: its attribute 0x%04X is not defined", i.id, i.id >> 16));
      if (i.flags & ~kItemChecked) return Fail(Format("item 0x%08X: unknown flags 0x%04X", i.id, i.flags));
      items_.push_back(i.id);
      names.emplace_back(uint16_t(i.id >> 16), i.name);
    }
    uint32_t twice = 0;
    if (FirstTwice(items_, twice)) return Fail(Format("item 0x%08X is defined twice", twice));
    // FirstTwice sorted a copy, so the member itself still has to be sorted for KnownItem.
    std::sort(items_.begin(), items_.end());
    std::pair<uint16_t, std::string> name;
    if (FirstTwice(names, name))
      return Fail(Format("item name \"%s\" is used twice in attribute 0x%04X", name.second.c_str(), name.first));
    return true;
  }

  bool Groups() {
    std::vector<uint32_t> ids;
    for (const GroupView& g : c_.groups) {
      if (!(g.id & kGroupBit) || !KnownItem(g.id)) return Fail(Format("group 0x%08X is not a defined group item", g.id));
      for (uint32_t k = 0; k < g.members.count; k++) {
        uint32_t m = g.members[k];
        // The high half of an id is its attribute. Group 0x00018001 may hold 0x00010004, but not
        // 0x00020009 from another attribute, nor 0x00018002, which is itself a group; so groups
        // cannot nest.
        if ((m >> 16) != (g.id >> 16) || (m & kGroupBit) || !KnownItem(m))
          return Fail(Format("group 0x%08X: member 0x%08X is not a plain item of its attribute", g.id, m));
      }
      ids.push_back(g.id);
    }
    uint32_t twice = 0;
    if (FirstTwice(ids, twice)) return Fail(Format("group 0x%08X is defined twice", twice));
    return true;
  }

  bool Relations() {
    for (const auto& r : c_.relations)
      if (!KnownItem(r.first) || !KnownItem(r.second))
        return Fail(Format("relation 0x%08X - 0x%08X names an unknown item", r.first, r.second));
    return true;
  }

  // Only repeated attributes are refused here. Neither the attribute nor the value is looked up,
  // so a default may name an attribute the file does not define.
  bool Defaults() {
    std::vector<uint16_t> ids;
    for (const auto& d : c_.defaults) ids.push_back(d.first);
    uint16_t twice = 0;
    if (FirstTwice(ids, twice)) return Fail(Format("default of attribute 0x%04X is given twice", twice));
    return true;
  }

  bool Items(const ModuleView& m, uint32_t s, const U32Array& items, const char* what) {
    for (uint32_t k = 0; k < items.count; k++)
      if (!KnownItem(items[k]))
        return Fail(Format("module 0x%08X state %u: %s 0x%08X is not a defined item", m.id, s, what, items[k]));
    return true;
  }

  // A register group must load and be exactly as long as the group it loads to.
  bool Registers(const ModuleView& m, uint32_t s, const StateView& st) {
    if (st.registerLength == 0) return true;
    // The scratch group is made for the first state that has registers and reused for later ones;
    // the destructor deletes it.
    if (!scratch_ && !hyxRegGroupCreate(&scratch_)) return Fail("no memory");
    if (!hyxRegGroupLoad(scratch_, st.registers, st.registerLength) ||
        hyxRegGroupBuildSize(scratch_) != st.registerLength)
      return Fail(Format("module 0x%08X state %u: the register group is damaged", m.id, s));
    return true;
  }

  bool Modules() {
    std::vector<uint32_t> ids;
    std::vector<const char*> names;
    for (const ModuleView& m : c_.modules) {
      if (m.writeMode > kMaxWriteMode) return Fail(Format("module 0x%08X: write mode %u", m.id, m.writeMode));
      for (uint32_t s = 0; s < m.stateCount; s++) {
        const StateView& st = c_.states[m.firstState + s];
        if (!Items(m, s, st.selectors, "selector") || !Items(m, s, st.values, "value") || !Registers(m, s, st))
          return false;
      }
      ids.push_back(m.id);
      // Modules without a name are left out, so several of them can stand in one file.
      if (*m.name) names.push_back(m.name);
    }
    uint32_t twice = 0;
    if (FirstTwice(ids, twice)) return Fail(Format("module 0x%08X is defined twice", twice));
    if (const char* name = FirstTextTwice(names)) return Fail(Format("module name \"%s\" is used twice", name));
    return true;
  }

  bool Tables() {
    std::vector<uint32_t> ids;
    for (const TableView& t : c_.tables) ids.push_back(t.id);
    uint32_t twice = 0;
    if (FirstTwice(ids, twice)) return Fail(Format("table %u is defined twice", twice));
    return true;
  }

  const Catalog& c_;
  std::string* reason_;
  std::vector<uint16_t> attributes_;
  std::vector<uint32_t> items_;
  HYX_RegGroup* scratch_ = nullptr;
};

bool ParseInto(const uint8_t* file, size_t size, Catalog& c, std::string* reason) {
  auto fail = [&](const std::string& what) {
    if (reason) *reason = what;
    return false;
  };
  // Comes before any read: the 16 header bytes are then known to be there, and size - kHeaderSize
  // further down cannot wrap below zero.
  if (!file || size < kHeaderSize) return fail(Format("%zu bytes: shorter than the %u-byte header", size, kHeaderSize));
  if (size > kMaxFileSize) return fail(Format("%zu bytes: larger than the %u-byte limit", size, kMaxFileSize));
  plat::ByteReader r(file, size);
  if (memcmp(r.Bytes(4), kMagic, 4) != 0) return fail("not a settings database (bad magic)");
  const uint16_t version = r.U16();
  const uint16_t reserved = r.U16();
  const uint32_t length = r.U32();
  const uint32_t crc = r.U32();
  if (version != kVersion) return fail(Format("version %u is not supported", version));
  if (reserved != 0) return fail("the header's reserved field is not 0");
  // Must come before the CRC, which reads as many bytes as the header claims.
  if (length != size - kHeaderSize)
    return fail(Format("the header gives %u bytes after it, the file has %zu", length, size - kHeaderSize));
  // The CRC covers the bytes after the header, not the header itself, whose fields are tested one
  // by one above.
  if (plat::Crc32(0, r.current(), length) != crc) return fail("CRC-32 mismatch");

  // Entry i reads the body of section kSections[i]; the two arrays must have the same length and
  // order.
  bool (*const readers[])(Reader&, Catalog&) = {ReadDescription, ReadAttributes, ReadItems,   ReadGroups,
                                                ReadRelations,   ReadDefaults,   ReadModules, ReadTables};
  for (size_t i = 0; i < sizeof kSections / sizeof kSections[0]; i++) {
    const uint8_t* tag = r.Bytes(4);
    const uint32_t bodyLength = r.U32();
    if (!r.ok()) return fail(Format("cut before the %s section", kSections[i]));
    if (memcmp(tag, kSections[i], 4) != 0) return fail(Format("the %s section is missing", kSections[i]));
    if (bodyLength > r.remaining()) return fail(Format("%s: its length %u runs past the end", kSections[i], bodyLength));
    // The reader gets just this section's body, so a wrong count inside it cannot run into the
    // next section.
    Reader in(r.Sub(bodyLength), kSections[i], reason);
    if (!readers[i](in, c)) return false;
  }
  if (r.remaining() != 0) return fail(Format("%zu bytes after the last section", r.remaining()));
  return Checker(c, reason).Run();
}

}  // namespace

// An index past the end gives 0 instead of reading outside the array. Index 2 decodes bytes 8 to
// 11, big-endian.
uint32_t U32Array::operator[](uint32_t i) const { return i < count ? plat::LoadBe32(at + size_t(i) * 4) : 0; }

bool Parse(const uint8_t* file, size_t size, Catalog& out, std::string* reason) {
  // Reader::Fail writes only into an empty string, so text left from an earlier call would hide
  // the new reason.
  if (reason) reason->clear();
  Catalog c;
  bool ok = ParseInto(file, size, c, reason);
  // Parsing fills a local catalog, so one that is half filled when a check fails is dropped and
  // does not reach the caller.
  out = ok ? std::move(c) : Catalog();
  return ok;
}

bool Encode(const Database& db, std::vector<uint8_t>& out, std::string* error) {
  std::string why;
  // Emptied first, so that each failing return leaves no bytes behind.
  out.clear();
  if (!CheckLimits(db, why)) {
    if (error) *error = why;
    return false;
  }
  std::vector<uint8_t> payload;
  plat::ByteWriter w(payload);
  size_t section = 0;
  // Writes the tag and a zero length that end() fills in once the body is known. For the
  // description "seed" the body is 7 bytes: the writer then stands at 15, and 15 - 0 - 8 = 7 goes
  // to offset 4. There is one start position, so sections cannot be nested.
  auto begin = [&](const char* tag) {
    section = w.size();
    w.Bytes(tag, 4);
    w.U32(0);
  };
  auto end = [&]() { w.U32At(section + 4, uint32_t(w.size() - section - 8)); };

  begin("DESC");
  PutText(w, db.description);
  end();
  begin("ATTR");
  w.U32(uint32_t(db.attributes.size()));
  for (const Attribute& a : db.attributes) {
    w.U16(a.id);
    PutText(w, a.name);
  }
  end();
  begin("ITEM");
  w.U32(uint32_t(db.items.size()));
  for (const Item& i : db.items) {
    w.U32(i.id);
    w.U16(i.flags);
    PutText(w, i.name);
  }
  end();
  begin("GRUP");
  w.U32(uint32_t(db.groups.size()));
  for (const Group& g : db.groups) {
    w.U32(g.id);
    w.U32(uint32_t(g.members.size()));
    PutNumbers(w, g.members);
  }
  end();
  begin("RELN");
  w.U32(uint32_t(db.relations.size()));
  for (const Relation& r : db.relations) {
    w.U32(r.first);
    w.U32(r.second);
  }
  end();
  begin("DFLT");
  w.U32(uint32_t(db.defaults.size()));
  for (const DefaultValue& d : db.defaults) {
    w.U16(d.attribute);
    w.U32(d.value);
  }
  end();
  begin("MODL");
  w.U32(uint32_t(db.modules.size()));
  for (const Module& m : db.modules) {
    w.U32(m.id);
    PutText(w, m.name);
    w.U8(m.writeMode);
    w.U32(uint32_t(m.states.size()));
    // The order and widths of these fields must match ReadModules.
    for (const State& s : m.states) {
      w.U16(uint16_t(s.selectors.size()));
      PutNumbers(w, s.selectors);
      w.U16(uint16_t(s.values.size()));
      PutNumbers(w, s.values);
      w.U32(uint32_t(s.data.size()));
      w.Bytes(s.data.data(), s.data.size());
      w.U32(uint32_t(s.registers.size()));
      w.Bytes(s.registers.data(), s.registers.size());
    }
  }
  end();
  begin("TABL");
  w.U32(uint32_t(db.tables.size()));
  for (const Table& t : db.tables) {
    w.U32(t.id);
    PutText(w, t.name);
    w.U16(uint16_t(t.fields.size()));
    w.U32(t.rowCount);
    for (const Field& f : t.fields) {
      w.U8(f.kind);
      w.U16(f.attribute);
      w.U32(f.tableValue);
      PutText(w, f.name);
    }
    // No count is stored; ReadTables works it out as fields times rows, which CheckLimits has
    // compared with the real number of values.
    PutNumbers(w, t.values);
  }
  end();

  // Tested before the payload size is narrowed to 32 bits for the header.
  if (payload.size() > kMaxFileSize - kHeaderSize) {
    if (error) *error = Format("%zu bytes: larger than the %u-byte limit", payload.size() + kHeaderSize, kMaxFileSize);
    return false;
  }
  // The header is written last because it needs the length and CRC of the finished payload.
  plat::ByteWriter h(out);
  h.Bytes(kMagic, 4);
  h.U16(kVersion);
  h.U16(0);
  h.U32(uint32_t(payload.size()));
  h.U32(plat::Crc32(0, payload.data(), payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());

  Catalog check;
  // Reading the result back applies the reader's rules to the model, such as unknown items or
  // repeated ids, without stating them twice. The catalog is thrown away; on failure the reader's
  // reason becomes the error.
  if (!Parse(out.data(), out.size(), check, &why)) {
    out.clear();
    if (error) *error = why;
    return false;
  }
  return true;
}

}  // namespace hxd
