// What the tests of the time, scan, mail, message-box, media and settings data sets share: the
// fake's reset around each test, a slot with a recording control to see the slot's updates, and a
// root object that records the commands it is sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fake.h"
#include "app_globals.h"
#include "data_set_harness.h"
#include "pelo/data.h"
#include "pelo_testing/stand_ins.h"

namespace menutest {

// The application's text of a data set's GetString through its slot: bytes and encoding.
struct Text {
  std::string bytes;
  int encoding = -1;
  bool null = true;
};

inline Text TextOf(peloxx::IDataSlot& slot, int field, int item = 0) {
  Text t;
  unsigned int bytes = 0;
  peloxx::TextEncoding encoding = peloxx::TextEncodingByte;
  const void* data = slot.GetString(item, field, &bytes, &encoding);
  t.null = data == nullptr;
  if (data) t.bytes.assign(static_cast<const char*>(data), bytes);
  t.encoding = static_cast<int>(encoding);
  return t;
}

// A root object that records the commands it is sent.
class RecordingOsd : public peloxx::PELOObject<pelotest::OsdStandIn, RecordingOsd> {
 public:
  int Command(unsigned int id) override {
    commands.push_back(id);
    return 0;
  }
  std::vector<unsigned int> commands;
};

// Each test starts and ends with a fresh fake and no root object.
class AppTest : public testing::Test {
 protected:
  void SetUp() override { appfake::Reset(); }
  void TearDown() override {
    _OSD = nullptr;
    appfake::Reset();
  }
  // The number of updates the slot announced to its bound control.
  static size_t Updates(datatest::SlotBench& bench) { return bench.control().calls.size(); }
};

}  // namespace menutest
