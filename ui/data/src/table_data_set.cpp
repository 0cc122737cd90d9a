// The one implementation of every data set: items built from the class's field table at
// construction, and the IDataSet operations answered from that table.
#include "pelo_data/table_data_set.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "report.h"

namespace pelodata {

namespace {
const char kEmptyString[1] = {0};
}  // namespace

const char* EmptyString() { return kEmptyString; }

TableDataSet::TableDataSet(const FieldTable& table, unsigned int itemCount, peloxx::IDataSlot* slot)
    : table_(table) {
  // Item indices are ints: more items than that could never be reached.
  if (itemCount > static_cast<unsigned int>(INT_MAX)) throw std::bad_array_new_length();
  const std::size_t items = itemCount;
  if (table_.record)
    BuildRecords(items);
  else
    BuildTables(items);
  itemCount_ = static_cast<int>(itemCount);
  slot_ = slot;
  if (slot_) slot_->SetDataSet(this);
}

void TableDataSet::BuildTables(std::size_t items) {
  if (items && table_.integerCount) integers_ = new int[items * std::size_t(table_.integerCount)]();
  const std::size_t strings = items * std::size_t(table_.stringCount);
  if (!strings) return;
  try {
    strings_ = static_cast<peloxx::EncodedString*>(::operator new(strings * sizeof(peloxx::EncodedString)));
  } catch (...) {
    delete[] integers_;
    throw;
  }
  // The string's own storage is allocated without throwing and comes back with capacity 0 when it
  // could not be had: a set that silently dropped every text would be worse than none.
  // Texts are placed in row order, so building item by item, row by row fills the array in order.
  std::size_t built = 0;
  for (std::size_t item = 0; item < items; ++item) {
    for (int k = 0; k < table_.fieldCount; ++k) {
      const Field& row = table_.fields[k];
      if (row.type != FieldType::kString) continue;
      const unsigned int capacity = CapacityOf(row);
      peloxx::EncodedString* s = new (&strings_[built++]) peloxx::EncodedString(capacity, peloxx::TextEncodingByte);
      if (s->GetCapacity() != capacity) {
        DestroyStrings(built);
        delete[] integers_;
        throw std::bad_alloc();
      }
    }
  }
}

void TableDataSet::BuildRecords(std::size_t items) {
  if (!items) return;
  const RecordForm& form = *table_.record;
  if (items > SIZE_MAX / form.size) throw std::bad_array_new_length();
  records_ = static_cast<unsigned char*>(::operator new(items * form.size));
  std::size_t built = 0;
  try {
    while (built < items) {
      form.build(records_ + built * form.size);
      ++built;
      // As above: a text whose storage could not be had, or a record that disagrees with its
      // table, leaves no set.
      if (!TextsHaveTheirCapacity(static_cast<int>(built - 1))) throw std::bad_alloc();
    }
  } catch (...) {
    DestroyRecords(built);
    throw;
  }
}

bool TableDataSet::TextsHaveTheirCapacity(int item) {
  for (int k = 0; k < table_.fieldCount; ++k) {
    const Field& row = table_.fields[k];
    if (row.type == FieldType::kString && StringAt(item, row).GetCapacity() != CapacityOf(row)) return false;
  }
  return true;
}

TableDataSet::~TableDataSet() {
  if (table_.record) {
    DestroyRecords(std::size_t(itemCount_));
    return;
  }
  DestroyStrings(std::size_t(itemCount_) * std::size_t(table_.stringCount));
  delete[] integers_;
}

void TableDataSet::DestroyRecords(std::size_t built) {
  if (!records_) return;
  // The last item first; each record destroys its texts in reverse member order.
  while (built > 0) table_.record->destroy(records_ + --built * table_.record->size);
  ::operator delete(records_);
  records_ = nullptr;
}

void* TableDataSet::Record(int item) {
  if (!table_.record) return nullptr;
  if (item < 0 || item >= itemCount_) {
    ReportBadItem(table_.className, "Item", item, itemCount_);
    return nullptr;
  }
  return records_ + std::size_t(item) * table_.record->size;
}

void TableDataSet::DestroyStrings(std::size_t built) {
  if (!strings_) return;
  while (built > 0) strings_[--built].~EncodedString();
  ::operator delete(strings_);
  strings_ = nullptr;
}

int TableDataSet::GetFieldType(const char* name) {
  bool named = false;
  for (int k = 0; k < table_.fieldCount; ++k) {
    const Field& f = table_.fields[k];
    if (!f.name) continue;
    named = true;
    if (name && std::strcmp(f.name, name) == 0) return f.type == FieldType::kString ? 1 : 0;
  }
  if (named) ReportUnknownName(table_.className, "GetFieldType", name);
  return 0;
}

int TableDataSet::GetFieldIndex(const char* name) {
  if (table_.names == NameRule::kAnyNameIsField0) return 0;
  for (int k = 0; k < table_.fieldCount; ++k) {
    const Field& f = table_.fields[k];
    if (f.name && name && std::strcmp(f.name, name) == 0) return k;
  }
  ReportUnknownName(table_.className, "GetFieldIndex", name);
  return 0;
}

void TableDataSet::Open() {}
void TableDataSet::Close() {}

int TableDataSet::GetItemCount() { return itemCount_; }
int TableDataSet::GetFieldCount() { return table_.fieldCount; }

const Field* TableDataSet::Row(const char* operation, int field) {
  // Compared unsigned, so every negative field index is out of range.
  if (static_cast<unsigned int>(field) < static_cast<unsigned int>(table_.fieldCount)) return &table_.fields[field];
  ReportBadField(table_.className, operation, field, table_.fieldCount);
  return nullptr;
}

const Field* TableDataSet::Cell(const char* operation, int item, int field, FieldType type) {
  const Field* f = Row(operation, field);
  if (!f) return nullptr;
  if (item < 0 || item >= itemCount_) {
    ReportBadItem(table_.className, operation, item, itemCount_);
    return nullptr;
  }
  return f->type == type ? f : nullptr;
}

int TableDataSet::GetMinValue(int, int field) {
  const Field* f = Row("GetMinValue", field);
  return f ? f->min : 0;
}

int TableDataSet::GetMaxValue(int, int field) {
  const Field* f = Row("GetMaxValue", field);
  return f ? f->max : 0;
}

int TableDataSet::GetMaxLength(int, int field) {
  const Field* f = Row("GetMaxLength", field);
  return f ? f->maxLength : 0;
}

int TableDataSet::GetInteger(int item, int field) {
  const Field* f = Cell("GetInteger", item, field, FieldType::kInteger);
  return f ? IntegerAt(item, *f) : 0;
}

void TableDataSet::SetInteger(int item, int field, int value) {
  if (const Field* f = Cell("SetInteger", item, field, FieldType::kInteger)) IntegerAt(item, *f) = value;
}

const void* TableDataSet::GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (const Field* f = Cell("GetString", item, field, FieldType::kString)) return StringAt(item, *f).Get(bytes, encoding);
  if (bytes) *bytes = 0;
  if (encoding) *encoding = peloxx::TextEncodingByte;
  return kEmptyString;
}

void TableDataSet::SetString(int item, int field, const void* data, unsigned int bytes, peloxx::TextEncoding encoding) {
  // Null data stores an empty text, in the encoding given (EncodedString::Set copies nothing then).
  if (const Field* f = Cell("SetString", item, field, FieldType::kString)) StringAt(item, *f).Set(data, bytes, encoding);
}

unsigned short TableDataSet::GetChar(int item, int field, unsigned int index) {
  const Field* f = Cell("GetChar", item, field, FieldType::kString);
  if (!f) return 0;
  const peloxx::EncodedString& s = StringAt(item, *f);
  if (index >= s.GetCapacity()) {
    ReportBadCharacter(table_.className, "GetChar", index, s.GetCapacity());
    return 0;
  }
  return s.GetChar(index);
}

void TableDataSet::SetChar(int item, int field, unsigned int index, unsigned short ch) {
  const Field* f = Cell("SetChar", item, field, FieldType::kString);
  if (!f) return;
  peloxx::EncodedString& s = StringAt(item, *f);
  if (index >= s.GetCapacity()) {
    ReportBadCharacter(table_.className, "SetChar", index, s.GetCapacity());
    return;
  }
  s.SetChar(index, ch);
}

peloxx::IImage* TableDataSet::GetImage(int, int) { return nullptr; }
void TableDataSet::SetImage(int, int, peloxx::IImage*) {}

}  // namespace pelodata
