// Caption and superimpose PES filters over libDemux, with the second CPU played by the test: it
// hands out PES filters and rings, and announces packets through the routine libDemux installs.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "Demux.h"
#include "MessageCapture.h"
#include "si_testutil.h"
#include "tvtest/pes_filters.h"
#include "tvtest/tvtest.h"

namespace sitest {
namespace {

using tvtest::pes::kRingSize;

void Announce(uint32_t id, uint32_t pid, const Bytes& packet, uint32_t offset = 0) {
  ASSERT_TRUE(tvtest::pes::Announce(id, pid, packet.data(), packet.size(), offset));
}

Bytes Packet(size_t size, uint8_t seed) {
  Bytes p(size);
  for (size_t i = 0; i < size; i++) p[i] = static_cast<uint8_t>(seed + i * 3);
  p[0] = 0;
  p[1] = 0;
  p[2] = 1;
  p[3] = 0xBD;  // private stream 1
  return p;
}

class CaptionPes : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.Clear();
    ASSERT_EQ(Corv_Util_CPUComm_Init(0), 0);
    ASSERT_TRUE(tvtest::pes::Install());
    ASSERT_EQ(Corv_Demux_Init(0), 0);
    Corv_Si_Arib_Init();
    RegisterAll();
  }
  // The SI library, then the transport library it filters through; the rings go last.
  void TearDown() override {
    Corv_Si_Arib_Exit();
    Corv_Demux_Exit(0);
    tvtest::pes::Release();
    g_hold_pes_buffers = false;
    trace_levels[SI_TRACE_MODULE] = saved_level_;
  }

  const int saved_level_ = trace_levels[SI_TRACE_MODULE];
};

TEST_F(CaptionPes, APacketReachesTheCallbackInABufferOnTheDataThread) {
  const uint32_t pid = 0x130;
  ASSERT_EQ(Corv_Si_Arib_StartCcFilter(SI_CC_CAPTION, &pid), 0);
  Bytes p = Packet(200, 1);
  Announce(0, pid, p);
  ASSERT_TRUE(g_calls.WaitCount("pes", 1));
  Call c = g_calls.Of("pes")[0];
  EXPECT_EQ(c.args, (std::vector<int>{0x130, 0, 200}));
  EXPECT_EQ(c.bytes, p);
  EXPECT_EQ(c.thread, "DemuxGetDataThr");
  // The superimpose stream has its own filter and reports its own PID.
  const uint32_t sd_pid = 0x138;
  ASSERT_EQ(Corv_Si_Arib_StartCcFilter(SI_CC_SUPERIMPOSE, &sd_pid), 0);
  Bytes q = Packet(90, 7);
  Announce(1, sd_pid, q);
  ASSERT_TRUE(g_calls.WaitCount("pes", 2));
  EXPECT_EQ(g_calls.Of("pes")[1].args, (std::vector<int>{0x138, 0, 90}));
  EXPECT_EQ(g_calls.Of("pes")[1].bytes, q);
  // A packet that runs round the end of the ring arrives whole.
  Bytes r = Packet(5000, 11);
  Announce(0, pid, r, kRingSize - 1000);
  ASSERT_TRUE(g_calls.WaitCount("pes", 3));
  EXPECT_EQ(g_calls.Of("pes")[2].bytes, r);
}

TEST_F(CaptionPes, SixBuffersAtMostAndAPacketLargerThanABufferIsDropped) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 1;
  g_hold_pes_buffers = true;
  const uint32_t pid = 0x130;
  ASSERT_EQ(Corv_Si_Arib_StartCcFilter(SI_CC_CAPTION, &pid), 0);
  for (int i = 0; i < 7; i++) Announce(0, pid, Packet(100 + i, static_cast<uint8_t>(i)), static_cast<uint32_t>(i) * 256);
  ASSERT_TRUE(tvtest::WaitFor([&] { return log.Contains("ERROR: can not get the CC data buffer"); }));
  std::vector<Call> held = g_calls.Of("pes");
  ASSERT_EQ(held.size(), 6u);
  std::set<const void*> buffers;
  for (const Call& c : held) buffers.insert(c.pointer);
  EXPECT_EQ(buffers.size(), 6u);
  EXPECT_EQ(Corv_Si_Arib_AllocCcBuffer(), nullptr);
  // Only a buffer's own address gives it back.
  EXPECT_EQ(Corv_Si_Arib_ReleaseCcBuffer(static_cast<const uint8_t*>(held[0].pointer) + 1), 1);
  EXPECT_EQ(Corv_Si_Arib_ReleaseCcBuffer(&log), 1);
  for (const void* b : buffers) EXPECT_EQ(Corv_Si_Arib_ReleaseCcBuffer(b), 0);

  g_hold_pes_buffers = false;
  g_calls.Clear();
  Announce(0, pid, Packet(SI_CC_BUFFER_SIZE + 1, 3));
  Bytes good = Packet(300, 9);
  Announce(0, pid, good, 0x20000);
  ASSERT_TRUE(g_calls.WaitCount("pes", 1));
  EXPECT_TRUE(log.Contains("CC packet of 65537 bytes larger than a buffer, dropped"));
  ASSERT_EQ(g_calls.Count("pes"), 1u);
  EXPECT_EQ(g_calls.Of("pes")[0].bytes, good);
}

TEST_F(CaptionPes, StopsAndRefusals) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 1;
  EXPECT_EQ(Corv_Si_Arib_StopCcFilter(SI_CC_SUPERIMPOSE, 0), 0);  // not running: nothing to stop
  EXPECT_TRUE(tvtest::pes::Stopped().empty());
  EXPECT_EQ(Corv_Si_Arib_StartCcFilter(5, nullptr), 0);  // another type does nothing
  const uint32_t pid = 0x130;
  tvtest::pes::RefuseStarts(true);
  EXPECT_EQ(Corv_Si_Arib_StartCcFilter(SI_CC_CAPTION, &pid), 1);
  EXPECT_TRUE(log.Contains("Start cc filter failed"));
  tvtest::pes::RefuseStarts(false);
  ASSERT_EQ(Corv_Si_Arib_StartCcFilter(SI_CC_CAPTION, &pid), 0);
  EXPECT_EQ(Corv_Si_Arib_StopCcFilter(SI_CC_CAPTION, 0), 0);
  ASSERT_EQ(tvtest::pes::Stopped().size(), 1u);
  EXPECT_EQ(tvtest::pes::FilterOf(pid), -1);
  // A packet announced after the stop reaches nobody.
  Announce(tvtest::pes::Stopped()[0], pid, Packet(50, 1));
  EXPECT_FALSE(g_calls.WaitCount("pes", 1, 200));
}

}  // namespace
}  // namespace sitest
