// The names both CPUs know and their ids.
#include "sim/slave_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/crc.h"

namespace {

TEST(SlaveNames, TheFirmwaresNamesHaveDistinctFixedIds) {
  std::set<uint32_t> ids;
  for (const sim::SlaveName& n : sim::FirmwareNames()) {
    const uint32_t id = sim::SlaveNameId(n.name);
    // Comparing with the plain checksum also shows that no listed name needs the replacement ids
    // SlaveNameHash uses for 0 and kNoSlaveId.
    EXPECT_EQ(id, plat::Crc32(0, n.name, std::strlen(n.name))) << n.name;
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, sim::kNoSlaveId);
    // The insertion fails on a repeated id, which would leave the later name unreachable in the
    // registry.
    EXPECT_TRUE(ids.insert(id).second) << n.name;
    EXPECT_EQ(sim::SlaveNameOf(id), n.name);
  }
}

TEST(SlaveNames, UnknownNamesHaveNoIdUntilAdded) {
  struct Case {
    const char* name;
    uint32_t id;
  } cases[] = {{"Streamhub_StartVideo ", sim::kNoSlaveId},  // a near miss is not a routine
               {"streamhub_startvideo", sim::kNoSlaveId},
               {"", sim::kNoSlaveId},
               {nullptr, sim::kNoSlaveId}};
  for (const Case& c : cases) EXPECT_EQ(sim::SlaveNameId(c.name), c.id) << (c.name ? c.name : "null");
  // The registry lasts as long as the process, so no other test in this program may add this name
  // before this line runs.
  EXPECT_EQ(sim::SlaveNameId("Test_NewRoutine"), sim::kNoSlaveId);
  const uint32_t id = sim::AddSlaveName("Test_NewRoutine");
  EXPECT_EQ(id, sim::SlaveNameHash("Test_NewRoutine"));
  EXPECT_EQ(sim::SlaveNameId("Test_NewRoutine"), id);
  EXPECT_EQ(sim::AddSlaveName("Test_NewRoutine"), id);  // adding again changes nothing
  EXPECT_EQ(sim::AddSlaveName(""), sim::kNoSlaveId);
  // The limit lies between these two lines: 64 characters are refused and 63 accepted.
  EXPECT_EQ(sim::AddSlaveName(std::string(64, 'x').c_str()), sim::kNoSlaveId);
  EXPECT_NE(sim::AddSlaveName(std::string(63, 'x').c_str()), sim::kNoSlaveId);
}

TEST(SlaveNames, ANameWhoseIdIsTakenIsRefused) {
  // "plumless" and "buckeroo" have the same CRC-32.
  ASSERT_EQ(sim::SlaveNameHash("plumless"), sim::SlaveNameHash("buckeroo"));
  // Order matters: the first name added keeps the id. The second is refused, and looking it up
  // fails although the id itself is in the registry.
  EXPECT_NE(sim::AddSlaveName("plumless"), sim::kNoSlaveId);
  EXPECT_EQ(sim::AddSlaveName("buckeroo"), sim::kNoSlaveId);
  EXPECT_EQ(sim::SlaveNameId("buckeroo"), sim::kNoSlaveId);
}

}  // namespace
