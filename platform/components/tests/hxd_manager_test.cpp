// The attribute database of libSystem over settings files compiled from text: the round trip of
// text, file and load; files refused whole; selection by filter; writes with their notices and
// register groups; the values of a state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "hxd_format.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_os.h"
#include "mvb_text.h"
#include "platform/crc.h"
#include "services_fixture.h"
#include "sim/regbus.h"

namespace systest {
namespace {

const char kText[] = R"(
description "Test database"
attribute 0x0001 Channel
attribute 0x0002 Signal
attribute 0x0003 FrameRate
attribute 0x0005 Output
item 0x00010003 PC
item 0x00010004 RF
item 0x00010005 CVBS
item 0x00010014 HDMI
item 0x00018001 Analog
item 0x00020001 NoSignal
item 0x00020009 480i checked
item 0x00020014 1080i
item 0x00020015 1080p
item 0x0002800A Interlaced
item 0x00030007 50Hz
item 0x0003000B 60Hz
item 0x00050000 MP
group Channel.Analog Channel.RF Channel.CVBS
group Signal.Interlaced Signal.480i Signal.1080i
relation Channel.HDMI Signal.1080p
default 0x000A 0x000A0000
default Signal Signal.NoSignal

module 0x10 Scaler {
  state {
    select Channel.Analog Signal.Interlaced
    data "analog interlaced"
    register byte 0x1401E040 0x11
  }
  state {
    select Channel.HDMI Signal.1080p
    value FrameRate.60Hz
    data u16 0x1234 u8 7
    register word 0x1401E042 0xBEEF
    register byte 0x1401E044 0x05 mask 0x0F
  }
  state {
    register byte 0x1401E040 0x22
  }
}
module 0x20 Held hold {
  state {
    select Output.MP
    register byte 0x1401E046 0x01
  }
}
module 0x30 ModeList {
  state {
    value Signal.480i FrameRate.60Hz
  }
  state {
    value Signal.1080i Signal.1080p
  }
}
table 9 Capture {
  field Channel 1 Channel
  field Signal 1 Signal
  field Format 2 0x000A 0x77
  row Channel.PC 0xFFFFFFFF 0x000A0003
  row 0xFFFFFFFF Signal.Interlaced 0x000A0002
}
table 6 Empty {
}
)";

std::vector<uint8_t> Compile(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(mvb::Compile(text, bytes, &error)) << error;
  return bytes;
}

// Puts the payload's CRC right after a change.
void Reseal(std::vector<uint8_t>& file) {
  const uint32_t crc = plat::Crc32(0, file.data() + hxd::kHeaderSize, file.size() - hxd::kHeaderSize);
  for (int i = 0; i < 4; i++) file[12 + i] = uint8_t(crc >> (24 - 8 * i));
}

// The offset of a byte pattern in the file (the first one from `from`).
size_t Find(const std::vector<uint8_t>& file, const std::vector<uint8_t>& pattern, size_t from = 0) {
  auto it = std::search(file.begin() + long(from), file.end(), pattern.begin(), pattern.end());
  EXPECT_NE(file.end(), it);
  return size_t(it - file.begin());
}

class Database : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_THXDManager, IID_TIHXDManager, reinterpret_cast<void**>(&db)));
    ASSERT_EQ(ZU_OK, db->QueryInterface(IID_TIHXDDictionary, reinterpret_cast<void**>(&dict)));
    file = Compile(kText);
  }
  void TearDown() override {
    if (dict) dict->Release();
    if (db) db->Release();
    Services::TearDown();
  }
  void Load() { ASSERT_EQ(ZU_OK, db->LoadBuffer(file.data(), uint32_t(file.size()))) << db->GetLoadError(); }
  TIHXDFilter* Filter(std::initializer_list<uint32_t> items) {
    TIHXDFilter* f = db->CreateFilter();
    for (uint32_t item : items) f->Add(item);
    return f;
  }
  TIHXDManager* db = nullptr;
  TIHXDDictionary* dict = nullptr;
  std::vector<uint8_t> file;
};

TEST_F(Database, TheLoadedFileAnswersWhatItsTextSays) {
  // Through a memory stream, as the handler hands it over.
  TIMemoryStream* stream = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TMemoryStream, IID_TIMemoryStream, reinterpret_cast<void**>(&stream)));
  ASSERT_EQ(ZU_OK, stream->Set_Size(uint32_t(file.size())));
  memcpy(stream->GetBuffer(), file.data(), file.size());
  ASSERT_EQ(ZU_OK, db->Load(stream));
  stream->Release();
  EXPECT_STREQ("", db->GetLoadError());
  EXPECT_STREQ("Test database", db->GetDescription());

  // Dictionary.
  EXPECT_EQ(4u, dict->GetAttrCount());
  EXPECT_STREQ("Signal", dict->GetAttrName(2));
  EXPECT_STREQ("", dict->GetAttrName(7));
  uint16_t attribute = 0;
  EXPECT_EQ(ZU_OK, dict->GetAttrID("FrameRate", &attribute));
  EXPECT_EQ(3, attribute);
  EXPECT_LT(dict->GetAttrID("framerate", &attribute), 0);
  uint32_t item = 0;
  EXPECT_EQ(ZU_OK, dict->GetAttrItemID("Signal", "1080p", &item));
  EXPECT_EQ(0x20015u, item);
  EXPECT_LT(dict->GetAttrItemID("Channel", "1080p", &item), 0);
  EXPECT_STREQ("Interlaced", dict->GetAttrItemName(0x2800A));
  EXPECT_EQ(5u, dict->GetAttrItemCount(2));
  EXPECT_EQ(0x20001u, dict->GetAttrItemAt(2, 0));
  EXPECT_EQ(0x2800Au, dict->GetAttrItemAt(2, 4));
  EXPECT_EQ(0u, dict->GetAttrItemAt(2, 5));
  struct Contains {
    uint16_t attribute;
    uint32_t group, item;
    uint8_t answer;
  } contains[] = {{2, 0x2800A, 0x20009, 1}, {2, 0x2800A, 0x20014, 1}, {2, 0x2800A, 0x20015, 0},
                  {1, 0x2800A, 0x20009, 0}, {1, 0x18001, 0x10005, 1}, {1, 0x18001, 0x10014, 0}};
  for (const Contains& c : contains)
    EXPECT_EQ(c.answer, dict->CheckAttrGroupContains(c.attribute, c.group, c.item)) << std::hex << c.group << " " << c.item;
  EXPECT_EQ(1, dict->CheckRelationShip(1, 0x10014, 2, 0x20015));
  EXPECT_EQ(0, dict->CheckRelationShip(2, 0x20015, 1, 0x10014));
  EXPECT_EQ(1, dict->IsCheckedAttrItem(2, 0x20009));
  EXPECT_EQ(0, dict->IsCheckedAttrItem(2, 0x20014));

  // Defaults.
  uint32_t value = 0;
  EXPECT_EQ(ZU_OK, db->GetDefaultAttr(10, &value));
  EXPECT_EQ(0xA0000u, value);
  EXPECT_EQ(ZU_OK, db->GetDefaultAttr(2, &value));
  EXPECT_EQ(0x20001u, value);
  EXPECT_LT(db->GetDefaultAttr(0x1000, &value), 0);
  EXPECT_EQ(ZU_OK, db->SetDefaultAttr(0x1000, 0x10000011));
  EXPECT_EQ(ZU_OK, db->GetDefaultAttr(0x1000, &value));
  EXPECT_EQ(0x10000011u, value);

  // Modules and their data.
  ASSERT_EQ(3u, db->GetModuleCount());
  EXPECT_EQ(db->GetModule(0x20), db->GetModuleByName("Held"));
  EXPECT_EQ(db->GetModuleAt(2), db->GetModule(0x30));
  EXPECT_EQ(nullptr, db->GetModule(0x40));
  EXPECT_EQ(nullptr, db->GetModuleByName("held"));
  uint32_t count = 0;
  EXPECT_EQ(ZU_OK, db->GetModuleStateCount(0x10, &count));
  EXPECT_EQ(3u, count);
  EXPECT_LT(db->GetModuleStateCount(0x40, &count), 0);
  const void* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(ZU_OK, db->GetModuleData(1, 0x10, &data, &length));
  ASSERT_EQ(3u, length);
  EXPECT_EQ(0, memcmp(data, "\x12\x34\x07", 3));
  ASSERT_EQ(ZU_OK, db->GetModuleData(0, 0x10, &data, &length));
  EXPECT_EQ(std::string("analog interlaced"), std::string(static_cast<const char*>(data), length));
  EXPECT_EQ(ZU_OK, db->GetModuleData(2, 0x10, &data, &length));
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(0u, length);
  EXPECT_LT(db->GetModuleData(3, 0x10, &data, &length), 0);
  EXPECT_EQ(HXD_WRITE_HOLD, db->GetModule(0x20)->GetWriteMode());

  // Settings tables.
  EXPECT_EQ(2u, dict->GetMvbTableCount());
  TIMvbTable* table = dict->GetMvbTable(9);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(nullptr, dict->GetMvbTable(5));
  EXPECT_STREQ("Capture", table->GetName());
  ASSERT_EQ(3u, table->GetFieldCount());
  EXPECT_EQ(2u, table->GetField(2)->GetKind());
  EXPECT_EQ(0x000A, table->GetField(2)->GetAttributeId());
  EXPECT_STREQ("Signal", table->GetField(1)->GetName());
  EXPECT_EQ(nullptr, table->GetField(3));
  ASSERT_EQ(2u, table->GetRowCount());
  EXPECT_EQ(0x10003u, table->GetRow(0)->GetValue(0));
  EXPECT_EQ(0xA0002u, table->GetRow(1)->GetValue(0x90002));  // by field id
  EXPECT_EQ(0u, table->GetRow(1)->GetValue(0x80002));        // another table's field id
  EXPECT_EQ(nullptr, table->GetRow(2));
  EXPECT_EQ(ZU_OK, table->GetValue(0x90002, &value));
  EXPECT_EQ(0x77u, value);
  EXPECT_LT(table->GetValue(3, &value), 0);
  const uint32_t* column = nullptr;
  ASSERT_EQ(ZU_OK, table->GetValues(1, &column, &count));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(0xFFFFFFFFu, column[0]);
  EXPECT_EQ(0x2800Au, column[1]);
  EXPECT_EQ(0u, dict->GetMvbTable(6)->GetRowCount());

  // A part counts on the database: held, it keeps the database alive.
  TIHXDModule* module = db->GetModule(0x10);
  module->AddRef();
  dict->Release();
  dict = nullptr;
  db->Release();
  db = nullptr;
  EXPECT_EQ(3u, module->GetStateCount());
  module->Release();
}

TEST_F(Database, DamagedFilesAreRefusedWholeAndLeaveTheDatabaseEmpty) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;  // part of the reason given
  };
  std::vector<Case> cases;
  auto damaged = [&](const char* what, const char* reason, auto change) {
    std::vector<uint8_t> bytes = file;
    change(bytes);
    cases.push_back({what, bytes, reason});
  };
  damaged("bad magic", "bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; });
  damaged("version 2", "version 2", [](std::vector<uint8_t>& b) { b[5] = 2; });
  damaged("a flipped payload byte", "CRC", [](std::vector<uint8_t>& b) { b[40] ^= 0x10; });
  damaged("a byte more than the header says", "the header gives", [](std::vector<uint8_t>& b) { b.push_back(0); });
  // The attribute count past the end, with a CRC that fits.
  damaged("a count past the end", "do not fit", [&](std::vector<uint8_t>& b) {
    const size_t at = Find(b, {'A', 'T', 'T', 'R'}) + 8;
    b[at] = 0x7F;
    Reseal(b);
  });
  // A selector that names no item (0x00018001 made 0x00018002), with a CRC that fits.
  damaged("a selector of no item", "is not a defined item", [&](std::vector<uint8_t>& b) {
    const size_t selector = Find(b, {0, 1, 0x80, 1}, Find(b, {'M', 'O', 'D', 'L'}));
    b[selector + 3] = 2;
    Reseal(b);
  });
  // A register group that ends inside its entry.
  damaged("a damaged register group", "register group", [&](std::vector<uint8_t>& b) {
    const size_t at = Find(b, {0x47, 0, 0, 0, 1, 1, 0, 0x14, 0x01, 0xE0, 0x40});
    b[at + 4] = 2;  // two entries announced, one there
    Reseal(b);
  });
  // Rows in the table without fields: no byte holds them, so no count of them may pass.
  for (uint32_t rows : {1u, 1u << 26, 0xFFFFFFFFu})
    damaged("rows without fields", "rows in a table without fields", [&](std::vector<uint8_t>& b) {
      const size_t at = Find(b, {'E', 'm', 'p', 't', 'y', 0}) + 6 + 2;  // name, field count
      for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(rows >> (24 - 8 * i));
      Reseal(b);
    });
  cases.push_back({"more than 16 MiB", std::vector<uint8_t>((16u << 20) + 1), "limit"});
  for (size_t cut = 0; cut < file.size(); cut++)
    cases.push_back({"cut", std::vector<uint8_t>(file.begin(), file.begin() + long(cut)), ""});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    EXPECT_LT(db->LoadBuffer(c.bytes.data(), uint32_t(c.bytes.size())), 0);
    EXPECT_NE(std::string::npos, std::string(db->GetLoadError()).find(c.reason)) << db->GetLoadError();
    EXPECT_STRNE("", db->GetLoadError());
    EXPECT_EQ(0u, db->GetModuleCount());
    EXPECT_EQ(0u, dict->GetAttrCount());
    EXPECT_STREQ("", db->GetDescription());
  }
  // The same object then takes a good file, and only one.
  Load();
  EXPECT_EQ(3u, db->GetModuleCount());
  EXPECT_LT(db->LoadBuffer(file.data(), uint32_t(file.size())), 0);
  EXPECT_STREQ("a database is loaded already", db->GetLoadError());
  EXPECT_EQ(3u, db->GetModuleCount());
}

TEST_F(Database, FiltersSelectTheFirstStateTheySatisfy) {
  Load();
  TIHXDFilter* f = db->CreateFilter();
  ASSERT_NE(nullptr, f);
  // One item per attribute: a second item of an attribute takes the first one's place.
  f->Add(0x10004);
  f->Add(0x20015);
  f->Add(0x20009);
  f->AddCondition(5, 0x50000);
  uint32_t count = 0, item = 0;
  uint16_t attribute = 0;
  EXPECT_EQ(ZU_OK, f->GetCount(&count));
  EXPECT_EQ(3u, count);
  EXPECT_EQ(ZU_OK, f->GetAt(1, &attribute, &item));
  EXPECT_EQ(2, attribute);
  EXPECT_EQ(0x20009u, item);
  EXPECT_LT(f->GetAt(3, &attribute, &item), 0);
  EXPECT_EQ(ZU_OK, f->RemoveAttr(5));
  EXPECT_EQ(ZU_FALSE, f->RemoveAttr(5));
  EXPECT_LT(f->GetItem(5, &item), 0);
  f->Release();

  TIHXDModule* scaler = db->GetModule(0x10);
  struct Case {
    std::vector<uint32_t> items;
    uint32_t state;
  } cases[] = {
      {{0x10004, 0x20009}, 0},  // both selectors through their groups
      {{0x10005, 0x20014}, 0},
      {{0x10014, 0x20015}, 1},  // both plain
      {{0x10014, 0x20014}, 2},  // state 1 wants 1080p: the state without selectors
      {{0x10004, 0x20015}, 2},  // 1080p is not interlaced
      {{0x20009}, 2},           // no channel in the filter: no state that needs one
      {{}, 2},
  };
  for (const Case& c : cases) {
    TIHXDFilter* filter = db->CreateFilter();
    for (uint32_t i : c.items) filter->Add(i);
    TIHXDState* state = scaler->SelectByFilter(filter);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(c.state, state->GetStateIndex()) << c.items.size();
    EXPECT_EQ(0x10u, state->GetModuleID());
    EXPECT_EQ(ZU_OK, state->Matches(filter));
    filter->Release();
  }
  EXPECT_EQ(2u, scaler->SelectByFilter(nullptr)->GetStateIndex());
  TIHXDFilter* empty = db->CreateFilter();
  EXPECT_EQ(nullptr, db->GetModule(0x20)->SelectByFilter(empty));
  EXPECT_EQ(ZU_E_FAIL, db->GetModule(0x20)->WriteFilter(empty));
  empty->Release();
}

class DatabaseOnTheBoard : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    ASSERT_EQ(1, hyxConnInit());
    Load();
    ASSERT_EQ(ZU_OK, db->QueryInterface(IID_TIEvent, reinterpret_cast<void**>(&events)));
    for (int i = 0; i < 2; i++) {
      sinks[i] = WriteJournal::Make(&journal, i ? "second" : "first");
      ASSERT_EQ(ZU_OK, events->Advise(static_cast<TIHXDManagerEvent*>(sinks[i]), &cookies[i]));
    }
  }
  void TearDown() override {
    for (int i = 0; i < 2; i++)
      if (sinks[i]) sinks[i]->Release();
    if (events) events->Release();
    hyxConnTerm();
    Database::TearDown();
  }
  WriteJournal& sink(int i) { return *sinks[i]; }
  uint32_t Reg(uint32_t address, unsigned width) { return sim::ReadPhys(address, width); }

  TIEvent* events = nullptr;
  WriteJournal* sinks[2] = {};
  uint16_t cookies[2] = {};
  std::vector<std::string> journal;
};

TEST_F(DatabaseOnTheBoard, WriteModulesWritesTheModulesTheFilterNamesWithNotices) {
  EXPECT_EQ(0, cookies[0]);
  EXPECT_EQ(1, cookies[1]);
  sim::WritePhys(0x1401E044, 1, 0xA0);
  TIHXDFilter* f = Filter({0x10014, 0x20015, 0x50000});
  EXPECT_EQ(ZU_OK, db->WriteModules(f));
  // Scaler state 1 only: Held is held, ModeList has no selectors.
  const std::vector<std::string> expected = {"first before 16", "second before 16", "first after 16 1", "second after 16 1"};
  EXPECT_EQ(expected, journal);
  EXPECT_EQ(0xBEEFu, Reg(0x1401E042, 2));
  EXPECT_EQ(0xA5u, Reg(0x1401E044, 1));  // masked: the high bits kept
  EXPECT_EQ(1u, db->GetModule(0x10)->GetCurrentState());
  EXPECT_EQ(1u, db->GetModule(0x10)->GetInstance()->GetCurrentState());
  EXPECT_EQ(1u, db->GetModule(0x10)->GetWriteCount());
  EXPECT_EQ(0xFFFFFFFFu, db->GetModule(0x20)->GetCurrentState());
  f->Release();

  // A filter that names no attribute a module selects by writes nothing.
  journal.clear();
  f = Filter({0x3000B});
  EXPECT_EQ(ZU_OK, db->WriteModules(f));
  EXPECT_TRUE(journal.empty());
  f->Release();

  // A held module is written when it is named.
  EXPECT_EQ(ZU_OK, db->GetModule(0x20)->WriteState(0, nullptr));
  EXPECT_EQ(0x01u, Reg(0x1401E046, 1));
  EXPECT_EQ(ZU_E_INVALIDARG, db->GetModule(0x20)->WriteState(1, nullptr));
  EXPECT_EQ(ZU_E_INVALIDARG, db->GetModule(0x20)->SetWriteMode(3));
}

TEST_F(DatabaseOnTheBoard, ANegativeSubscriberStopsTheNoticesAndTheWrite) {
  TIHXDModule* scaler = db->GetModule(0x10);
  sink(0).before = ZU_E_NOTIMPL;
  sim::WritePhys(0x1401E040, 1, 0);
  EXPECT_EQ(ZU_E_NOTIMPL, scaler->WriteState(0, nullptr));
  EXPECT_EQ(std::vector<std::string>{"first before 16"}, journal);
  EXPECT_EQ(0u, Reg(0x1401E040, 1));
  EXPECT_EQ(0xFFFFFFFFu, scaler->GetCurrentState());

  // A subscriber that clears `proceed` lets the write be skipped; the others still hear of it.
  journal.clear();
  sink(0).before = ZU_OK;
  sink(0).clear = true;
  EXPECT_EQ(ZU_FALSE, scaler->WriteState(0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"first before 16", "second before 16"}), journal);
  EXPECT_EQ(0u, Reg(0x1401E040, 1));

  // Unadvised, a subscriber hears nothing more.
  journal.clear();
  sink(0).clear = false;
  EXPECT_EQ(ZU_OK, events->Unadvise(cookies[0]));
  EXPECT_EQ(ZU_OK, scaler->WriteState(0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"second before 16", "second after 16 1"}), journal);
  EXPECT_EQ(0x11u, Reg(0x1401E040, 1));
  EXPECT_EQ(ZU_E_FAIL, events->Unadvise(16));
}

TEST_F(DatabaseOnTheBoard, ReadStateTakesTheChipRegistersIntoTheState) {
  TIHXDModule* scaler = db->GetModule(0x10);
  ASSERT_EQ(ZU_OK, scaler->WriteState(1, nullptr));
  sim::WritePhys(0x1401E042, 2, 0x1357);
  sim::WritePhys(0x1401E044, 1, 0xF3);
  EXPECT_EQ(ZU_OK, scaler->ReadState(1, nullptr));
  sim::WritePhys(0x1401E042, 2, 0);
  sim::WritePhys(0x1401E044, 1, 0xF0);
  ASSERT_EQ(ZU_OK, scaler->WriteState(1, nullptr));
  EXPECT_EQ(0x1357u, Reg(0x1401E042, 2));
  EXPECT_EQ(0xF3u, Reg(0x1401E044, 1));  // the masked bits read, the others kept
  EXPECT_EQ(ZU_FALSE, db->GetModule(0x30)->ReadState(0, nullptr));  // no registers
  EXPECT_EQ(ZU_E_INVALIDARG, scaler->ReadState(3, nullptr));
}

// A module named HSCB is also the hue and saturation block: the four bytes of a request go, in
// order, to the four registers of its state 0 as a write of that state; any other number of
// registers is refused and writes nothing. Another module's instance is no such block.
TEST_F(Database, TheHSCBModulesInstanceWritesTheFourBytesToItsStateRegisters) {
  const std::string head = "description \"Hue and saturation\"\nmodule 0x40 HSCB hold {\n  state {\n";
  const std::string tail =
      "  }\n}\nmodule 0x41 Plain {\n  state {\n    register byte 0x1401E04C 0x00\n  }\n}\n";
  const std::string four =
      "    register byte 0x1401E048 0x00\n    register byte 0x1401E049 0x80\n"
      "    register byte 0x1401E04A 0x00 mask 0x0F\n    register byte 0x1401E04B 0x00\n";
  struct Case {
    std::string registers;
    ZuResult result;
    uint32_t written;  // 0x1401E048..4B, first register in the low byte
  } cases[] = {
      {four, ZU_OK, 0x78A61234u},  // the masked register keeps its high bits
      {"    register byte 0x1401E048 0x00\n    register byte 0x1401E049 0x80\n", ZU_E_FAIL, 0xA5A5A5A5u},
      {four + "    register byte 0x1401E04D 0x00\n", ZU_E_FAIL, 0xA5A5A5A5u},
  };
  ASSERT_EQ(1, hyxConnInit());
  struct Connection {
    ~Connection() { hyxConnTerm(); }
  } connection;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registers);
    TIHXDManager* fresh = nullptr;  // a database loads one file
    ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_THXDManager, IID_TIHXDManager, reinterpret_cast<void**>(&fresh)));
    db->Release();
    db = fresh;
    file = Compile(head + c.registers + tail);
    Load();
    sim::WritePhys(0x1401E048, 4, 0xA5A5A5A5u);
    TIHXDModule* module = db->GetModule(0x40);
    ASSERT_NE(nullptr, module);
    THSCBModule* block = nullptr;
    ASSERT_EQ(ZU_OK, module->GetInstance()->QueryInterface(IID_THSCBModule, reinterpret_cast<void**>(&block)));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(c.result, block->SetHueSaturation(0x34, 0x12, 0x56, 0x78));
    block->Release();
    EXPECT_EQ(c.written, sim::ReadPhys(0x1401E048, 4));
    EXPECT_EQ(c.result == ZU_OK ? 0u : 0xFFFFFFFFu, module->GetCurrentState());

    void* other = &other;
    EXPECT_EQ(ZU_E_NOINTERFACE, db->GetModule(0x41)->GetInstance()->QueryInterface(IID_THSCBModule, &other));
    EXPECT_EQ(nullptr, other);
  }
}

// The road of a parameter lookup: the state a filter selects, its index, and the instance's
// 32-bit value of that state (the data block's first four bytes, most significant first).
TEST_F(Database, TheInstanceGivesTheFirstFourDataBytesOfAStateAsOneValue) {
  Load();
  TIHXDModule* scaler = db->GetModule(0x10);
  TIHXDInstance* instance = scaler->GetInstance();
  TIHXDFilter* f = Filter({0x10014, 0x20015});
  TIHXDState* state = scaler->SelectByFilter(f);
  f->Release();
  ASSERT_NE(nullptr, state);
  ASSERT_EQ(1u, state->GetStateIndex());
  struct Case {
    uint32_t state;
    ZuResult result;
    uint32_t value;  // the preset where it fails
  } cases[] = {
      {0, ZU_OK, 0x616E616Cu},       // "anal" of "analog interlaced"
      {1, ZU_E_FAIL, 0xA5A5A5A5u},   // three bytes only
      {2, ZU_E_FAIL, 0xA5A5A5A5u},   // no data
      {3, ZU_E_INVALIDARG, 0xA5A5A5A5u},
  };
  for (const Case& c : cases) {
    uint32_t value = 0xA5A5A5A5u;
    EXPECT_EQ(c.result, instance->GetStateData(c.state, &value)) << c.state;
    EXPECT_EQ(c.value, value) << c.state;
  }
  EXPECT_EQ(ZU_E_POINTER, instance->GetStateData(0, nullptr));
}

TEST_F(Database, TheValuesOfAStateByAttribute) {
  Load();
  struct Case {
    uint32_t module, state;
    uint16_t attribute;
    std::vector<std::pair<uint32_t, uint8_t>> values;  // item, selector
  } cases[] = {
      {0x10, 1, 2, {{0x20015, 1}}},
      {0x10, 1, 3, {{0x3000B, 0}}},
      {0x10, 0, 1, {{0x18001, 1}}},
      {0x30, 1, 2, {{0x20014, 0}, {0x20015, 0}}},
      {0x30, 0, 5, {}},
  };
  for (const Case& c : cases) {
    TIVector* vector = nullptr;
    ASSERT_EQ(ZU_OK, db->GetModule(c.module)->GetStateAttrValues(c.state, c.attribute, &vector));
    uint32_t count = 0;
    vector->GetCount(&count);
    ASSERT_EQ(c.values.size(), count);
    for (uint32_t i = 0; i < count; i++) {
      TIUnknown* element = nullptr;
      ASSERT_EQ(ZU_OK, vector->GetAt(i, &element));
      TIHXDAttrValue* value = nullptr;
      ASSERT_EQ(ZU_OK, element->QueryInterface(IID_TIHXDAttrValue, reinterpret_cast<void**>(&value)));
      EXPECT_EQ(c.values[i].first, value->GetValue());
      EXPECT_EQ(c.values[i].second, value->IsSelector());
      EXPECT_EQ(c.attribute, value->GetAttrID());
      value->Release();
    }
    vector->Release();
  }
  TIVector* vector = nullptr;
  EXPECT_EQ(ZU_E_INVALIDARG, db->GetModule(0x30)->GetStateAttrValues(2, 2, &vector));
  EXPECT_EQ(nullptr, vector);
}

}  // namespace
}  // namespace systest
