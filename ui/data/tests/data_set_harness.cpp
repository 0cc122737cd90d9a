// The shared checks of the data-set tests; see data_set_harness.h.
#include "data_set_harness.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <random>

#include "pelo_data/table_data_set.h"

namespace datatest {

using peloxx::TextEncoding;

// Checks a data set against the SetCase row that describes it, in the same way for each class. A
// Subject builds the set, on a SlotBench when the case names a slot and bare otherwise, and an
// Access then sends the calls through that slot or straight to the set. The Expect functions test
// separate rules, while RunAgainstModel mixes random operations and compares the answers with a
// plain copy kept in memory. The checks write into the set and mostly leave their content there,
// so those that assume empty cells need a fresh Subject. DebugCapture gathers the reports that
// deliberately bad calls cause.
std::string CaseName(const SetCase& c) {
  // A class "X" with 8 items gives "X_8" on a slot and "X_8_NoSlot" without one, so the two
  // variants get different test names.
  return std::string(c.className) + "_" + std::to_string(c.itemCount) + (c.slotName ? "" : "_NoSlot");
}

// The binding is created on the slot, so slot_ has to be initialised first; the order of the
// member declarations in the header guarantees that.
SlotBench::SlotBench(const char* slotName)
    : slot_(static_cast<peloxx::DataSlot*>(peloxx::peloCreateDataSlot(slotName))),
      binding_(static_cast<peloxx::DataBinding*>(peloxx::peloCreateDataBinding(slotName, slot_))),
      control_(new pelotest::RecordingControl) {
  slot_->Hold();  // as the root object's list of slots
  // This is the bench's own reference, given back in the destructor, so control() stays usable
  // after Unbind.
  control_->Hold();
}

SlotBench::~SlotBench() {
  // The slot holds the binding, the binding its controls.
  slot_->Release();
  // The control goes last because the bench counted its own reference to it. The binding gets no
  // Release here, since the bench never took a reference to it.
  control_->Release();
}

Subject::Subject(const SetCase& c) {
  if (c.slotName) {
    // The bench must exist before the set is made, because the set's constructor receives the
    // bench's slot and is held by it from then on.
    bench_ = std::make_unique<SlotBench>(c.slotName);
    set_ = c.make(static_cast<unsigned int>(c.itemCount), &bench_->slot());
  } else {
    set_ = c.make(static_cast<unsigned int>(c.itemCount), nullptr);
    // Without a slot the set starts with a count of 0, so this Hold brings it to 1 and the Release
    // in the destructor ends it.
    set_->Hold();
  }
}

Subject::~Subject() {
  // With a bench nothing is released here: bench_ is destroyed after this body has run, and its
  // slot then lets the set go.
  if (!bench_) set_->Release();
}

// Reports are counted across calls and repeats print only at some counts, so an earlier test's
// count could silence a line expected here. Forgetting them first makes the first report print
// again.
DebugCapture::DebugCapture() {
  pelodata::ForgetReports();
  peloxx::peloSetDebugOutput(&DebugCapture::Write, this);
}

// The output is detached before the object disappears, because Write receives this object's
// address. It goes back to null and not to a previous capture, so captures must not be nested.
DebugCapture::~DebugCapture() {
  peloxx::peloSetDebugOutput(nullptr, nullptr);
  pelodata::ForgetReports();
}

// Text is only appended here, so a message may arrive in several pieces; Take decides where lines
// end.
void DebugCapture::Write(const char* text, void* self) { static_cast<DebugCapture*>(self)->pending_ += text; }

// Cuts the pending text at each newline and keeps an unfinished tail for the next call. With
// "a\nb\nc" pending it returns "a" and "b", start ends at 4, and "c" stays behind.
std::vector<std::string> DebugCapture::Take() {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(pending_.substr(start, end - start));
  pending_.erase(0, start);
  return lines;
}

namespace {

// The slot when the case has one (as the engine reaches the set), else the set itself.
struct Access {
  peloxx::IDataSlot* slot;
  peloxx::IDataSet* set;

  // Both pointers are borrowed from the Subject, which must outlive this object. The set pointer
  // is filled in either case, but it is used only when there is no slot.
  explicit Access(Subject& s) : slot(s.bench() ? &s.bench()->slot() : nullptr), set(&s.set()) {}
  int ItemCount() { return slot ? slot->GetItemCount() : set->GetItemCount(); }
  int FieldCount() { return slot ? slot->GetFieldCount() : set->GetFieldCount(); }
  int Min(int i, int f) { return slot ? slot->GetMinValue(i, f) : set->GetMinValue(i, f); }
  int Max(int i, int f) { return slot ? slot->GetMaxValue(i, f) : set->GetMaxValue(i, f); }
  int MaxLength(int i, int f) { return slot ? slot->GetMaxLength(i, f) : set->GetMaxLength(i, f); }
  int GetInteger(int i, int f) { return slot ? slot->GetInteger(i, f) : set->GetInteger(i, f); }
  void SetInteger(int i, int f, int v) { slot ? slot->SetInteger(i, f, v) : set->SetInteger(i, f, v); }
  const void* GetString(int i, int f, unsigned int* bytes, TextEncoding* e) {
    return slot ? slot->GetString(i, f, bytes, e) : set->GetString(i, f, bytes, e);
  }
  void SetString(int i, int f, const void* d, unsigned int n, TextEncoding e) {
    slot ? slot->SetString(i, f, d, n, e) : set->SetString(i, f, d, n, e);
  }
  unsigned short GetChar(int i, int f, unsigned int x) { return slot ? slot->GetChar(i, f, x) : set->GetChar(i, f, x); }
  void SetChar(int i, int f, unsigned int x, unsigned short ch) {
    slot ? slot->SetChar(i, f, x, ch) : set->SetChar(i, f, x, ch);
  }
  std::string Text(int i, int f, TextEncoding* e) {
    // Starting from 12345 and not from 0 means that a call which leaves the length unwritten
    // cannot pass for an empty text.
    unsigned int bytes = 12345;
    const char* p = static_cast<const char*>(GetString(i, f, &bytes, e));
    // The length comes from the byte count alone, so NULs inside a text survive and no terminator
    // is needed.
    return std::string(p, bytes);
  }
};

// Lets the checks use plain numbers as encodings: 25 to see that a set hands back what it was
// given, 9 as a starting value that the set has to overwrite.
TextEncoding Enc(unsigned int n) { return static_cast<TextEncoding>(n); }

// Spoils a name in five ways to show that matching is exact. "Hour" gives "hOUR", "Hour " with a
// trailing blank, "Hou", " Hour" and "HourHour".
std::vector<std::string> OddNames(const char* name) {
  std::string n = name;
  std::string other = n;
  for (char& ch : other) ch = static_cast<char>(std::islower(static_cast<unsigned char>(ch)) ? std::toupper(ch) : std::tolower(ch));
  return {other, n + " ", n.substr(0, n.size() - 1), " " + n, n + n};
}

// The field a name selects in the case's table, or null: a spoilt name can be another field's
// ("SubtitleLanguage1" cut by one letter is "SubtitleLanguage").
const FieldCase* Named(const SetCase& c, const std::string& name) {
  // Fields without a name are passed over. The result points into c.fields and is valid only as
  // long as the case is.
  for (const FieldCase& f : c.fields)
    if (f.name && name == f.name) return &f;
  return nullptr;
}

}  // namespace

// Reads the valid cells in a fixed order, so two snapshots of the same case can be compared
// position by position. The encoding is part of the text entry, as in "kept/5", so a change of
// encoding alone also makes them differ.
Snapshot Take(const SetCase& c, peloxx::IDataSet& set) {
  Snapshot s;
  for (int i = 0; i < c.itemCount; ++i) {
    for (const FieldCase& f : c.fields) {
      s.integers.push_back(set.GetInteger(i, f.index));
      unsigned int bytes = 0;
      TextEncoding e = peloxx::TextEncodingByte;
      const char* p = static_cast<const char*>(set.GetString(i, f.index, &bytes, &e));
      s.texts.push_back(std::string(p, bytes) + "/" + std::to_string(e));
    }
  }
  return s;
}

void ExpectNames(const SetCase& c, peloxx::IDataSet& set) {
  SCOPED_TRACE(c.className);
  for (const FieldCase& f : c.fields) {
    if (!f.name) continue;
    // Some classes answer index 0 for whatever name they get, yet the type expected below is still
    // the one the table gives for that name.
    EXPECT_EQ(set.GetFieldIndex(f.name), c.anyNameIsField0 ? 0 : f.index) << f.name;
    EXPECT_EQ(set.GetFieldType(f.name), f.type) << f.name;
    for (const std::string& odd : OddNames(f.name)) {
      const FieldCase* other = Named(c, odd);
      // The expectation is looked up and not fixed at 0, because a spoilt name may be the proper
      // name of another field.
      EXPECT_EQ(set.GetFieldIndex(odd.c_str()), other && !c.anyNameIsField0 ? other->index : 0) << '"' << odd << '"';
      EXPECT_EQ(set.GetFieldType(odd.c_str()), other ? other->type : 0) << '"' << odd << '"';
    }
  }
  for (const char* name : {"", "Unknown", "\xA4\xA2", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(set.GetFieldIndex(name), 0) << (name ? name : "(null)");
    // Type 0 is the same number as kInteger, so an unknown name looks like field 0 of integer
    // type, and a caller cannot tell the two apart from the answer.
    EXPECT_EQ(set.GetFieldType(name), 0) << (name ? name : "(null)");
  }
}

void ExpectCountsAndLimits(const SetCase& c, Subject& subject) {
  SCOPED_TRACE(c.className);
  Access a(subject);
  EXPECT_EQ(a.ItemCount(), c.itemCount);
  EXPECT_EQ(a.FieldCount(), static_cast<int>(c.fields.size()));
  // Limits belong to the field and not to the item, so even item numbers outside the set must give
  // the table's values. This is also why the check works for a set with no items.
  for (int item : {-1, 0, c.itemCount, INT_MAX, INT_MIN}) {
    for (const FieldCase& f : c.fields) {
      EXPECT_EQ(a.Min(item, f.index), f.min) << "item " << item << " field " << f.index;
      EXPECT_EQ(a.Max(item, f.index), f.max) << "item " << item << " field " << f.index;
      EXPECT_EQ(a.MaxLength(item, f.index), f.maxLength) << "item " << item << " field " << f.index;
    }
    for (int field : {-1, static_cast<int>(c.fields.size()), INT_MIN, INT_MAX}) {
      EXPECT_EQ(a.Min(item, field), 0);
      EXPECT_EQ(a.Max(item, field), 0) << "item " << item << " field " << field;
      EXPECT_EQ(a.MaxLength(item, field), 0) << "item " << item << " field " << field;
    }
  }
  // Fields without storage answer 0 and keep nothing.
  for (const FieldCase& f : c.fields) {
    if (f.type != kNone) continue;
    for (int item = 0; item < c.itemCount; ++item) {
      // All three kinds of write are tried on a field without storage, and the reads below must
      // not show a trace of them.
      a.SetInteger(item, f.index, 77);
      a.SetString(item, f.index, "abc", 3, peloxx::TextEncodingByte);
      a.SetChar(item, f.index, 0, 'x');
      EXPECT_EQ(a.GetInteger(item, f.index), 0);
      TextEncoding e = Enc(9);
      EXPECT_EQ(a.Text(item, f.index, &e), "");
      EXPECT_EQ(e, peloxx::TextEncodingByte);
      EXPECT_EQ(a.GetChar(item, f.index, 0), 0);
    }
  }
}

void ExpectCellsApart(const SetCase& c, Subject& subject) {
  SCOPED_TRACE(c.className);
  Access a(subject);
  // A fresh set: every integer 0, every text empty in encoding 0.
  for (int i = 0; i < c.itemCount; ++i) {
    for (const FieldCase& f : c.fields) {
      // This first pass is why the Subject must not have been written to before.
      EXPECT_EQ(a.GetInteger(i, f.index), 0);
      TextEncoding e = Enc(9);
      EXPECT_EQ(a.Text(i, f.index, &e), "");
      EXPECT_EQ(e, peloxx::TextEncodingByte);
    }
  }
  // A value of its own in every cell, signed and beyond the limits, then all read back.
  auto value = [](int i, int f) { return static_cast<int>(0x9E3779B9u * static_cast<unsigned int>(i * 64 + f + 1)); };
  // The item and field numbers come first so that the text still names its cell after a cut. Item
  // 1, field 2 gives "i1f2xxxxxxxx", and with a capacity of 3 "i1f" remains.
  auto text = [](int i, int f, int cap) { return ("i" + std::to_string(i) + "f" + std::to_string(f) + "xxxxxxxx").substr(0, cap); };
  for (int i = 0; i < c.itemCount; ++i) {
    for (const FieldCase& f : c.fields) {
      // The multiplier is odd, so different inputs give different products modulo 2^32. The input
      // i * 64 + f + 1 is itself distinct as long as field numbers stay below 64. Cell 0,0 gets
      // 0x9E3779B9, which is negative as an int.
      a.SetInteger(i, f.index, value(i, f.index));
      const std::string t = text(i, f.index, f.maxLength + 1);
      // Each field gets both an integer and a text, whatever its type; the pass below expects only
      // the matching one to have been kept.
      a.SetString(i, f.index, t.data(), static_cast<unsigned int>(t.size()), Enc(25));
    }
  }
  for (int i = 0; i < c.itemCount; ++i) {
    for (const FieldCase& f : c.fields) {
      EXPECT_EQ(a.GetInteger(i, f.index), f.type == kInteger ? value(i, f.index) : 0) << i << "," << f.index;
      TextEncoding e = Enc(9);
      const std::string want = f.type == kString ? text(i, f.index, f.maxLength + 1) : "";
      EXPECT_EQ(a.Text(i, f.index, &e), want) << i << "," << f.index;
      EXPECT_EQ(e, f.type == kString ? Enc(25) : peloxx::TextEncodingByte);
    }
  }
}

void ExpectTextRules(const SetCase& c, Subject& subject) {
  SCOPED_TRACE(c.className);
  Access a(subject);
  // The last item lies furthest into the set's items, and a set without items has no text to test.
  const int last = c.itemCount - 1;
  if (last < 0) return;
  for (const FieldCase& f : c.fields) {
    if (f.type != kString) continue;
    SCOPED_TRACE(f.name);
    const unsigned int cap = static_cast<unsigned int>(f.maxLength) + 1;
    // Cut at max length + 1, the whole capacity kept, no NUL added.
    std::string longer(cap + 4, 'A');
    for (size_t k = 0; k < longer.size(); ++k) longer[k] = static_cast<char>('A' + k % 26);
    a.SetString(last, f.index, longer.data(), static_cast<unsigned int>(longer.size()), peloxx::TextEncodingByte);
    TextEncoding e = Enc(9);
    // With a maximum length of 20 the capacity is 21, so 25 characters are offered and the first
    // 21 must come back, the last being 'U' at index 20.
    EXPECT_EQ(a.Text(last, f.index, &e), longer.substr(0, cap));
    EXPECT_EQ(a.GetChar(last, f.index, cap - 1), longer[cap - 1]);
    // The encoding given comes back.
    for (unsigned int enc : {25u, 3u, 0u}) {
      a.SetString(last, f.index, "ab", 2, Enc(enc));
      EXPECT_EQ(a.Text(last, f.index, &e), "ab");
      EXPECT_EQ(e, Enc(enc));
    }
    // SetChar pads the gap with NULs; GetChar widens a byte as signed.
    a.SetString(last, f.index, nullptr, 5, peloxx::TextEncodingByte);  // null data: an empty text
    EXPECT_EQ(a.Text(last, f.index, &e), "");
    a.SetChar(last, f.index, cap - 1, 0xE9);
    EXPECT_EQ(a.Text(last, f.index, &e), std::string(cap - 1, '\0') + "\xE9");
    // The byte 0xE9 is -23 as a signed char, which becomes 0xFFE9 when widened to 16 bits.
    EXPECT_EQ(a.GetChar(last, f.index, cap - 1), 0xFFE9);
    EXPECT_EQ(a.GetChar(last, f.index, 0), 0);
    // A 16-bit text keeps up to capacity units, inside the storage.
    std::vector<uint16_t> wide(cap + 3);
    for (size_t k = 0; k < wide.size(); ++k) wide[k] = static_cast<uint16_t>(0x3041 + k);
    // The length is passed in bytes while the capacity counts units. For a capacity of 21, 48
    // bytes are offered and 42 are kept.
    a.SetString(last, f.index, wide.data(), static_cast<unsigned int>(wide.size() * 2), peloxx::TextEncodingUnicode);
    const std::string got = a.Text(last, f.index, &e);
    EXPECT_EQ(e, peloxx::TextEncodingUnicode);
    // This has to stop the check on failure, because the comparison below reads got.size() bytes
    // from wide as well.
    ASSERT_EQ(got.size(), size_t(cap) * 2);
    EXPECT_EQ(std::memcmp(got.data(), wide.data(), got.size()), 0);
    EXPECT_EQ(a.GetChar(last, f.index, cap - 1), wide[cap - 1]);
    a.SetString(last, f.index, "", 0, peloxx::TextEncodingByte);
  }
}

void ExpectBadIndicesChangeNothing(const SetCase& c, Subject& subject) {
  SCOPED_TRACE(c.className);
  Access a(subject);
  // Some content to keep.
  for (int i = 0; i < c.itemCount; ++i) {
    for (const FieldCase& f : c.fields) {
      // The integers are all negative, so neither the 5 written below nor a cleared cell could be
      // mistaken for the kept content.
      a.SetInteger(i, f.index, -1 - i);
      a.SetString(i, f.index, "kept", 4, Enc(5));
    }
  }
  // The snapshot is taken after the writes, so it already contains whatever cuts a short field
  // made to "kept".
  const Snapshot before = Take(c, subject.set());
  const int fieldCount = static_cast<int>(c.fields.size());
  const std::vector<int> badItems = {-1, c.itemCount, INT_MIN, INT_MAX};
  const std::vector<int> badFields = {-1, fieldCount, INT_MIN, INT_MAX};
  std::vector<std::pair<int, int>> cells;
  for (int item : badItems)
    for (const FieldCase& f : c.fields) cells.push_back({item, f.index});
  for (int field : badFields) {
    for (int item : badItems) cells.push_back({item, field});
    // A good item with a bad field needs an item to exist, so this pair is left out for an empty
    // set.
    if (c.itemCount > 0) cells.push_back({0, field});
  }
  for (const auto& cell : cells) {
    const int item = cell.first, field = cell.second;
    SCOPED_TRACE(std::to_string(item) + "," + std::to_string(field));
    EXPECT_EQ(a.GetInteger(item, field), 0);
    a.SetInteger(item, field, 5);
    unsigned int bytes = 99;
    TextEncoding e = Enc(9);
    // The pointer itself is compared: a bad index must give the shared empty string and not an
    // address inside some cell.
    EXPECT_EQ(subject.set().GetString(item, field, &bytes, &e), pelodata::EmptyString());
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(e, peloxx::TextEncodingByte);
    // Callers may leave out both the length and the encoding, on this failure path too.
    EXPECT_EQ(subject.set().GetString(item, field, nullptr, nullptr), pelodata::EmptyString());
    a.SetString(item, field, "zz", 2, Enc(3));
    a.SetString(item, field, nullptr, 0, Enc(3));
    EXPECT_EQ(a.GetChar(item, field, 0), 0);
    a.SetChar(item, field, 0, 'z');
    EXPECT_EQ(subject.set().GetImage(item, field), nullptr);
    subject.set().SetImage(item, field, nullptr);
  }
  // Characters at or beyond the capacity.
  for (const FieldCase& f : c.fields) {
    if (f.type != kString || c.itemCount == 0) continue;
    const unsigned int cap = static_cast<unsigned int>(f.maxLength) + 1;
    // The largest index is included because adding 1 to it wraps round to 0, which would slip past
    // a bounds test written as index + 1 <= cap.
    for (unsigned int index : {cap, cap + 1, 0xFFFFFFFFu}) {
      EXPECT_EQ(a.GetChar(0, f.index, index), 0);
      a.SetChar(0, f.index, index, 'z');
    }
  }
  // Comparing the whole set, and not just the cells named above, also catches a stray write that
  // landed in a neighbouring cell.
  EXPECT_TRUE(Take(c, subject.set()) == before);
}

namespace {

// The plain model of one cell.
struct ModelCell {
  int integer = 0;
  std::string bytes;  // the text's bytes (two a unit for encoding 1)
  unsigned int encoding = 0;
};

// Only encoding 1 uses two bytes a character here; the others used in the run count as one byte
// each.
unsigned int Unit(unsigned int encoding) { return encoding == 1 ? 2 : 1; }

}  // namespace

// Applies each random operation to the set and to the model, or compares the two. The model starts
// with zeros and empty texts, so the subject must be fresh. The first mismatch ends the run, and
// the trace names the seed and step. The generator's sequence is fixed by the C++ standard, so the
// same seed repeats the same run.
void RunAgainstModel(const SetCase& c, Subject& subject, uint32_t seed, int steps) {
  SCOPED_TRACE(c.className + std::string(" seed ") + std::to_string(seed));
  Access a(subject);
  std::mt19937 random(seed);
  // Gives 0 to n - 1; n must be above 0, since it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const int fieldCount = static_cast<int>(c.fields.size());
  std::vector<ModelCell> model(size_t(c.itemCount) * size_t(fieldCount));
  auto anyItem = [&]() {
    const int edges[] = {-1, c.itemCount, INT_MIN, INT_MAX};
    // About one item in five is out of range. With no items every one is, which also keeps pick
    // from being called with 0.
    return pick(5) == 0 || c.itemCount == 0 ? edges[pick(4)] : pick(c.itemCount);
  };
  auto anyField = [&]() {
    const int edges[] = {-1, fieldCount, INT_MIN, INT_MAX};
    return pick(6) == 0 ? edges[pick(4)] : pick(fieldCount);
  };
  auto cellOf = [&](int item, int field) -> ModelCell* {
    if (item < 0 || item >= c.itemCount || field < 0 || field >= fieldCount) return nullptr;
    // Cells are stored item by item: with 3 fields, item 2, field 1 is entry 2 * 3 + 1 = 7.
    return &model[size_t(item) * size_t(fieldCount) + size_t(field)];
  };
  for (int step = 0; step < steps; ++step) {
    const int item = anyItem(), field = anyField();
    ModelCell* cell = cellOf(item, field);
    // Depends on the field only, so f can be set while cell is null. The limits in case 6 rely on
    // this, as they are answered even for a bad item.
    const FieldCase* f = field >= 0 && field < fieldCount ? &c.fields[size_t(field)] : nullptr;
    const bool isInteger = cell && f->type == kInteger;
    const bool isString = cell && f->type == kString;
    const unsigned int cap = f && f->type == kString ? static_cast<unsigned int>(f->maxLength) + 1 : 0;
    SCOPED_TRACE("step " + std::to_string(step) + " item " + std::to_string(item) + " field " + std::to_string(field));
    switch (pick(9)) {
      case 0: {
        const int v = static_cast<int>(random());
        a.SetInteger(item, field, v);
        if (isInteger) cell->integer = v;
        break;
      }
      case 1:
        ASSERT_EQ(a.GetInteger(item, field), isInteger ? cell->integer : 0);
        break;
      case 2: {
        const unsigned int encodings[] = {0, 1, 3, 25};
        const unsigned int enc = encodings[pick(4)];
        // Lengths run from 0 to (cap + 51) * 2 - 1 bytes, which overfills the field even with
        // two-byte units and includes odd lengths.
        std::string text(size_t(pick(static_cast<int>(cap + 51) * 2)), '\0');
        for (char& ch : text) ch = static_cast<char>(random());
        const bool null = pick(20) == 0;
        a.SetString(item, field, null ? nullptr : text.data(), static_cast<unsigned int>(text.size()), Enc(enc));
        if (isString) {
          // Whole units only, then the capacity: 45 bytes in encoding 1 are 22 units, cut to 21
          // for a capacity of 21, so 42 bytes stay. Null data stores an empty text but still takes
          // the new encoding.
          const size_t units = null ? 0 : std::min<size_t>(text.size() / Unit(enc), cap);
          cell->bytes = text.substr(0, units * Unit(enc));
          cell->encoding = enc;
        }
        break;
      }
      case 3: {
        TextEncoding e = Enc(9);
        const std::string got = a.Text(item, field, &e);
        ASSERT_EQ(got, isString ? cell->bytes : std::string());
        ASSERT_EQ(e, Enc(isString ? cell->encoding : 0));
        break;
      }
      case 4: {
        const unsigned int index = pick(8) == 0 ? 0xFFFFFFFFu : static_cast<unsigned int>(pick(static_cast<int>(cap + 3)));
        unsigned short want = 0;
        // An index past the text's end expects 0, even when it is still within the capacity.
        if (isString && index < cell->bytes.size() / Unit(cell->encoding)) {
          if (cell->encoding == 1)
            std::memcpy(&want, cell->bytes.data() + index * 2, 2);
          else
            want = static_cast<unsigned short>(static_cast<signed char>(cell->bytes[index]));
        }
        ASSERT_EQ(a.GetChar(item, field, index), want);
        break;
      }
      case 5: {
        const unsigned int index = pick(8) == 0 ? 0xFFFFFFFFu : static_cast<unsigned int>(pick(static_cast<int>(cap + 3)));
        const unsigned short ch = static_cast<unsigned short>(random());
        a.SetChar(item, field, index, ch);
        // Testing against the capacity first also keeps index + 1 from wrapping below. The
        // encoding stays as it was, and a one-byte text keeps only the low 8 bits of ch.
        if (isString && index < cap) {
          const unsigned int unit = Unit(cell->encoding);
          // The text grows just far enough to include the character. Writing index 4 of the
          // two-byte text "ab" makes it 5 bytes long, with zeros at 2 and 3.
          if (cell->bytes.size() < size_t(index + 1) * unit) cell->bytes.resize(size_t(index + 1) * unit, '\0');
          if (unit == 2)
            std::memcpy(&cell->bytes[size_t(index) * 2], &ch, 2);
          else
            cell->bytes[index] = static_cast<char>(ch & 0xFF);
        }
        break;
      }
      case 6:
        ASSERT_EQ(a.Min(item, field), f ? f->min : 0);
        ASSERT_EQ(a.Max(item, field), f ? f->max : 0);
        ASSERT_EQ(a.MaxLength(item, field), f ? f->maxLength : 0);
        ASSERT_EQ(a.ItemCount(), c.itemCount);
        ASSERT_EQ(a.FieldCount(), fieldCount);
        break;
      case 7: {
        // A name of the table, or one spoilt by a letter, a blank or a cut.
        const FieldCase& g = c.fields[size_t(pick(fieldCount))];
        std::string name = g.name ? g.name : "Hour";
        const int spoil = pick(4);
        // Flipping this bit changes the case of a letter; a digit or other sign turns into a
        // different character, which must not match either.
        if (spoil == 1) name[size_t(pick(static_cast<int>(name.size())))] ^= 0x20;
        if (spoil == 2) name += ' ';
        if (spoil == 3) name.pop_back();
        // Looked up after the spoiling, since the changed name may happen to be another field's.
        const FieldCase* known = Named(c, name);
        ASSERT_EQ(subject.set().GetFieldIndex(name.c_str()), known && !c.anyNameIsField0 ? known->index : 0) << name;
        ASSERT_EQ(subject.set().GetFieldType(name.c_str()), known ? known->type : 0) << name;
        break;
      }
      case 8:
        // None of these calls touches the model, so any effect they had on the content would show
        // up in a later read.
        subject.set().SetImage(item, field, nullptr);
        ASSERT_EQ(subject.set().GetImage(item, field), nullptr);
        subject.set().Open();
        subject.set().Close();
        break;
    }
  }
}

}  // namespace datatest
