// Recording on the board: the recording library over the second CPU's firmware model, which takes
// the selected PIDs of the played transport stream into its dump ring and tells the writer of each
// piece. The files are compared with the stream's packets of those PIDs, picked out here by a
// plain filter over the 188-byte packets.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <zlib.h>

#include "Utility.h"
#include "av_board.h"
#include "pvr.h"

namespace {

constexpr uint16_t kCarouselPid = 0x76A;  // every packet of the fixture
constexpr uint16_t kOtherPid = 0x100;     // the packets woven in here
constexpr size_t kBatch = 200;            // packets the source plays between looks at the dump
constexpr int kWaitMs = 30000;

// The fixture with a PES packet of kOtherPid after every seventh packet.
std::vector<uint8_t> WovenStream(const std::vector<uint8_t>& fixture) {
  std::vector<uint8_t> out;
  uint8_t cc = 0;
  for (size_t i = 0; i + 188 <= fixture.size(); i += 188) {
    out.insert(out.end(), fixture.begin() + i, fixture.begin() + i + 188);
    if (i / 188 % 7 == 6) {
      std::vector<uint8_t> p = avtest::PesStartPacket(kOtherPid, cc++);
      p[100] = static_cast<uint8_t>(i);  // packets that differ from one another
      out.insert(out.end(), p.begin(), p.end());
    }
  }
  return out;
}

// The packets of `stream` whose PID is in `pids` (all of them when it is empty), in order.
std::vector<uint8_t> PacketsOf(const std::vector<uint8_t>& stream, const std::vector<uint16_t>& pids) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 188 <= stream.size(); i += 188) {
    const uint8_t* p = &stream[i];
    if (p[0] != 0x47) continue;
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    bool wanted = pids.empty();
    for (uint16_t w : pids) wanted = wanted || w == pid;
    if (wanted) out.insert(out.end(), p, p + 188);
  }
  return out;
}

// Bytes written since recording started (files completed x file size + position in the file).
uint64_t Recorded() {
  const uint32_t file_size = __atomic_load_n(&g_PVRInfo[9], __ATOMIC_ACQUIRE);
  if (file_size == 0) return 0;
  uint64_t done = 0;
  for (const PvrSavedFile& f : g_PvrSavedFiles) done += __atomic_load_n(&f.completions, __ATOMIC_ACQUIRE);
  return done * file_size + __atomic_load_n(&g_PVRInfo[12], __ATOMIC_ACQUIRE) % file_size;
}

class PvrModelTest : public avtest::AvBoard {
 protected:
  void SetUp() override {
    Bring(true);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Corv_PVR_Init(), 0);
    pvr_up_ = true;
  }
  void TearDown() override {
    if (pvr_up_) Corv_PVR_Exit();
    pvr_up_ = false;
    RemoveFiles();
    std::memset(g_PVRInfo, 0, sizeof g_PVRInfo);
    std::memset(g_PvrSavedFiles, 0, sizeof g_PvrSavedFiles);
    Down();
  }

  void RemoveFiles() {
    for (int i = 0; i < PVR_MAX_FILES; i++) unlink(FilePath(i).c_str());
  }

  std::string FilePath(int number) {
    char file[64];
    std::snprintf(file, sizeof file, "%s_%04d.ts", kName, number);
    return std::string(Corv_PVR_RecordFolder()) + "/" + file;
  }

  // Plays `batch` packets; false at the end of the stream.
  bool PlayBatch() { return source().Step(kBatch) > 0; }

  // The rate check on `pid`, with the stream played while its dump runs.
  void MeasureRate(uint16_t pid, uint32_t* rate) {
    std::atomic<bool> fed{true};
    std::thread feeder([&] {
      if (!av().WaitDumpRunning(kWaitMs)) return;
      while (av().Dump().running) {
        if (!PlayBatch()) source().Rewind();
        if (!av().WaitDumpTold(kWaitMs)) fed = false;
      }
    });
    const int rc = Corv_PVR_CheckBitRate(pid, rate, 0);
    feeder.join();
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(fed.load());
    source().Rewind();
  }

  // Plays the whole stream while recording, the writer keeping up with every batch.
  void PlayRecording() {
    while (PlayBatch()) {
      ASSERT_TRUE(av().WaitDumpTold(kWaitMs));
      ASSERT_TRUE(tvtest::WaitFor([&] { return Recorded() >= av().Dump().told; }, kWaitMs))
          << "recorded " << Recorded() << " of " << av().Dump().told;
    }
  }

  // A recording under kName of `pids` (empty: the whole stream) in 188-byte packets.
  static Corv_PVR_RecordRequest Request(const std::vector<uint16_t>& pids) {
    Corv_PVR_RecordRequest request{};
    request.pidCount = static_cast<uint32_t>(pids.size());
    for (size_t i = 0; i < pids.size(); i++) request.pids[i] = pids[i];
    std::strncpy(request.name, kName, sizeof request.name - 1);
    request.maxSize = 0xFFFFFFFFu;
    return request;
  }
  void StartRecording(const std::vector<uint16_t>& pids) {
    const Corv_PVR_RecordRequest request = Request(pids);
    Corv_PVR_RecordOptions options{};
    options.packet188 = 1;
    options.noticeSize = 0xC000;
    ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  }

  // The files in order, up to `size` bytes.
  std::vector<uint8_t> Files(uint64_t size) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < g_PVRInfo[10] && out.size() < size; i++) {
      std::vector<uint8_t> f = tvtest::ReadFile(FilePath(static_cast<int>(i)));
      out.insert(out.end(), f.begin(), f.end());
    }
    return out;
  }

  static constexpr const char* kName = "board";
  bool pvr_up_ = false;
};

TEST_F(PvrModelTest, RecordingAPlayedStreamGivesItsPacketsOfThePids) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-203.1.ts");
  const std::vector<uint8_t> stream = WovenStream(tvtest::ReadFile(path));
  source().SetView(stream.data(), stream.size());
  const struct Case {
    std::vector<uint16_t> pids;  // empty: the whole stream
  } cases[] = {{{kCarouselPid}}, {{kOtherPid}}, {{kOtherPid, kCarouselPid}}, {{}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pids.size() ? c.pids[0] : 0);
    uint32_t rate = 0;
    if (!c.pids.empty()) {
      ASSERT_NO_FATAL_FAILURE(MeasureRate(c.pids[0], &rate));
      EXPECT_GT(rate, 0u);
    }
    ASSERT_NO_FATAL_FAILURE(StartRecording(c.pids));
    ASSERT_NO_FATAL_FAILURE(PlayRecording());
    const sim::SlaveAv::DumpCounts dump = av().Dump();
    ASSERT_EQ(Corv_PVR_StopRecording(), 0);
    EXPECT_FALSE(av().Dump().running);

    // Every whole piece the dump held reached the files; less than a piece stays untold.
    const std::vector<uint8_t> expected = PacketsOf(stream, c.pids);
    EXPECT_EQ(dump.dropped, 0u);
    EXPECT_EQ(dump.units * 188, expected.size());
    EXPECT_LT(expected.size() - dump.told, uint64_t{0xC000});
    EXPECT_EQ(dump.told % 188, 0u);
    std::vector<uint8_t> files = Files(dump.told);
    ASSERT_GE(files.size(), dump.told);
    files.resize(dump.told);
    EXPECT_TRUE(files == std::vector<uint8_t>(expected.begin(), expected.begin() + dump.told));
    RemoveFiles();
    source().Rewind();
  }
}

TEST_F(PvrModelTest, TheRateCheckDumpsTimeCodedPacketsOfItsPid) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-203.1.ts");
  const std::vector<uint8_t> stream = WovenStream(tvtest::ReadFile(path));
  source().SetView(stream.data(), stream.size());
  uint32_t rate = 0;
  ASSERT_NO_FATAL_FAILURE(MeasureRate(kOtherPid, &rate));
  EXPECT_GT(rate, 0u);
  // The check told two pieces of 256 units of 192 bytes; what the ring holds is the other PID's
  // packets each behind a four-byte time code.
  const sim::SlaveAv::DumpCounts dump = av().Dump();
  EXPECT_FALSE(dump.running);
  EXPECT_GE(dump.told, 2u * 0xC000);
  uint32_t start = 0, end = 0;
  ASSERT_EQ(Corv_PVR_DevGetAddr(0, &start, &end), 0);
  const uint8_t* ring = static_cast<const uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(start, end - start + 1));
  ASSERT_NE(ring, nullptr);
  const std::vector<uint8_t> expected = PacketsOf(stream, {kOtherPid});
  for (size_t unit = 0; unit < 512; unit++) {
    ASSERT_EQ(std::memcmp(ring + unit * 192 + 4, &expected[unit * 188], 188), 0) << unit;
  }
}

TEST_F(PvrModelTest, TimeShiftPlaysTheRecordedFilesThroughTheModelUpToTheWriter) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-203.1.ts");
  const std::vector<uint8_t> stream = WovenStream(tvtest::ReadFile(path));
  source().SetView(stream.data(), stream.size());
  const Corv_PVR_RecordRequest request = Request({});  // the whole stream, at the default file size
  ASSERT_NO_FATAL_FAILURE(StartRecording({}));
  const uint32_t file_size = g_PVRInfo[9];
  ASSERT_EQ(file_size % 188, 0u);
  // Files 0 to 2 complete, file 3 being written.
  while (Recorded() < 3ull * file_size + 0xC000) {
    if (!PlayBatch()) source().Rewind();
    ASSERT_TRUE(av().WaitDumpTold(kWaitMs));
    ASSERT_TRUE(tvtest::WaitFor([&] { return Recorded() >= av().Dump().told; }, kWaitMs));
  }
  ASSERT_EQ(av().Dump().dropped, 0u);

  Corv_PVR_PlayStart start{};
  start.flags = 1;
  ASSERT_EQ(Corv_PVR_StartPlayback(&request, &start), 0);
  // The three completed files play, and playback holds at the file being written.
  const uint64_t packets = 3ull * file_size / 188;
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return av().Played().packets >= packets && Corv_PVR_GetPlayState() == PVR_STATE_HELD; }, kWaitMs))
      << av().Played().packets << " of " << packets;
  const sim::SlaveAv::PlayCounts played = av().Played();
  EXPECT_EQ(played.packets, packets);
  EXPECT_EQ(played.bad, 0u);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (uint64_t done = 0; done < packets * 188;) {
    const uint64_t n = std::min<uint64_t>(stream.size(), packets * 188 - done);
    crc = crc32(crc, stream.data(), static_cast<uInt>(n));
    done += n;
  }
  EXPECT_EQ(played.crc, static_cast<uint32_t>(crc));
  EXPECT_TRUE(played.paused);  // held by the reader's hold command

  ASSERT_EQ(Corv_PVR_StopPlayback(), 0);
  EXPECT_FALSE(av().Played().reading);
  ASSERT_EQ(Corv_PVR_StopRecording(), 0);
}

TEST_F(PvrModelTest, DumpRequestsTheFirmwareRefuses) {
  uint32_t start = 0, end = 0;
  ASSERT_EQ(Corv_PVR_DevGetAddr(0, &start, &end), 0);
  EXPECT_EQ(end - start + 1, sim::SlaveAv::kDumpRingSize);
  EXPECT_EQ(Corv_PVR_DevGetAddr(1, &start, &end), 1);
  const uint32_t sizes[] = {0, sim::SlaveAv::kDumpRingSize / 2 + 1};
  for (uint32_t size : sizes) {
    Corv_PVR_DumpRequest request{};
    request.noticeSize = size;
    request.pids[0].pid = kCarouselPid;
    request.pids[0].used = 1;
    EXPECT_EQ(Corv_PVR_DevStartDump(&request), 1) << size;
    EXPECT_FALSE(av().Dump().running);
  }
}

}  // namespace
