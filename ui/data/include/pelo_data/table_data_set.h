// The data sets: the tables of items (rows) by fields (columns) behind the UI's named data slots,
// which the screens reach by slot name and field name. Every class D<Name> (one header each in this
// folder) is a field table over the one implementation here, TableDataSet.
//
// How to use one:
//  - Construct it with an item count and the slot it belongs to: `new DEPGHour(24, slot)`. The
//    constructor builds every item (integers 0, texts empty), then hands the set to the slot
//    (IDataSlot::SetDataSet), whose reference is the only one: the slot's end, or another set on
//    the same slot, destroys it. With a null slot the count stays 0 and the caller owns it.
//    When a text's storage cannot be had the constructor throws std::bad_alloc, after destroying
//    what it built and before it touched the slot: the slot keeps the set it had.
//  - Items are stored in one of two forms that behave alike. A class of a plain table keeps each
//    item's integers and texts in two shared arrays; a class that declares its item record, the
//    nested D<Name>::DataItem (one member per stored field, in field order, named after the field),
//    keeps an array of those records, built by the record's constructor item by item and destroyed
//    last item first. The application class reaches a record by Item(item).
//  - Every IDataSet operation is a public virtual, so an application class derived from D<Name>
//    replaces any of them and calls the set's own by name (`DEPGHour::GetInteger(item, field)`).
//    A class that also listens for UI events (IEventListener) overrides Hold and Release once,
//    forwarding to the set's, so both faces share one count.
//  - Field indices are a contract with the UI description and the application classes: each class
//    header lists them. Names are compared exactly (case, length); an unknown name resolves to field
//    0 of type integer. A few classes (one field only) take any name as field 0.
//  - Texts are EncodedStrings of the field's maximum length + 1 characters, encoding 0 at first: a
//    longer text is cut at that capacity, with no NUL added; the encoding given with a text comes
//    back with it. A 16-bit text (encoding 1) keeps up to capacity 16-bit units (the storage has
//    two bytes a unit). GetString answers the storage in place: the pointer lives as long as the set.
//  - Limits (GetMinValue, GetMaxValue, GetMaxLength) advise the controls and look at the field
//    alone; SetInteger stores any value.
//  - A bad item, field or character index, or an unknown name, keeps the quiet answer the controls
//    rely on (0, null, the shared empty string: 0 bytes, encoding 0; setters change nothing) and is
//    reported in one line through peloDebugMessage: class, operation, the index or name, never a
//    field's contents. Repeats are rate-limited: of the 16 reports seen last, one prints on its 1st,
//    2nd, 4th, 8th, ... occurrence, with the count.
//  - Nothing allocates after construction. No lock: callers serialise (the engine's data slot takes
//    its mutex around the string and character operations).
#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <type_traits>

#include "pelo/data.h"
#include "pelo/object.h"

namespace pelodata {

enum class FieldType : unsigned char {
  kInteger,  // a signed 32-bit value, 0 at first
  kString,   // an EncodedString of maxLength + 1 characters
  kNone,     // a field index without storage: answers 0, stores nothing
};

// One row of a class's field table, with the columns the UI description and the controls rely on.
// `name` is null for a field that no name selects.
struct Field {
  int index;
  const char* name;
  FieldType type;
  int min;
  int max;
  int maxLength;
};

enum class NameRule : unsigned char {
  kCompare,          // GetFieldIndex compares the names in index order
  kAnyNameIsField0,  // GetFieldIndex answers 0 for every name (a class of one field)
};

// The item record of a class that declares one: its size, and how one is built and destroyed in
// place (its constructor, which may throw, and its destructor).
struct RecordForm {
  std::size_t size;
  void (*build)(void* at);
  void (*destroy)(void* at);
};

// A class's table as the implementation reads it; built by PELO_DATA_TABLE or, for a class with an
// item record, PELO_DATA_RECORD_TABLE.
struct FieldTable {
  const char* className;
  NameRule names;
  const Field* fields;
  const unsigned char* storage;  // plain table: per field, its place among the item's integers or texts
  int fieldCount;
  int integerCount;
  int stringCount;
  const std::size_t* offsets;  // record table: per stored field, its member's byte offset in the record
  const RecordForm* record;    // null for a plain table
};

// ---------------------------------------------------------------------------------------------
// Compile-time checks and the storage places of a table (used by the classes' sources).

template <std::size_t N>
constexpr bool RowsAreWellFormed(const Field (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    const Field& f = rows[i];
    if (f.index != static_cast<int>(i)) return false;  // indices are the row order
    if (f.min != 0 && f.type != FieldType::kInteger) return false;
    if (f.type == FieldType::kString && (f.max != 0 || f.maxLength <= 0)) return false;
    if (f.type == FieldType::kInteger && f.maxLength != 0) return false;
    if (f.type == FieldType::kNone && (f.name || f.max || f.maxLength)) return false;
  }
  return N > 0 && N < 256;
}

template <std::size_t N>
constexpr int CountOf(const Field (&rows)[N], FieldType type) {
  int n = 0;
  for (std::size_t i = 0; i < N; ++i) n += rows[i].type == type ? 1 : 0;
  return n;
}

template <std::size_t N>
constexpr std::array<unsigned char, N> StoragePlaces(const Field (&rows)[N]) {
  std::array<unsigned char, N> places{};
  int integers = 0, strings = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].type == FieldType::kInteger) places[i] = static_cast<unsigned char>(integers++);
    if (rows[i].type == FieldType::kString) places[i] = static_cast<unsigned char>(strings++);
  }
  return places;
}

// ---------------------------------------------------------------------------------------------
// Item records: the members of D<Name>::DataItem, listed in member order with PELO_DATA_MEMBER,
// are checked at compile time against the stored rows of the class's table (same order, same kind,
// no overlap) and give each field its member's offset.

// What a record member may be: an integer field's int or a string field's EncodedString.
template <class T>
struct MemberKind;  // anything else does not compile
template <>
struct MemberKind<int> {
  static constexpr FieldType value = FieldType::kInteger;
};
template <>
struct MemberKind<peloxx::EncodedString> {
  static constexpr FieldType value = FieldType::kString;
};

struct Member {
  std::size_t offset;
  std::size_t size;
  FieldType type;
};

template <std::size_t N, std::size_t M>
constexpr bool MembersMatchRows(const Field (&rows)[N], const Member (&members)[M], std::size_t recordSize) {
  std::size_t m = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].type == FieldType::kNone) continue;
    if (m == M || members[m].type != rows[i].type) return false;
    if (m > 0 && members[m - 1].offset + members[m - 1].size > members[m].offset) return false;
    ++m;
  }
  return m == M && M > 0 && members[M - 1].offset + members[M - 1].size <= recordSize;
}

template <std::size_t N, std::size_t M>
constexpr std::array<std::size_t, N> MemberOffsets(const Field (&rows)[N], const Member (&members)[M]) {
  std::array<std::size_t, N> offsets{};
  std::size_t m = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].type != FieldType::kNone && m < M) offsets[i] = members[m++].offset;
  }
  return offsets;
}

template <class Record>
void BuildRecord(void* at) {
  ::new (at) Record();
}

template <class Record>
void DestroyRecord(void* at) {
  static_cast<Record*>(at)->~Record();
}

// The capacity of a string field's text: its maximum length + 1 characters, encoding 0.
constexpr unsigned int CapacityOf(const Field& row) { return static_cast<unsigned int>(row.maxLength) + 1; }

// The shared empty text: one NUL byte, answered with 0 bytes and encoding 0.
const char* EmptyString();

// Forgets the reports seen so far, so the next of each prints again (tests; a reloaded UI).
void ForgetReports();

// ---------------------------------------------------------------------------------------------

class TableDataSet : public peloxx::UserObject<peloxx::IDataSet> {
 public:
  int GetFieldType(const char* name) override;
  int GetFieldIndex(const char* name) override;
  void Open() override;
  void Close() override;
  int GetItemCount() override;
  int GetFieldCount() override;
  int GetMinValue(int item, int field) override;
  int GetMaxValue(int item, int field) override;
  int GetMaxLength(int item, int field) override;
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;
  void SetString(int item, int field, const void* data, unsigned int bytes, peloxx::TextEncoding encoding) override;
  unsigned short GetChar(int item, int field, unsigned int index) override;
  void SetChar(int item, int field, unsigned int index, unsigned short ch) override;
  peloxx::IImage* GetImage(int item, int field) override;
  void SetImage(int item, int field, peloxx::IImage* image) override;

 protected:
  TableDataSet(const FieldTable& table, unsigned int itemCount, peloxx::IDataSlot* slot);
  ~TableDataSet() override;

  // The item record of a valid item of a class that declares one; null otherwise (a bad item is
  // reported). The class's Item(item) gives it its type.
  void* Record(int item);

  // The slot given at construction (no reference held), or null.
  peloxx::IDataSlot* GetSlot() const { return slot_; }

 private:
  // The row of a valid field whose storage is of `type`, for a valid item; null (reporting a bad
  // index) otherwise.
  const Field* Cell(const char* operation, int item, int field, FieldType type);
  const Field* Row(const char* operation, int field);
  unsigned char* MemberAt(int item, const Field& f) {
    return records_ + std::size_t(item) * table_.record->size + table_.offsets[f.index];
  }
  int& IntegerAt(int item, const Field& f) {
    if (table_.record) return *std::launder(reinterpret_cast<int*>(MemberAt(item, f)));
    return integers_[item * table_.integerCount + table_.storage[f.index]];
  }
  peloxx::EncodedString& StringAt(int item, const Field& f) {
    if (table_.record) return *std::launder(reinterpret_cast<peloxx::EncodedString*>(MemberAt(item, f)));
    return strings_[item * table_.stringCount + table_.storage[f.index]];
  }
  void BuildTables(std::size_t items);
  void BuildRecords(std::size_t items);
  bool TextsHaveTheirCapacity(int item);
  void DestroyStrings(std::size_t built);
  void DestroyRecords(std::size_t built);

  const FieldTable& table_;
  int* integers_ = nullptr;
  peloxx::EncodedString* strings_ = nullptr;
  unsigned char* records_ = nullptr;  // the item records, when the class declares one
  int itemCount_ = 0;
  peloxx::IDataSlot* slot_ = nullptr;
};

}  // namespace pelodata

// Builds the FieldTable `kTable` of class `Class` from its rows `kRows`, checked at compile time.
#define PELO_DATA_TABLE(Class, rule, kRows)                                                         \
  static_assert(::pelodata::RowsAreWellFormed(kRows), #Class ": field rows out of order or malformed"); \
  constexpr auto kRows##Storage = ::pelodata::StoragePlaces(kRows);                                 \
  const ::pelodata::FieldTable kTable = {#Class,                                                    \
                                         (rule),                                                    \
                                         kRows,                                                     \
                                         kRows##Storage.data(),                                     \
                                         static_cast<int>(sizeof(kRows) / sizeof(kRows[0])),        \
                                         ::pelodata::CountOf(kRows, ::pelodata::FieldType::kInteger), \
                                         ::pelodata::CountOf(kRows, ::pelodata::FieldType::kString), \
                                         nullptr,                                                   \
                                         nullptr}

// A record member's entry for PELO_DATA_RECORD_TABLE: PELO_DATA_MEMBER(DBanner::DataItem, LCN).
#define PELO_DATA_MEMBER(Record, member)                                        \
  ::pelodata::Member {                                                          \
    offsetof(Record, member), sizeof(Record::member),                           \
        ::pelodata::MemberKind<decltype(Record::member)>::value                 \
  }

// Builds the FieldTable `kTable` of class `Class`, whose items are Class::DataItem records, from
// its rows `kRows` and the record's members `kMembers` (in member order), checked at compile time.
#define PELO_DATA_RECORD_TABLE(Class, rule, kRows, kMembers)                                        \
  static_assert(::pelodata::RowsAreWellFormed(kRows), #Class ": field rows out of order or malformed"); \
  static_assert(std::is_standard_layout<Class::DataItem>::value, #Class "::DataItem: not a plain record"); \
  static_assert(alignof(Class::DataItem) <= alignof(std::max_align_t), #Class "::DataItem: over-aligned"); \
  static_assert(::pelodata::MembersMatchRows(kRows, kMembers, sizeof(Class::DataItem)),            \
                #Class "::DataItem: members not one per stored field in field order");            \
  constexpr auto kRows##Offsets = ::pelodata::MemberOffsets(kRows, kMembers);                       \
  const ::pelodata::RecordForm kRecord = {sizeof(Class::DataItem), &::pelodata::BuildRecord<Class::DataItem>, \
                                          &::pelodata::DestroyRecord<Class::DataItem>};             \
  const ::pelodata::FieldTable kTable = {#Class,                                                    \
                                         (rule),                                                    \
                                         kRows,                                                     \
                                         nullptr,                                                   \
                                         static_cast<int>(sizeof(kRows) / sizeof(kRows[0])),        \
                                         ::pelodata::CountOf(kRows, ::pelodata::FieldType::kInteger), \
                                         ::pelodata::CountOf(kRows, ::pelodata::FieldType::kString), \
                                         kRows##Offsets.data(),                                     \
                                         &kRecord}
