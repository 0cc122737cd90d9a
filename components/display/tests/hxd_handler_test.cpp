// The attribute-database handler as the module service makes it: loading the settings file named
// by "MvbFile" (and refusing damaged ones), capture formats, subscribers and their notices,
// module writes and values, the failure logs, and the module helper.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>

#include "display/component_common.h"
#include "mvb_text.h"
#include "platform/crc.h"
#include "services_fixture.h"
#include "tvtest/tvtest.h"

namespace displaytest {
namespace {

// Source text that Database() compiles; the tests' expected numbers come from it. The high 16 bits
// of an item id name its attribute and the low 16 the item, so 0x00020009 is item 9 of attribute
// 2, and the three groups carry item numbers with bit 0x8000 set. Row order in Capture matters,
// because two of its rows can match the same input. The states of module 0x200 hold no, one and
// two Signal values on purpose, and tables 8 and 7 exist to be unusable as capture tables.
const char kText[] = R"(
description "Handler test database"
attribute 0x0001 Channel
attribute 0x0002 Signal
attribute 0x0003 FrameRate
attribute 0x0005 Output
attribute 0x000A CaptureFormat
item 0x00010003 PC
item 0x00010004 RF
item 0x00010005 CVBS
item 0x00010014 HDMI
item 0x00018001 Analog
item 0x00020009 480i
item 0x0002000B 480p
item 0x00020014 1080i
item 0x00020040 640x480
item 0x0002800C PCTiming
item 0x00028010 HDVideo
item 0x0003000B 60Hz
item 0x00050000 MP
item 0x000A0000 YUV422
item 0x000A0002 YUV444
item 0x000A0003 RGB444
item 0x000A0004 Special
group Channel.Analog Channel.RF Channel.CVBS
group Signal.PCTiming Signal.640x480
group Signal.HDVideo Signal.1080i
default CaptureFormat CaptureFormat.YUV422

module 0x100 CRTC hold {
  state {
    select Output.MP Signal.480i
    value FrameRate.60Hz
  }
  state {
    select Output.MP
    data u32 0x11223344
  }
}
module 0x200 Values {
  state {
  }
  state {
    value Signal.480i
  }
  state {
    value Signal.480i Signal.1080i
  }
}

table 9 Capture {
  field Channel 1 Channel
  field Signal 1 Signal
  field Format 1 CaptureFormat
  row Channel.PC 0xFFFFFFFF CaptureFormat.RGB444
  row Channel.HDMI Signal.PCTiming CaptureFormat.RGB444
  row Channel.Analog Signal.480p CaptureFormat.Special
  row 0xFFFFFFFF Signal.HDVideo CaptureFormat.YUV444
  row Channel.Analog 0xFFFFFFFF CaptureFormat.YUV444
}
table 8 NoRows {
  field A 1 0
  field B 1 0
  field C 1 0
}
table 7 TwoColumns {
  field A 1 0
  field B 1 0
  row 0xFFFFFFFF 0xFFFFFFFF
}
)";

// The check is a non-fatal EXPECT because ASSERT cannot be used in a function that returns a
// value. If the text does not compile, the test is marked failed with the compiler's message and
// still goes on with whatever bytes there are.
std::vector<uint8_t> Database() {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(mvb::Compile(kText, bytes, &error)) << error;
  return bytes;
}

// The database file in the test's root, as the display client names it: a system path.
const char kPath[] = "/Misc/database.Mvb";

// Replaces the whole file. The test root is put in front here only; the handler is given kPath
// without it.
void WriteDatabase(const std::vector<uint8_t>& bytes) { tvtest::WriteFile(tvtest::Root() + kPath, bytes.data(), bytes.size()); }

class Handler : public systest::Services {
 protected:
  // The order matters: remembered unique modules are dropped before the service is set up, and the
  // file and both settings are in place before a test first asks for the handler, since activation
  // is what loads the file.
  void SetUp() override {
    TComponentCommon::ForgetUniqueModules();
    Services::SetUp();
    WriteDatabase(Database());
    service->SetStringValue("MvbFile", kPath);
    service->SetDwordValue("dwCaptureFormatTableID", 9);
  }
  // The helper is freed while the service still exists. The logger level is set through a static
  // call and would outlast the test, so the tests that raise it rely on this line to quieten the
  // logger again.
  void TearDown() override {
    THYXModuleHelper::FreeInstance();
    TComponentCommon::ForgetUniqueModules();
    HYX_LogManager::ChangeLoggerLevel("HXDHandler", HYX_LOG_FATAL);
    Services::TearDown();
  }
  // The first call in a test activates the handler and so loads the file, which lets a test change
  // the file or the logging beforehand. The trailing underscore is needed because a member named
  // like its class would be a constructor.
  TIHXDHandler* Handler_() { return Get<TIHXDHandler>("hyx.hxdhandler"); }
};

TEST_F(Handler, ActivationLoadsTheFileNamedByMvbFile) {
  // Level and capture are set before the first Handler_() call, because the lines looked for are
  // written during activation.
  HYX_LogManager::GetLogger("HXDHandler");
  HYX_LogManager::ChangeLoggerLevel("HXDHandler", HYX_LOG_INFO);
  testing::internal::CaptureStdout();
  TIHXDHandler* h = Handler_();
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_NE(nullptr, h);
  EXPECT_NE(std::string::npos, log.find("Loading Mvb File:/Misc/database.Mvb...")) << log;
  EXPECT_NE(std::string::npos, log.find("OK")) << log;
  EXPECT_STREQ("Handler test database", h->GetHXDDescription());
  EXPECT_EQ(2u, h->GetModuleStateCount(0x100));
  EXPECT_EQ(0u, h->GetModuleStateCount(0x999));
  uint32_t length = 0;
  const uint8_t* data = static_cast<const uint8_t*>(h->GetModuleData(0x100, 1, &length));
  // State 1 of module 0x100 holds one u32, 0x11223344. The first byte read back is 0x11, so data
  // is stored with the high byte first. The fatal check on the length guards the read of data[0].
  ASSERT_EQ(4u, length);
  EXPECT_EQ(0x11, data[0]);
  // State 0 exists but has no data, state 2 is one past the last, and 0x999 is no module: each
  // gives null. The length is set to 0 rather than left at the 4 from the call before, and the
  // argument can be left out.
  EXPECT_EQ(nullptr, h->GetModuleData(0x100, 0, &length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(nullptr, h->GetModuleData(0x100, 2, &length));
  EXPECT_EQ(nullptr, h->GetModuleData(0x999, 0));
  void* out = nullptr;
  EXPECT_EQ(ZU_E_FAIL, Get<TIModule>("hyx.hxdhandler")->GetSubModule("anything", IID_TIModule, &out));
}

TEST_F(Handler, ADamagedOrMissingFileFailsActivationWithAReason) {
  std::vector<uint8_t> good = Database();
  std::vector<uint8_t> badCrc = good;
  // The checksum covers the bytes from offset 16 on, so one flipped bit at offset 30 breaks it
  // while the header stays intact.
  badCrc[30] ^= 1;
  std::vector<uint8_t> pastTheEnd = good;
  // This byte lies in the checksummed part too, so the case below has to store a new CRC before it
  // writes the file.
  pastTheEnd[20] = 0x7F;  // the length of the first section runs past the end
  struct Case {
    const char* what;
    std::function<void()> prepare;
    // A piece of the log text that tells this failure from the others; a negative result alone
    // would not show which check refused the file.
    const char* reason;
  } cases[] = {
      {"no file", [] { unlink((tvtest::Root() + kPath).c_str()); }, "can not be opened"},
      {"an empty file", [] { WriteDatabase({}); }, "empty"},
      {"cut", [&] { WriteDatabase(std::vector<uint8_t>(good.begin(), good.begin() + 100)); }, "the header gives"},
      {"bad CRC", [&] { WriteDatabase(badCrc); }, "CRC-32 mismatch"},
      {"a length past the end", [&] {
         // Makes the checksum right again so that loading gets past it to the section lengths. The
         // CRC of everything after the 16 header bytes goes into bytes 12 to 15, high byte first:
         // 0x11223344 would be stored as 11 22 33 44.
         uint32_t crc = plat::Crc32(0, pastTheEnd.data() + 16, pastTheEnd.size() - 16);
         for (int i = 0; i < 4; i++) pastTheEnd[12 + i] = uint8_t(crc >> (24 - 8 * i));
         WriteDatabase(pastTheEnd);
       }, "DESC"},
      {"larger than 16 MiB", [] {
         // Seeking past the end and writing one byte makes a file of 16777218 bytes, two over 16
         // MiB, without writing out the content.
         std::ofstream f(tvtest::Root() + kPath, std::ios::binary | std::ios::trunc);
         f.seekp((16 << 20) + 1);
         f.put(0);
       }, "larger than"},
  };
  // All six cases ask the same service. Each must log its own reason, so a failed activation is
  // not remembered and the next request reads the file afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    void* p = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_LT(service->GetModule("hyx.hxdhandler", IID_TIHXDHandler, &p), 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("FATAL")) << log;
    EXPECT_NE(std::string::npos, log.find("Failed")) << log;
    EXPECT_NE(std::string::npos, log.find(c.reason)) << log;
  }
  // Without the text "MvbFile" activation fails without a log; once the file is good the next
  // request loads it.
  TIModuleService* bare = nullptr;
  // A second service is needed because the fixture's own already has "MvbFile" set.
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&bare)));
  void* p = nullptr;
  EXPECT_LT(bare->GetModule("hyx.hxdhandler", IID_TIHXDHandler, &p), 0);
  bare->Release();
  WriteDatabase(good);
  // The fixture's service has refused the file six times by now and still activates the handler
  // from the good one.
  EXPECT_NE(nullptr, Handler_());
}

TEST_F(Handler, CaptureFormatsComeFromTheFirstMatchingRowElseTheDefault) {
  TIHXDHandler* h = Handler_();
  // Traced for RF (0x10004) with 480p (0x2000B): the PC and HDMI rows do not fit, the third fits
  // because Analog contains RF, and its Special (0xA0004) wins over the YUV444 of the last row,
  // which fits as well. HDMI with 480i fits no row, as 480i is in neither Signal group, so the
  // default 0xA0000 is given.
  struct Case {
    uint32_t channel, signal, format;
  } cases[] = {
      {0x10003, 0x20009, 0xA0003},  // wildcard signal
      {0x10014, 0x20040, 0xA0003},  // signal group
      {0x10014, 0x20014, 0xA0002},  // HD group, any channel
      {0x10004, 0x2000B, 0xA0004},  // channel group, the first of two matching rows
      {0x10005, 0x20014, 0xA0002},
      {0x10004, 0x20009, 0xA0002},  // the last row
      {0x10014, 0x20009, 0xA0000},  // no row: default attribute 10
  };
  for (const Case& c : cases) {
    uint32_t format = 0;
    EXPECT_EQ(1, h->GetCaptureFormat(c.channel, c.signal, &format));
    EXPECT_EQ(c.format, format) << std::hex << c.channel << " " << c.signal;
  }
  // The table is read once: another table id later changes nothing.
  service->SetDwordValue("dwCaptureFormatTableID", 8);
  // Table 8 has no rows, so reading it now would give the default 0xA0000. The answer is still
  // 0xA0003, from table 9.
  uint32_t format = 0;
  EXPECT_EQ(1, h->GetCaptureFormat(0x10003, 0x20009, &format));
  EXPECT_EQ(0xA0003u, format);
  // A null result pointer is refused with 0, even though a row matches.
  EXPECT_EQ(0, h->GetCaptureFormat(0x10003, 0x20009, nullptr));
}

// An unusable table is no error to the caller: the answer is still 1, with the default format. The
// input is PC with 480i, which table 9 would turn into 0xA0003, so 0xA0000 can only mean that no
// row was used.
TEST_F(Handler, CaptureFormatsWithoutAUsableTableAreTheDefault) {
  struct Case {
    const char* what;
    int table;  // -1: no table id named
  } cases[] = {{"no table id", -1}, {"no such table", 3}, {"a table without rows", 8}, {"two columns", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIModuleService* own = nullptr;
    // Each case gets its own service and thus a handler that has not read a table yet; one that
    // had would keep its first table. The new service shares no settings with the fixture's, so
    // the file is named again.
    ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&own)));
    own->SetStringValue("MvbFile", kPath);
    if (c.table >= 0) own->SetDwordValue("dwCaptureFormatTableID", uint32_t(c.table));
    TIHXDHandler* h = nullptr;
    ASSERT_EQ(ZU_OK, own->GetModule("hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&h)));
    uint32_t format = 0;
    EXPECT_EQ(1, h->GetCaptureFormat(0x10003, 0x20009, &format));
    EXPECT_EQ(0xA0000u, format);
    own->Release();
  }
}

TEST_F(Handler, TenSubscribersHearTheWritesInSlotOrder) {
  TIHXDHandler* h = Handler_();
  TIEvent* events = Get<TIEvent>("hyx.hxdhandler");
  ASSERT_NE(nullptr, events);
  EXPECT_EQ(10u, events->GetMaxSinkCount());
  std::vector<std::string> journal;
  std::vector<systest::WriteJournal*> subs;
  // One more than the ten slots, to have a subscriber for the full case and for the slot freed
  // later. Each writes its number into the shared journal, which shows the order of the calls.
  for (int i = 0; i < 11; i++) subs.push_back(systest::WriteJournal::Make(&journal, std::to_string(i)));
  for (int i = 0; i < 10; i++) {
    uint16_t cookie = 99;
    ASSERT_EQ(ZU_OK, events->Advise(static_cast<TIHXDManagerEvent*>(subs[i]), &cookie));
    // The cookie is the slot index, which is why Unadvise below can be called with plain numbers.
    EXPECT_EQ(i, cookie);
  }
  uint16_t cookie = 99;
  EXPECT_EQ(ZU_E_OUTOFMEMORY, events->Advise(static_cast<TIHXDManagerEvent*>(subs[10]), &cookie));
  EXPECT_EQ(ZU_OK, events->Unadvise(3));
  EXPECT_EQ(ZU_OK, events->Unadvise(3));  // an empty slot is fine
  EXPECT_EQ(ZU_E_FAIL, events->Unadvise(10));
  // The lowest free slot is 3, so subscriber 10 takes it and is later notified fourth, not last.
  EXPECT_EQ(ZU_OK, events->Advise(static_cast<TIHXDManagerEvent*>(subs[10]), &cookie));
  EXPECT_EQ(3, cookie);
  // A subscriber without the notice interface takes no slot.
  EXPECT_EQ(ZU_OK, events->Unadvise(5));
  // Slot 5 has just been emptied, so this refusal is due to the missing interface and not to a
  // full list; the answer differs from the out-of-memory one above.
  EXPECT_EQ(ZU_E_FAIL, events->Advise(Get<TIModule>("hyx.messagemanager"), &cookie));
  EXPECT_EQ(ZU_E_FAIL, events->Advise(nullptr, &cookie));

  // A write: every subscriber in slot order, before and after.
  ASSERT_EQ(1, h->WriteModule(0x200, 1));
  std::vector<std::string> expected;
  // Subscriber 10 stands in slot 3 and slot 5 is empty. Module 0x200 appears as 512 in the
  // journal, and all the "before" notices come ahead of the first "after".
  const int order[] = {0, 1, 2, 10, 4, 6, 7, 8, 9};
  for (int i : order) expected.push_back(std::to_string(i) + " before 512");
  for (int i : order) expected.push_back(std::to_string(i) + " after 512 1");
  EXPECT_EQ(expected, journal);

  // A negative subscriber stops the pass; the database takes its answer and does not write.
  journal.clear();
  // This is what subscriber 2 answers to the "before" notice. Slots 0 to 2 are asked, the later
  // ones are not, and no "after" follows. State and write count must stay as the earlier write
  // left them.
  subs[2]->before = ZU_E_NOTIMPL;
  TIHXDModule* m = h->GetModule(0x200);
  const uint32_t writes = m->GetWriteCount();
  EXPECT_EQ(0, h->WriteModule(0x200, 2));
  EXPECT_EQ((std::vector<std::string>{"0 before 512", "1 before 512", "2 before 512"}), journal);
  EXPECT_EQ(writes, m->GetWriteCount());
  EXPECT_EQ(1u, m->GetCurrentState());
  for (systest::WriteJournal* s : subs) s->Release();  // the handler still holds those advised
}

TEST_F(Handler, AnExplicitWriteWritesAHeldModuleAndRestoresItsMode) {
  TIHXDHandler* h = Handler_();
  TIHXDModule* crtc = h->GetModule(0x100);
  ASSERT_NE(nullptr, crtc);
  ZunoAutoPtr<TIHXDFilter> filter(h->CreateFilter());
  // Output.MP and Signal.480i are exactly what state 0 of module 0x100 selects; state 1 asks for
  // the output alone.
  filter->Add(0x50000);
  filter->Add(0x20009);
  EXPECT_EQ(1, h->WriteModules(filter.Get()));
  EXPECT_EQ(0u, crtc->GetWriteCount());  // held: WriteModules leaves it out
  // Naming the module writes it in spite of the hold. The hold must be back afterwards, also when
  // the write fails, as with state 5 of a module that has two.
  EXPECT_EQ(1, h->WriteModule(0x100, 1));
  EXPECT_EQ(1u, crtc->GetCurrentState());
  EXPECT_EQ(uint32_t(HXD_WRITE_HOLD), crtc->GetWriteMode());
  EXPECT_EQ(0, h->WriteModule(0x100, 5));
  EXPECT_EQ(uint32_t(HXD_WRITE_HOLD), crtc->GetWriteMode());
  EXPECT_EQ(0, h->WriteModule(0x999, 0));

  // By filter: the state it selects; the filter logged at FINE.
  HYX_LogManager::GetLogger("HXDHandler");
  HYX_LogManager::ChangeLoggerLevel("HXDHandler", HYX_LOG_FINE);
  testing::internal::CaptureStdout();
  // Both states fit this filter and the first one is taken. The explicit write above left the
  // module in state 1, so finding 0 afterwards shows that this call wrote it.
  EXPECT_EQ(1, h->WriteModuleFilter(0x100, filter.Get()));
  EXPECT_EQ(0, h->WriteModuleFilter(0x999, filter.Get()));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, crtc->GetCurrentState());
  EXPECT_NE(std::string::npos, log.find("/*********** HXDHandler::DumpFilter ****************/")) << log;
  EXPECT_NE(std::string::npos, log.find("Output       ==> MP")) << log;
  EXPECT_NE(std::string::npos, log.find("Signal       ==> 480i")) << log;
  EXPECT_NE(std::string::npos, log.find("Can not find module 0x00000999.")) << log;
  filter->Clear();
  EXPECT_EQ(0, h->WriteModuleFilter(0x100, filter.Get()));  // both states want the output
}

// An answer of 0 stands for several things alike: no value, more than one, an unknown module or an
// unknown state. A caller cannot tell them apart.
TEST_F(Handler, TheValueOfAStateAttributeIsOnlyASingleOne) {
  TIHXDHandler* h = Handler_();
  struct Case {
    uint32_t module, state, attribute, value;
  } cases[] = {
      {0x200, 0, 2, 0},          // no value
      {0x200, 1, 2, 0x20009},    // one
      {0x200, 2, 2, 0},          // two
      {0x200, 1, 0x30002, 0x20009},  // only the low 16 bits name the attribute
      {0x100, 0, 3, 0x3000B},
      {0x100, 0, 2, 0x20009},    // a selector counts too
      {0x999, 0, 2, 0},          // unknown module
      {0x200, 7, 2, 0},          // no such state
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value, h->GetStateAttrVal(c.module, c.state, c.attribute)) << std::hex << c.module << " " << c.state << " " << c.attribute;
}

TEST_F(Handler, LookupsForwardAndLogTheirMisses) {
  TIHXDHandler* h = Handler_();
  uint32_t value = 0;
  EXPECT_EQ(1, h->GetDefaultAttr(10, &value));
  EXPECT_EQ(0xA0000u, value);
  // Attribute 0x1000 is not in the text, so it has no default until SetDefaultAttr adds one; the
  // setter does not require the attribute to be declared.
  EXPECT_EQ(0, h->GetDefaultAttr(0x1000, &value));
  EXPECT_EQ(1, h->SetDefaultAttr(0x1000, 0x10000011));
  EXPECT_EQ(1, h->GetDefaultAttr(0x1000, &value));
  EXPECT_STREQ("Signal", h->GetAttrName(2));
  EXPECT_STREQ("HDVideo", h->GetAttrItemName(0x28010));
  uint16_t attribute = 0;
  EXPECT_EQ(ZU_OK, h->GetAttrID("CaptureFormat", &attribute));
  EXPECT_EQ(0x000A, attribute);
  // The group 0x2800C holds 640x480 and not 1080i, hence 1 and then 0.
  EXPECT_EQ(1, h->CheckAttrGroupContains(2, 0x2800C, 0x20040));
  EXPECT_EQ(0, h->CheckAttrGroupContains(2, 0x2800C, 0x20014));
  EXPECT_EQ(ZU_OK, h->GetMvbValue(9, 0x90002, &value));
  const uint32_t* values = nullptr;
  uint32_t count = 0;
  // Columns count from 0: column 2 is Format, with one value for each of the five rows in file
  // order, so the first is the RGB444 of the PC row.
  EXPECT_EQ(ZU_OK, h->GetMvbValues(9, 2, &values, &count));
  EXPECT_EQ(5u, count);
  EXPECT_EQ(0xA0003u, values[0]);

  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_FAIL, h->GetMvbValue(0x42, 0x420001, &value));
  EXPECT_EQ(ZU_E_FAIL, h->GetMvbValues(0x42, 0x420001, &values, &count));
  EXPECT_EQ(nullptr, h->GetModuleByName("Nothing"));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("GetMvbValue failed TableID:0x0042, FieldID:0x00420001")) << log;
  EXPECT_NE(std::string::npos, log.find("Can not find module by name:Nothing")) << log;
  EXPECT_EQ(h->GetModule(0x200), h->GetModuleByName("Values"));

  // Module instances: the instance itself with a reference, or what it answers.
  void* out = nullptr;
  // Success hands out a reference that the caller must release, whichever interface was asked for.
  // The two failing requests below give nothing to release.
  ASSERT_EQ(1, h->GetModuleInstance(0x200, IID_TIHXDInstance, &out));
  EXPECT_EQ(0x200u, static_cast<TIHXDInstance*>(out)->GetModuleID());
  static_cast<TIHXDInstance*>(out)->Release();
  EXPECT_EQ(1, h->GetModuleInstance(0x200, IID_TIUnknown, &out));
  static_cast<TIUnknown*>(out)->Release();
  EXPECT_EQ(0, h->GetModuleInstance(0x200, IID_TIModule, &out));
  EXPECT_EQ(0, h->GetModuleInstance(0x999, IID_TIHXDInstance, &out));
}

TEST_F(Handler, TheModuleHelperWritesAndReadsThroughTheHandler) {
  // Both functions are fetched before a helper exists and are kept for the whole test. The same
  // pointers fail, work and fail again as the helper comes and goes, so they look it up at each
  // call.
  THXDModuleFunc write = THYXModuleHelper::GetWriteModuleFunc();
  THXDModuleFunc read = THYXModuleHelper::GetReadModuleFunc();
  EXPECT_EQ(0, write(0x200, 1));  // no helper yet
  ASSERT_NE(nullptr, THYXModuleHelper::GetInstance(service));
  // Once the helper exists the service argument is not needed, and null gives back the same
  // instance.
  EXPECT_EQ(THYXModuleHelper::s_pModuleHelper, THYXModuleHelper::GetInstance(nullptr));
  EXPECT_EQ(1, write(0x200, 2));
  // The handler sees the state written through the helper, so both work on the same database.
  EXPECT_EQ(2u, Handler_()->GetModule(0x200)->GetCurrentState());
  EXPECT_EQ(0, write(0x999, 0));
  EXPECT_EQ(0, read(0x999, 0));
  EXPECT_EQ(1, read(0x200, 0));  // a state without registers reads nothing, and that is fine
  // Freeing clears the static pointer, which makes the kept functions answer 0 again. TearDown
  // frees once more, so a second call has to be harmless.
  THYXModuleHelper::FreeInstance();
  EXPECT_EQ(nullptr, THYXModuleHelper::s_pModuleHelper);
  EXPECT_EQ(0, write(0x200, 1));
  EXPECT_EQ(0, read(0x200, 0));
}

}  // namespace
}  // namespace displaytest
