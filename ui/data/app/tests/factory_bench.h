// What the factory menu tests share: a root object that hands out the test's data slots and
// records the commands sent to it, and the factory data sets on their slots as the start-up makes
// them, with the sound and setup data sets they reach (stored values only).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DAppBoardInfo.h"
#include "DAppFacHotKey.h"
#include "DAppFactory.h"
#include "DAppFactoryValueCurve.h"
#include "DAppFactoryWB.h"
#include "app_fake.h"
#include "app_globals.h"
#include "data_set_harness.h"
#include "pelo/object.h"
#include "pelo_data/DAudio.h"
#include "pelo_data/DSetup.h"
#include "pelo_testing/stand_ins.h"

namespace factorytest {

// The root object: the slots of the benches by name, and every command in order.
class RootStandIn : public peloxx::PELOObject<pelotest::OsdStandIn, RootStandIn> {
 public:
  peloxx::IDataSlot* GetDataSlot(const char* name) override {
    auto it = slots.find(name);
    return it == slots.end() ? nullptr : it->second;
  }
  int Command(unsigned int id) override {
    commands.push_back(id);
    return 0;
  }

  std::map<std::string, peloxx::IDataSlot*> slots;
  std::vector<unsigned int> commands;
};

// A neighbouring data set (stored values only) that notes, for each write, how many application
// calls had been made before it: to place its writes among the recorded calls.
template <class Set>
class Noting : public Set {
 public:
  explicit Noting(peloxx::IDataSlot* slot) : Set(1, slot) {}
  void SetInteger(int item, int field, int value) override {
    writes.push_back({field, value, appfake::Calls().size()});
    Set::SetInteger(item, field, value);
  }
  struct Write {
    int field, value;
    size_t callsBefore;
    bool operator==(const Write& o) const { return field == o.field && value == o.value && callsBefore == o.callsBefore; }
  };
  std::vector<Write> writes;
};
template <class Set>
std::ostream& operator<<(std::ostream& os, const typename Noting<Set>::Write& w) {
  return os << "field " << w.field << " := " << w.value << " after " << w.callsBefore << " calls";
}

// The slot updates a bench's control saw since the last call (and forgets them).
inline size_t TakeUpdates(datatest::SlotBench& bench) {
  const size_t n = bench.control().calls.size();
  bench.control().calls.clear();
  return n;
}

class FactoryBench : public ::testing::Test {
 protected:
  void SetUp() override {
    appfake::Reset();
    root_ = new RootStandIn;
    _OSD = root_;
    for (auto* bench : {&audioBench_, &setupBench_, &factoryBench_, &hotKeyBench_, &whiteBalanceBench_, &curveBench_,
                        &boardBench_}) {
      root_->slots[bench->slot().GetName()] = &bench->slot();
    }
    audio_ = new Noting<DAudio>(&audioBench_.slot());
    setup_ = new Noting<DSetup>(&setupBench_.slot());
  }
  void TearDown() override {
    pMPFacHotKey = nullptr;
    data_Wizard = nullptr;
    pFacWB = nullptr;
    _OSD = nullptr;
    appfake::Reset();
  }

  // The factory data sets, made in the start-up's order (the hot keys among the guide's sets, the
  // factory menu, white balance and value curves after the description's start-up).
  void MakeFactorySets() {
    pMPFacHotKey = new DAppFacHotKey(&hotKeyBench_.slot());
    data_Wizard = new DAppFactory(&factoryBench_.slot());
    pFacWB = new DAppFactoryWB(&whiteBalanceBench_.slot());
    curves_ = new DAppFactoryValueCurve(&curveBench_.slot());
    for (auto* bench : {&factoryBench_, &hotKeyBench_, &whiteBalanceBench_, &curveBench_}) {
      bench->Bind();
      TakeUpdates(*bench);
    }
  }

  peloxx::IDataSlot& AudioSlot() { return audioBench_.slot(); }
  peloxx::IDataSlot& SetupSlot() { return setupBench_.slot(); }

  RootStandIn* root_ = nullptr;
  datatest::SlotBench audioBench_{"DataAudio"};
  datatest::SlotBench setupBench_{"DataSetup"};
  datatest::SlotBench factoryBench_{"DataFactory"};
  datatest::SlotBench hotKeyBench_{"DataFacHotKey"};
  datatest::SlotBench whiteBalanceBench_{"DataFactoryWB"};
  datatest::SlotBench curveBench_{"DataFactoryValueCurve"};
  datatest::SlotBench boardBench_{"DataBoardInfo"};
  DAppFactoryValueCurve* curves_ = nullptr;
  Noting<DAudio>* audio_ = nullptr;  // held by their slots
  Noting<DSetup>* setup_ = nullptr;
};

// A text answered by a data set as bytes, with its encoding.
struct Text {
  std::string bytes;
  int encoding;
  bool operator==(const Text& other) const { return bytes == other.bytes && encoding == other.encoding; }
};
inline std::ostream& operator<<(std::ostream& os, const Text& t) {
  os << '"';
  for (unsigned char c : t.bytes) {
    if (c >= 0x20 && c < 0x7f) {
      os << c;
    } else {
      static const char* kHex = "0123456789abcdef";
      os << "\\x" << kHex[c >> 4] << kHex[c & 15];
    }
  }
  return os << "\" encoding " << t.encoding;
}
inline Text TextOf(peloxx::IDataSet& set, int item, int field) {
  unsigned int bytes = 12345;
  peloxx::TextEncoding encoding = static_cast<peloxx::TextEncoding>(99);
  const void* data = set.GetString(item, field, &bytes, &encoding);
  return Text{std::string(static_cast<const char*>(data), bytes), static_cast<int>(encoding)};
}

}  // namespace factorytest
