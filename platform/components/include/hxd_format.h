// The settings database file of the attribute database (THXDManager of libSystem): its model,
// the writer that hosttools/mvbmake uses, and the checking reader that the database loads with.
// The layout is described in platform/components/README.md.
//
// The reader checks a whole file before anything is used: magic, version, length, CRC-32, size
// cap, every section, count and length against the bytes that hold it, and every reference
// between the parts (items of known attributes, group members, selectors, table sizes, register
// groups). It builds no copies: the catalog points into the caller's bytes, which must stay put
// while the catalog is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hxd {

constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kMaxFileSize = 16u << 20;  // files above 16 MiB are refused
constexpr uint16_t kItemChecked = 0x0001;     // the only item flag
constexpr uint32_t kGroupBit = 0x8000;        // an item id with this bit stands for a group
constexpr uint8_t kMaxWriteMode = 2;

// ------------------------------------------------------------------ the model (for writers)

struct Attribute {
  uint16_t id = 0;
  std::string name;
};
struct Item {
  uint32_t id = 0;  // attribute in the high 16 bits
  uint16_t flags = 0;
  std::string name;
};
struct Group {
  uint32_t id = 0;  // an item with kGroupBit
  std::vector<uint32_t> members;
};
struct Relation {
  uint32_t first = 0;
  uint32_t second = 0;
};
struct DefaultValue {
  uint16_t attribute = 0;
  uint32_t value = 0;
};
struct State {
  std::vector<uint32_t> selectors;  // items or groups; every one must be satisfied
  std::vector<uint32_t> values;     // further items that describe the state
  std::vector<uint8_t> data;
  std::vector<uint8_t> registers;   // a register group blob (hyxRegGroupBuild), or empty
};
struct Module {
  uint32_t id = 0;
  std::string name;
  uint8_t writeMode = 0;
  std::vector<State> states;
};
struct Field {
  uint8_t kind = 0;
  uint16_t attribute = 0;
  uint32_t tableValue = 0;
  std::string name;
};
struct Table {
  uint32_t id = 0;
  std::string name;
  std::vector<Field> fields;
  uint32_t rowCount = 0;
  std::vector<uint32_t> values;  // column by column: values[field * rowCount + row]
};
struct Database {
  std::string description;
  std::vector<Attribute> attributes;
  std::vector<Item> items;
  std::vector<Group> groups;
  std::vector<Relation> relations;
  std::vector<DefaultValue> defaults;
  std::vector<Module> modules;
  std::vector<Table> tables;
};

// Writes the file of a model. False, with the reason, for a model the reader would refuse.
bool Encode(const Database& db, std::vector<uint8_t>& out, std::string* error);

// ------------------------------------------------------------------ the catalog (for readers)

// A big-endian array of 32-bit numbers inside the file.
struct U32Array {
  const uint8_t* at = nullptr;
  uint32_t count = 0;
  uint32_t operator[](uint32_t i) const;
};

struct AttributeView {
  uint16_t id;
  const char* name;
};
struct ItemView {
  uint32_t id;
  uint16_t flags;
  const char* name;
};
struct GroupView {
  uint32_t id;
  U32Array members;
};
struct StateView {
  U32Array selectors;
  U32Array values;
  const uint8_t* data;
  uint32_t dataLength;
  const uint8_t* registers;
  uint32_t registerLength;
};
struct ModuleView {
  uint32_t id;
  const char* name;
  uint8_t writeMode;
  uint32_t firstState;  // index into Catalog::states
  uint32_t stateCount;
};
struct FieldView {
  uint8_t kind;
  uint16_t attribute;
  uint32_t tableValue;
  const char* name;
};
struct TableView {
  uint32_t id;
  const char* name;
  uint32_t firstField;  // index into Catalog::fields
  uint16_t fieldCount;
  uint32_t rowCount;
  U32Array values;      // column by column, fieldCount * rowCount numbers
};

// Everything of a checked file, in file order. Names are NUL-terminated texts inside the file.
struct Catalog {
  const char* description = "";
  std::vector<AttributeView> attributes;
  std::vector<ItemView> items;
  std::vector<GroupView> groups;
  std::vector<std::pair<uint32_t, uint32_t>> relations;
  std::vector<std::pair<uint16_t, uint32_t>> defaults;
  std::vector<ModuleView> modules;
  std::vector<StateView> states;
  std::vector<FieldView> fields;
  std::vector<TableView> tables;
};

// Checks a whole file and fills `out` with views into it. False, with the reason and an empty
// catalog, for a file that is not whole and consistent.
bool Parse(const uint8_t* file, size_t size, Catalog& out, std::string* reason);

}  // namespace hxd
