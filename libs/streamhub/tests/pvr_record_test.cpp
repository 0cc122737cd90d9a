// Recording: the file size from the measured rate, the circle's limits, the files the writer
// fills (a piece split across two files), the notices it drops, its backlog warning, its failures,
// and the disk steps it takes through the command seam.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "MessageCapture.h"
#include "platform/paths.h"
#include "sim/board.h"
#include "pvr_board.h"

namespace {

using pvrtest::Fw;
using pvrtest::PvrBoard;

class PvrRecordTest : public PvrBoard {};

constexpr uint32_t kFile = 1588224;  // the file size at 400000 bytes a second

// Bytes that tell every position apart.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 0) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; i++) out[i] = static_cast<uint8_t>((i + seed) * 2654435761u >> 13);
  return out;
}

std::vector<uint8_t> FileBytes(const std::string& path) { return tvtest::ReadFile(path); }

TEST_F(PvrRecordTest, FileSizeFollowsTheMeasuredRate) {
  struct Case {
    uint32_t rate;  // 0: the rate check finds none
    uint32_t file_size;
    uint32_t compensation;
  };
  const Case cases[] = {
      {300000, 2454528, 7208},  {500000, 2454528, 4325},   {2000000, 7941120, 1081}, {400000, 1588224, 5406},
      {399999, 2454528, 5406},  {400001, 1949184, 5406},   {999999, 4981248, 2162},  {1000000, 3970560, 2162},
      {0, 3609600, 0x210000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Fw().rate_answer = c.rate;
    Corv_PVR_RecordRequest request = Request("rate", 10 * c.file_size);
    Corv_PVR_RecordOptions options = Options();
    ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
    EXPECT_EQ(g_PVRInfo[9], c.file_size);
    EXPECT_EQ(g_PVRInfo[10], 10u);
    EXPECT_EQ(g_PVRInfo[11], 10 * c.file_size);
    EXPECT_EQ(jump_compensate_time, c.compensation);
    uint32_t max = 0;
    Corv_PVR_GetMaxRecordSize(&max);
    EXPECT_EQ(max, 10 * c.file_size);
    EXPECT_EQ(Corv_PVR_StopRecording(), 0);
  }
}

// The two dump requests of a recording: the rate check (192-byte packets, one PID) and the
// recording itself with the caller's choices.
TEST_F(PvrRecordTest, DumpRequestsCarryTheCallersChoices) {
  Corv_PVR_RecordRequest request = Request("layout", 0x7FFFFFFF);
  request.pidCount = 3;
  request.pids[1] = 0x111;
  request.pids[2] = 0x1FFF;
  Corv_PVR_RecordOptions options = Options();
  options.packet188 = 0;
  options.hasParameter = 1;
  options.parameter = 0xA1B2C3D4;
  options.noticeSize = 0x30000;
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  ASSERT_EQ(Fw().dump_requests.size(), 2u);
  auto word = [](const std::vector<uint8_t>& r, size_t at) {
    uint32_t v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
  };
  const std::vector<uint8_t>& check = Fw().dump_requests[0];
  EXPECT_EQ(check[0], 1);
  EXPECT_EQ(word(check, 8), 0xC000u);
  EXPECT_EQ(word(check, 12), 0x100u);
  EXPECT_EQ(check[16], 1);
  EXPECT_EQ(check[24], 0);  // PID 1 unused

  const std::vector<uint8_t>& rec = Fw().dump_requests[1];
  EXPECT_EQ(rec[0], 1);  // 192-byte packets
  EXPECT_EQ(rec[1], 1);
  EXPECT_EQ(rec[2], 0);
  EXPECT_EQ(rec[3], 0);
  EXPECT_EQ(word(rec, 4), 0xA1B2C3D4u);
  EXPECT_EQ(word(rec, 8), 0x30000u);
  const uint32_t pids[] = {0x100, 0x111, 0x1FFF};
  for (int i = 0; i < 32; i++) {
    EXPECT_EQ(word(rec, 12 + 8 * i), i < 3 ? pids[i] : 0u) << i;
    EXPECT_EQ(rec[16 + 8 * i], i < 3 ? 1 : 0) << i;
  }
  EXPECT_EQ(g_PVRInfo[8] & 0xFF, 192u);
  ASSERT_EQ(Corv_PVR_StopRecording(), 0);

  // No PID list: the whole stream.
  request.pidCount = 0;
  options.packet188 = 1;
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  EXPECT_EQ(Fw().dump_requests.back()[3], 1);
  EXPECT_EQ(Fw().dump_requests.back()[0], 0);
  EXPECT_EQ(Corv_PVR_StopRecording(), 0);
}

TEST_F(PvrRecordTest, TheCircleNeedsRoomForEightFiles) {
  struct Case {
    const char* what;
    uint32_t max_size;
    int result;
    int event;  // 0: none
    uint32_t files;
  };
  const Case cases[] = {
      {"four files' worth", 4 * kFile, 1, PVR_EVENT_MAX_SIZE_TOO_SMALL, 0},
      {"one byte short of eight", 8 * kFile - 1, 1, PVR_EVENT_MAX_SIZE_TOO_SMALL, 0},
      {"no size at all gives no files", 0, 1, PVR_EVENT_FILE_OPEN_FAILED, 0},
      {"eight files", 8 * kFile, 0, 0, 8},
      {"more than 500 files' worth", 0xFFFFFFFFu, 0, 0, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> before = Events();
    Corv_PVR_RecordRequest request = Request("circle", c.max_size);
    Corv_PVR_RecordOptions options = Options();
    ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), c.result);
    std::vector<int> events = Events();
    events.erase(events.begin(), events.begin() + before.size());
    EXPECT_EQ(events, c.event ? std::vector<int>{c.event} : std::vector<int>{});
    if (c.result == 0) {
      EXPECT_EQ(g_PVRInfo[10], c.files);
      struct stat st;
      EXPECT_EQ(stat(FilePath("circle", c.files - 1).c_str(), &st), 0);
      EXPECT_NE(stat(FilePath("circle", c.files).c_str(), &st), 0);
      Corv_PVR_StopRecording();
    } else {
      struct stat st;
      EXPECT_NE(stat(FilePath("circle", 0).c_str(), &st), 0) << "a refused recording makes no files";
    }
  }
}

TEST_F(PvrRecordTest, AFileThatCannotBeMadeGives301) {
  // A folder where file 3 should be.
  ASSERT_TRUE(plat::MakeDirs(FilePath("blocked", 3)));
  Corv_PVR_RecordRequest request = Request("blocked", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  EXPECT_EQ(Corv_PVR_StartRecording(&request, &options), 1);
  EXPECT_EQ(Events(), std::vector<int>{PVR_EVENT_FILE_OPEN_FAILED});
  EXPECT_EQ(Fw().dump_requests.size(), 1u) << "only the rate check ran";
  rmdir(FilePath("blocked", 3).c_str());
}

// The name is a file name in the recording folder, never a path.
TEST_F(PvrRecordTest, NamesThatWouldLeaveTheFolderAreRefused) {
  const char* names[] = {"../outside", "sub/dir", ".hidden", "", "tab\there"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Corv_PVR_RecordRequest request = Request(name, 8 * kFile);
    Corv_PVR_RecordOptions options = Options();
    EXPECT_EQ(Corv_PVR_StartRecording(&request, &options), 1);
  }
  struct stat st;
  EXPECT_NE(stat((tvtest::Root() + "/mnt/outside_0000.ts").c_str(), &st), 0);
  EXPECT_TRUE(Fw().dump_requests.empty());
  EXPECT_TRUE(Events().empty());
}

TEST_F(PvrRecordTest, RecordingWithoutOptionsOrNoticeSizeIsRefused) {
  Corv_PVR_RecordRequest request = Request("refused", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  EXPECT_EQ(Corv_PVR_StartRecording(nullptr, &options), 1);
  EXPECT_EQ(Corv_PVR_StartRecording(&request, nullptr), 1);
  options.noticeSize = 0;
  EXPECT_EQ(Corv_PVR_StartRecording(&request, &options), 1);
  options.noticeSize = kPiece;
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  EXPECT_EQ(Corv_PVR_StartRecording(&request, &options), 1) << "already recording";
  uint32_t rate = 7;
  EXPECT_EQ(Corv_PVR_CheckBitRate(0x100, &rate, 0), 1) << "no rate check while recording";
  EXPECT_EQ(rate, 7u);
  Corv_PVR_StopRecording();
  EXPECT_EQ(Corv_PVR_CheckBitRate(0, &rate, 0), 1) << "PID 0";
  EXPECT_EQ(Corv_PVR_CheckBitRate(0x100, &rate, 1), 0);
  EXPECT_EQ(rate, 400000u);
  EXPECT_EQ(Fw().dump_requests.back()[8] | Fw().dump_requests.back()[9] << 8 | Fw().dump_requests.back()[10] << 16,
            0x30000) << "mode 1 asks for larger notices";
}

// The circle filled once and begun again: every closed file holds its bytes, a piece that passes a
// file's end goes on in the next file, and playback becomes possible when file 2 begins.
TEST_F(PvrRecordTest, PiecesFillTheCircleOfFiles) {
  Corv_PVR_RecordRequest request = Request("circle", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  const uint32_t total = (9 * kFile / kPiece + 3) * kPiece;
  const std::vector<uint8_t> data = Pattern(total);
  uint32_t fed = 0;
  while (fed < total) {
    ASSERT_NO_FATAL_FAILURE(Feed(data.data() + fed, kPiece));
    fed += kPiece;
    clock_.AdvanceMs(100);
    // 308 comes once, as file 2 begins.
    if (fed > 2 * kFile) {
      ASSERT_TRUE(WaitEvent(PVR_EVENT_PLAYBACK_POSSIBLE));
    }
    EXPECT_EQ(EventCount(PVR_EVENT_PLAYBACK_POSSIBLE), fed > 2 * kFile ? 1 : 0) << fed;
  }
  EXPECT_EQ(g_PVRInfo[6], 1u) << "writing file 1 again";
  EXPECT_EQ(g_PVRInfo[12], 1 * kFile + (total - 9 * kFile));
  // Piece 33 (kFile / kPiece = 32.3) was split across files 0 and 1; file 0 was then written again.
  EXPECT_EQ(FileBytes(FilePath("circle", 0)), std::vector<uint8_t>(data.begin() + 8 * kFile, data.begin() + 9 * kFile));
  for (int i = 2; i < 8; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FileBytes(FilePath("circle", i)),
              std::vector<uint8_t>(data.begin() + i * kFile, data.begin() + (i + 1) * kFile));
    EXPECT_EQ(g_PvrSavedFiles[i].length, kFile);
    EXPECT_EQ(g_PvrSavedFiles[i].completions, 1u);
    EXPECT_GT(g_PvrSavedFiles[i].duration, 0u);
    if (i > 2) {
      EXPECT_EQ(g_PvrSavedFiles[i].start, g_PvrSavedFiles[i - 1].start + g_PvrSavedFiles[i - 1].duration);
    }
  }
  EXPECT_STREQ(g_PvrSavedFiles[7].name, "circle_0007.ts");
  EXPECT_EQ(g_PvrSavedFiles[0].completions, 2u);
  EXPECT_EQ(g_PvrSavedFiles[1].duration, 0u) << "being written";
  EXPECT_EQ(g_PVRInfo[1], g_PvrSavedFiles[2].start) << "the oldest file is the one after the written";
  EXPECT_EQ(g_PVRInfo[2], g_PvrSavedFiles[1].start);
  uint32_t position = 0, wrapped = 0;
  EXPECT_EQ(Corv_PVR_GetRecordSize(&position, &wrapped), 1);
  EXPECT_EQ(wrapped, 1u);
  uint32_t base = 0, elapsed = 0;
  Corv_PVR_GetRecordTime(&base, &elapsed);
  EXPECT_EQ(base, g_PvrSavedFiles[2].start);
  EXPECT_GE(elapsed, (total / kPiece) * 100 - 100);
  ASSERT_EQ(Corv_PVR_StopRecording(), 0);
  Corv_PVR_GetRecordTime(&base, &elapsed);
  EXPECT_EQ(elapsed, 0u);
}

// The demultiplexer's pieces need not be whole disk blocks: packets one by one, a hundred packets,
// the usual notice size and an odd size each give files equal to what was fed, across a file's end
// (which is no block boundary either), on the disk the tests run on.
TEST_F(PvrRecordTest, PiecesOfAnySizeGiveTheBytesFed) {
  for (const uint32_t piece : {188u, 18800u, 0xC000u, 1001u}) {
    SCOPED_TRACE(piece);
    const std::string name = "size" + std::to_string(piece);
    Corv_PVR_RecordRequest request = Request(name.c_str(), 8 * kFile);
    Corv_PVR_RecordOptions options = Options();
    options.noticeSize = piece;
    ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
    const uint32_t total = (kFile / piece + 7) * piece;
    const std::vector<uint8_t> data = Pattern(total, piece);
    uint32_t fed = 0, batch = 0;
    while (fed < total) {
      Feed(data.data() + fed, piece, false);
      fed += piece;
      batch += piece;
      // The writer keeps up before the notice queue or the dump ring could overflow. The record
      // position counts from the first file's start until the circle comes round.
      if (fed == total || (fed / piece) % 32 == 0 || batch + piece > kDumpRingSize / 2) {
        ASSERT_TRUE(tvtest::WaitFor([&] { return __atomic_load_n(&g_PVRInfo[12], __ATOMIC_ACQUIRE) >= fed; }, 20000))
            << g_PVRInfo[12] << " of " << fed;
        batch = 0;
      }
    }
    ASSERT_EQ(Corv_PVR_StopRecording(), 0);
    EXPECT_EQ(EventCount(PVR_EVENT_WRITE_FAILED), 0);
    const std::vector<uint8_t> first = FileBytes(FilePath(name.c_str(), 0));
    const std::vector<uint8_t> second = FileBytes(FilePath(name.c_str(), 1));
    ASSERT_EQ(first.size(), kFile);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin()));
    ASSERT_EQ(second.size(), total - kFile);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), data.begin() + kFile));
  }
}

// A piece that runs over the dump ring's end is taken in two parts.
TEST_F(PvrRecordTest, APieceRoundTheRingsEndComesWhole) {
  Corv_PVR_RecordRequest request = Request("ring", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  const std::vector<uint8_t> data = Pattern(kDumpRingSize + kPiece * 2, 5);
  ASSERT_NO_FATAL_FAILURE(Feed(data.data(), kDumpRingSize - kPiece / 2));
  ASSERT_NO_FATAL_FAILURE(Feed(data.data() + kDumpRingSize - kPiece / 2, kPiece));  // wraps
  Corv_PVR_StopRecording();
  std::vector<uint8_t> file = FileBytes(FilePath("ring", 0));
  ASSERT_EQ(file.size(), kDumpRingSize + kPiece / 2);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), data.begin()));
}

TEST_F(PvrRecordTest, BadNoticesAreDropped) {
  utiltest::MessageCapture log;
  Corv_PVR_RecordRequest request = Request("notices", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  Notice(0, kPiece, kDumpRingSize);      // offset beyond the ring
  Notice(0, 0, 0);                       // nothing
  Notice(1, kPiece, 0);                  // skipped by the second CPU
  Notice(0, kDumpRingSize + 512, 0);     // longer than the ring
  const std::vector<uint8_t> data = Pattern(kPiece, 9);
  ASSERT_NO_FATAL_FAILURE(Feed(data.data(), kPiece));
  EXPECT_EQ(Recorded(), kPiece);
  EXPECT_EQ(log.Count("size error"), 3u);
  Corv_PVR_StopRecording();
  EXPECT_EQ(FileBytes(FilePath("notices", 0)), data);
}

// The backlog warning: sent when a third notice waits, again only after the queue shrank to two.
TEST_F(PvrRecordTest, BacklogWarningIsSentOncePerBacklog) {
  Corv_PVR_RecordRequest request = Request("backlog", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  const std::vector<uint8_t> data = Pattern(16 * kPiece, 3);
  uint32_t fed = 0;
  for (int round = 1; round <= 2; round++) {
    SCOPED_TRACE(round);
    // A reader that holds the file lock (blocked on an empty pipe) keeps the writer from writing.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::atomic<long> tid{0};
    std::thread holder([&] {
      tid = syscall(SYS_gettid);
      char c;
      Corv_PVR_Critical_FileRead(&c, 1, 1, pipe_fds[0]);
    });
    // It holds the lock once it sits in the read.
    ASSERT_TRUE(tvtest::WaitFor([&] {
      if (tid == 0) return false;
      std::ifstream in("/proc/self/task/" + std::to_string(tid.load()) + "/syscall");
      std::string number;
      in >> number;
      return number == std::to_string(SYS_read);
    }));
    // The writer takes at most one notice before it stops at the lock: of six, at least five wait.
    for (int i = 0; i < 6; i++) {
      Feed(data.data() + fed, kPiece, false);
      fed += kPiece;
    }
    EXPECT_EQ(EventCount(PVR_EVENT_BACKLOG), round);
    ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
    holder.join();
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    ASSERT_TRUE(tvtest::WaitFor([&] { return Recorded() >= fed; }, 20000));
    EXPECT_EQ(EventCount(PVR_EVENT_BACKLOG), round);
    // A notice with the queue short again lets the next backlog warn.
    ASSERT_NO_FATAL_FAILURE(Feed(data.data() + fed, kPiece));
    fed += kPiece;
  }
  Corv_PVR_StopRecording();
  EXPECT_EQ(FileBytes(FilePath("backlog", 0)), std::vector<uint8_t>(data.begin(), data.begin() + fed));
}

// A write that fails (the disk full, the file too large) is reported; files already closed keep
// their bytes, and the file being written keeps whole pieces.
TEST_F(PvrRecordTest, AFailedWriteIsReportedAndLosesNoClosedFile) {
  Corv_PVR_RecordRequest request = Request("full", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  const uint32_t before = (2 * kFile / kPiece + 3) * kPiece;  // into file 2
  const uint32_t in_file = before - 2 * kFile;
  const std::vector<uint8_t> data = Pattern(before + 4 * kPiece, 11);
  uint32_t fed = 0;
  while (fed < before) {
    ASSERT_NO_FATAL_FAILURE(Feed(data.data() + fed, kPiece));
    fed += kPiece;
  }
  // From here on no file may grow much: the next write gets part of the way, then fails (EFBIG).
  Corv_Util_EventQueue_Init();
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = in_file + 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  Feed(data.data() + fed, kPiece, false);
  const bool reported = WaitEvent(PVR_EVENT_WRITE_FAILED);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  ASSERT_TRUE(reported);
  uint32_t code = 0;
  // The input event went to the head of the main queue.
  bool pushed = false;
  while (Corv_Util_EventQueue_Popup(&code) == 0) pushed |= code == PVR_INPUT_EVENT_WRITE_FAILED;
  EXPECT_TRUE(pushed);
  // Recording goes on with the next piece, from where the file's whole pieces end.
  fed += kPiece;
  Feed(data.data() + fed, kPiece, false);
  ASSERT_TRUE(tvtest::WaitFor([&] { return g_PVRInfo[12] == 2 * kFile + in_file + kPiece; }, 20000))
      << g_PVRInfo[12] - 2 * kFile;
  Corv_PVR_StopRecording();
  for (int i = 0; i < 2; i++)
    EXPECT_EQ(FileBytes(FilePath("full", i)),
              std::vector<uint8_t>(data.begin() + i * kFile, data.begin() + (i + 1) * kFile));
  std::vector<uint8_t> expected(data.begin() + 2 * kFile, data.begin() + before);
  expected.insert(expected.end(), data.begin() + fed, data.begin() + fed + kPiece);
  EXPECT_EQ(FileBytes(FilePath("full", 2)), expected);
}

// The disk steps go through the seam with fixed arguments, in the set's order.
TEST_F(PvrRecordTest, DiskStepsGoThroughTheCommandSeam) {
  static std::vector<std::string> steps;
  steps.clear();
  Corv_PVR_SetCommandRunner([](int step, const char* path, const char* value) {
    steps.push_back(std::to_string(step) + " " + path + " " + value);
    return 0;
  });
  Corv_PVR_RecordRequest request = Request("steps", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  Corv_PVR_StopRecording();
  const std::vector<std::string> expected = {
      "0 /sys sysfs",
      "1 /sys/block/sda/queue/scheduler deadline",
      "1 /sys/block/sda/queue/iosched/read_expire 50",
      "1 /sys/block/sda/queue/iosched/write_expire 50",
      "1 /sys/block/sda/queue/iosched/writes_starved 0",
  };
  EXPECT_EQ(steps, expected);
}

TEST_F(PvrRecordTest, InitOnceAndTheStopJoinsBothThreads) {
  EXPECT_EQ(Corv_PVR_Init(), 1);
  EXPECT_EQ(tvtest::ThreadsNamed("PVRDump"), 1);
  EXPECT_EQ(tvtest::ThreadsNamed("PVRRead"), 1);
  Corv_PVR_RecordRequest request = Request("restart", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  EXPECT_EQ(Corv_PVR_Exit(), 0);
  EXPECT_EQ(tvtest::ThreadsNamed("PVRDump"), 0);
  EXPECT_EQ(tvtest::ThreadsNamed("PVRRead"), 0);
  EXPECT_EQ(Fw().stop_dumps, 2) << "the rate check's and the recording's";
  ASSERT_EQ(Corv_PVR_Init(), 0);
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  const std::vector<uint8_t> data = Pattern(kPiece, 1);
  ASSERT_NO_FATAL_FAILURE(Feed(data.data(), kPiece));
}

TEST_F(PvrRecordTest, AChipThatCannotBeDetectedFailsInit) {
  Corv_PVR_Exit();
  sim::SetChipIdRegister(0x0000);  // older than every chip the library knows
  EXPECT_EQ(Corv_PVR_Init(), 1);
  Down();  // puts the chip back
}

// The play ring's arithmetic: one byte is always free, a fill that passes the end goes on at the
// start.
TEST(PvrRingTest, FreeAndDataSizesKeepOneByteFree) {
  struct Case {
    uint32_t write, read, free, data;
  };
  // A ring of 100 bytes at 1000..1099.
  const Case cases[] = {
      {1000, 1000, 99, 0}, {1050, 1050, 99, 0}, {1099, 1000, 0, 99}, {1049, 1050, 0, 99},
      {1010, 1050, 39, 60}, {1050, 1010, 59, 40}, {1099, 1099, 99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.write << " " << c.read);
    uint32_t control[4] = {1000, 1099, c.write, c.read};
    Corv_PVR_Ring ring{control, nullptr};
    EXPECT_EQ(Corv_PVR_GetRingBufFreeSize(&ring), c.free);
    EXPECT_EQ(Corv_PVR_GetRingBufDataSize(&ring), c.data);
    EXPECT_EQ(Corv_PVR_RingBufEmpty(&ring), c.data == 0 ? 1 : 0);
  }
  uint32_t broken[4] = {1000, 1099, 1200, 1000};
  Corv_PVR_Ring ring{broken, nullptr};
  EXPECT_EQ(Corv_PVR_GetRingBufFreeSize(&ring), 0u);
}

std::vector<std::pair<uint8_t*, uint32_t>> g_calls;
uint8_t g_next = 0;
int CountingSource(uint8_t* at, uint32_t length) {
  g_calls.emplace_back(at, length);
  for (uint32_t i = 0; i < length; i++) at[i] = g_next++;
  return static_cast<int>(length);
}
int FailingSource(uint8_t*, uint32_t) { return -5; }

TEST(PvrRingTest, AFillRoundTheEndGoesOnAtTheStart) {
  uint8_t bytes[100] = {};
  uint32_t control[4] = {1000, 1099, 1090, 1020};
  Corv_PVR_Ring ring{control, bytes};
  g_calls.clear();
  g_next = 0;
  EXPECT_EQ(Corv_PVR_WriteRingBuf(&ring, bytes, 25, CountingSource), 25u);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0], std::make_pair(bytes + 90, 10u));
  EXPECT_EQ(g_calls[1], std::make_pair(bytes, 15u));
  EXPECT_EQ(control[2], 1015u);
  EXPECT_EQ(bytes[99], 9);
  EXPECT_EQ(bytes[0], 10);
  // More than the room: only the room.
  EXPECT_EQ(Corv_PVR_WriteRingBuf(&ring, bytes, 50, CountingSource), 4u);
  EXPECT_EQ(control[2], 1019u);
  // A failing source moves nothing.
  control[2] = 1090;
  EXPECT_EQ(Corv_PVR_WriteRingBuf(&ring, bytes, 5, FailingSource), 0u);
  EXPECT_EQ(control[2], 1090u);
  // Reading takes the bytes back in order.
  control[2] = 1015;
  control[3] = 1090;
  g_calls.clear();
  EXPECT_EQ(Corv_PVR_ReadRingBuf(&ring, bytes, 100, CountingSource), 25u);
  EXPECT_EQ(control[3], 1015u);
}

}  // namespace
