// The non-volatile memory: the files at first start and the receiver information preset, reads of
// empty files by session mode, the geometry of a write, the local-id slots, the range checks (the
// edges are outside), writes that fail, writers on two threads, and what a new process reads.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dbhost_internal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

const char* const kFiles[] = {"PeerNVRAM_BSCOMMON",     "PeerNVRAM_BSBROADCASTER", "PeerNVRAM_BSLOCALWEB",
                              "PeerNVRAM_RECEIVERINFO", "PeerNVRAM_CSCOMMON",      "PeerNVRAM_CSBROADCASTER",
                              "PeerNVRAM_CSACCESSINFO", "PeerNVRAM_CSLOCALWEB",    "PeerNVRAM_BOOKMARK",
                              "PeerNVRAM_BOOKMARKEXT",  "PeerNVRAM_BOOKMARKINFO",  "PeerNVRAM_TRCOMMON",
                              "PeerNVRAM_TRGROUP",      "PeerNVRAM_TRLOCAL",       "PeerNVRAM_TRLOCALWEB",
                              "PeerNVRAM_CERTIFICATE",  "PeerNVRAM_DENBUN",        "PeerNVRAM_DENBUNEXT",
                              "PeerNVRAM_DENBUNINFO",   "BML_RAM_STATUS"};

std::string FileOf(const std::string& name) { return plat::Path("/etc/arib/" + name); }

std::vector<uint8_t> Contents(const std::string& name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(plat::ReadWholeFile(FileOf(name), bytes)) << name;
  return bytes;
}

void RemoveAll() {
  const std::string dir = plat::Path("/etc/arib");
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = dir + "/" + name;
      if (rmdir(path.c_str()) != 0) unlink(path.c_str());
    }
    closedir(d);
  }
}

class Nvram : public testing::Test {
 protected:
  void SetUp() override {
    RemoveAll();
    ASSERT_EQ(SLIM_E_DTV_OK, dtvNVRAM_InitializePeer());
  }
  void TearDown() override {
    dtvNVRAM_ClosePeer();
    RemoveAll();
  }
};

TEST_F(Nvram, FirstStartMakesTwentyPrivateFilesAndPresetsTheReceiver) {
  for (const char* name : kFiles) {
    struct stat st;
    ASSERT_EQ(0, stat(FileOf(name).c_str(), &st)) << name;
    EXPECT_EQ(0600u, st.st_mode & 0777) << name;
    if (std::string(name) != "PeerNVRAM_RECEIVERINFO") {
      EXPECT_EQ(0, st.st_size) << name;
    }
  }
  std::vector<uint8_t> expected(28, 0);
  expected[7] = 15;  // block 1: the prefecture
  expected[14] = 0x05;
  expected[15] = 0x6C;  // block 2: the region code, high byte first
  std::memcpy(&expected[21], PEER_RECEIVER_POSTAL, 7);
  EXPECT_EQ(expected, Contents("PeerNVRAM_RECEIVERINFO"));
  EXPECT_EQ(7u, std::strlen(PEER_RECEIVER_POSTAL));
}

TEST_F(Nvram, EmptyFilesReadByMode) {
  struct Case {
    int32_t mode, category, length, result;
  };
  // A read session takes the file: empty is "uninitialised" (none for the bookmark extension); a
  // write-only session serves the (zeroed) image; the preset receiver information is no longer empty.
  const Case cases[] = {{1, 1, 16, -41}, {3, 10, 16, -41}, {1, 8, 16, 0}, {3, 8, 16, 0},
                        {0, 1, 16, 16},  {2, 10, 16, 16},  {1, 3, 7, 7}};
  for (const Case& c : cases) {
    dtvNVRAM_OpenPeer(c.mode);
    uint8_t buffer[16];
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(c.result, dtvNVRAM_ReadBinaryPeer(c.category, 0, 0, 0, buffer, c.length)) << c.mode << " " << c.category;
    if (c.result != 0) {
      for (int i = 0; i < c.length; i++) ASSERT_EQ(0, buffer[i]) << c.mode << " " << c.category;
    }
    dtvNVRAM_ClosePeer();
  }
}

TEST_F(Nvram, AWriteLandsAtItsBlockAndOffsetAndRewritesTheWholeFile) {
  dtvNVRAM_OpenPeer(3);
  const uint8_t data[3] = {0x11, 0x22, 0x33};
  ASSERT_EQ(3, dtvNVRAM_WriteBinaryPeer(1, 7, 5, 10, data, 3));  // one id: 7 is taken as 0
  const std::vector<uint8_t> file = Contents("PeerNVRAM_BSCOMMON");
  ASSERT_EQ(1024u, file.size());
  for (size_t i = 0; i < file.size(); i++) {
    const uint8_t want = i == 330 ? 0x11 : i == 331 ? 0x22 : i == 332 ? 0x33 : 0;
    ASSERT_EQ(want, file[i]) << i;
  }
  uint8_t back[3] = {};
  EXPECT_EQ(3, dtvNVRAM_ReadBinaryPeer(1, 0, 5, 10, back, 3));
  EXPECT_EQ(0, std::memcmp(back, data, 3));
  // A category of several ids: id 2, block 3 of 16 blocks of 64 bytes.
  ASSERT_EQ(3, dtvNVRAM_WriteBinaryPeer(2, 2, 3, 0, data, 3));
  const std::vector<uint8_t> broadcaster = Contents("PeerNVRAM_BSBROADCASTER");
  ASSERT_EQ(20480u, broadcaster.size());
  EXPECT_EQ(0x11, broadcaster[(2 * 16 + 3) * 64]);
}

TEST_F(Nvram, RangeChecksKeepEveryAccessInsideItsIdAndBlock) {
  struct Case {
    int32_t category, id, block, offset, length, result;
  };
  const Case cases[] = {
      {2, 19, 15, 60, 4, 4},      // the last bytes of the last block of the last id
      {2, 20, 0, 0, 1, -3},       // id = count
      {2, 0, 16, 0, 1, -3},       // block = count
      {2, 0, 0, 64, 1, -3},       // offset = block size
      {2, 0, 0, 60, 5, -3},       // offset + length past the block
      {2, 0, 0, 0, 65, -3},       // longer than a block
      {2, -1, 0, 0, 1, -3},       {2, 0, -1, 0, 1, -3}, {2, 0, 0, -1, 1, -3}, {2, 0, 0, 0, -1, -3},
      {19, 0, 0, 0, 1, -3},       // no such category
      {13, 0x7000, 0, 0, 1, -3},  // a local id outside 0x7800-0x7FFF
      {12, 0x8000, 0, 0, 1, -3},
      {6, 3, 9, 0, 106, 106},     // one block: any block is block 0
      {17, 5, 5, 0, 4, -3},       // three bytes in all
  };
  dtvNVRAM_OpenPeer(3);
  uint8_t buffer[128] = {};
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, dtvNVRAM_WriteBinaryPeer(c.category, c.id, c.block, c.offset, buffer, c.length))
        << c.category << " " << c.id << " " << c.block << " " << c.offset << " " << c.length;
    EXPECT_EQ(c.result, dtvNVRAM_ReadBinaryPeer(c.category, c.id, c.block, c.offset, buffer, c.length))
        << c.category << " " << c.id << " " << c.block << " " << c.offset << " " << c.length;
  }
  EXPECT_EQ(0u, Contents("PeerNVRAM_TRLOCALWEB").size());  // refused writes change nothing
}

TEST_F(Nvram, ThirteenLocalIdsReplaceSlotZeroWhoseAreaIsClearedFirst) {
  dtvNVRAM_OpenPeer(3);
  for (int k = 1; k <= 12; k++) {
    const uint8_t mark[64] = {static_cast<uint8_t>(k)};
    ASSERT_EQ(64, dtvNVRAM_WriteBinaryPeer(12, 0x7800 + k, 63, 0, mark, 64)) << k;
  }
  const uint8_t thirteenth[2] = {0xD1, 0xD2};
  ASSERT_EQ(2, dtvNVRAM_WriteBinaryPeer(12, 0x7800 + 13, 0, 0, thirteenth, 2));
  const std::vector<uint8_t> status = Contents("BML_RAM_STATUS");
  ASSERT_EQ(48u, status.size());
  EXPECT_EQ(0x78, status[0]);
  EXPECT_EQ(0x0D, status[1]);  // slot 0 holds the thirteenth id
  for (int k = 2; k <= 12; k++) EXPECT_EQ(0x7800 + k, (status[2 * (k - 1)] << 8) | status[2 * (k - 1) + 1]);
  for (int i = 24; i < 48; i++) EXPECT_EQ(0, status[i]);  // the web table is untouched
  const std::vector<uint8_t> file = Contents("PeerNVRAM_TRLOCAL");
  ASSERT_EQ(49152u, file.size());
  EXPECT_EQ(0xD1, file[0]);
  EXPECT_EQ(0, file[63 * 64]);         // the first id's data went with its slot
  EXPECT_EQ(2, file[(1 * 64 + 63) * 64]);  // slot 1 keeps the second id's
  uint8_t buffer[4];
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(SLIM_E_DTV_UNINITIALIZED, dtvNVRAM_ReadBinaryPeer(12, 0x7801, 63, 0, buffer, 4));
  for (uint8_t b : buffer) EXPECT_EQ(0, b);
  EXPECT_EQ(2, dtvNVRAM_ReadBinaryPeer(12, 0x780D, 0, 0, buffer, 2));
  EXPECT_EQ(0xD2, buffer[1]);
  // A refused write of a new id takes no slot and clears nothing.
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvNVRAM_WriteBinaryPeer(12, 0x7830, 64, 0, thirteenth, 2));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvNVRAM_WriteBinaryPeer(12, 0x7830, 0, 63, thirteenth, 2));
  EXPECT_EQ(status, Contents("BML_RAM_STATUS"));
  EXPECT_EQ(file, Contents("PeerNVRAM_TRLOCAL"));
  EXPECT_EQ(0, Peer_RamStatusClear());
  EXPECT_EQ(std::vector<uint8_t>(48, 0), Contents("BML_RAM_STATUS"));
  EXPECT_EQ(SLIM_E_DTV_UNINITIALIZED, dtvNVRAM_ReadBinaryPeer(12, 0x780D, 0, 0, buffer, 2));
}

TEST_F(Nvram, AWriteThatFailsBeforeTheRenameKeepsTheOldFile) {
  dtvNVRAM_OpenPeer(3);
  const uint8_t first[4] = {1, 2, 3, 4};
  ASSERT_EQ(4, dtvNVRAM_WriteBinaryPeer(10, 0, 0, 0, first, 4));
  const std::vector<uint8_t> before = Contents("PeerNVRAM_TRCOMMON");
  // The temporary file beside it cannot be made: a folder stands in its place.
  const std::string blocker = FileOf("PeerNVRAM_TRCOMMON") + ".tmp" + std::to_string(getpid());
  ASSERT_EQ(0, mkdir(blocker.c_str(), 0700));
  const uint8_t second[4] = {9, 9, 9, 9};
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvNVRAM_WriteBinaryPeer(10, 0, 0, 0, second, 4));
  rmdir(blocker.c_str());
  EXPECT_EQ(before, Contents("PeerNVRAM_TRCOMMON"));
  // The image keeps the new bytes (a write-only session serves it).
  dtvNVRAM_OpenPeer(2);
  uint8_t back[4] = {};
  EXPECT_EQ(4, dtvNVRAM_ReadBinaryPeer(10, 0, 0, 0, back, 4));
  EXPECT_EQ(0, std::memcmp(back, second, 4));
  // A read-only session stores nothing.
  dtvNVRAM_OpenPeer(1);
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvNVRAM_WriteBinaryPeer(10, 0, 1, 0, second, 4));
  EXPECT_EQ(before, Contents("PeerNVRAM_TRCOMMON"));
  dtvNVRAM_OpenPeer(7);
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvNVRAM_ReadBinaryPeer(10, 0, 0, 0, back, 4));
}

TEST_F(Nvram, TwoWritingThreadsLeaveWholeImages) {
  dtvNVRAM_OpenPeer(3);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  // A reader of the file sees the old or the new image, never a part.
  std::thread reader([&] {
    while (!done) {
      std::vector<uint8_t> bytes;
      if (plat::ReadWholeFile(FileOf("PeerNVRAM_BSBROADCASTER"), bytes) && !bytes.empty() && bytes.size() != 20480)
        torn++;
    }
  });
  auto writer = [](uint8_t value) {
    uint8_t block[64];
    std::memset(block, value, sizeof block);
    for (int round = 0; round < 4; round++)
      for (int32_t b = 0; b < 16; b++) ASSERT_EQ(64, dtvNVRAM_WriteBinaryPeer(2, value, b, 0, block, 64));
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(0, torn.load());
  const std::vector<uint8_t> file = Contents("PeerNVRAM_BSBROADCASTER");
  ASSERT_EQ(20480u, file.size());
  for (size_t i = 0; i < file.size(); i++) {
    const size_t id = i / (16 * 64);
    ASSERT_EQ(id == 1 ? 1 : id == 2 ? 2 : 0, file[i]) << i;
  }
}

TEST_F(Nvram, ANewProcessReadsWhatTheLastWrote) {
  dtvNVRAM_OpenPeer(3);
  const uint8_t counter[4] = {0, 0, 0, 41};
  ASSERT_EQ(4, dtvNVRAM_WriteBinaryPeer(10, 0, 0, 0, counter, 4));
  ASSERT_EQ(0, Peer_ReceiverInfoSet(0x0101, 13, "1000001"));
  dtvNVRAM_ClosePeer();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The next start of the set: its images come from the files alone.
    Corv_BML_ClearMemoryInfo();
    int bad = dtvNVRAM_InitializePeer() != 0;
    dtvNVRAM_OpenPeer(1);
    uint8_t back[7] = {};
    bad |= dtvNVRAM_ReadBinaryPeer(10, 0, 0, 0, back, 4) != 4 || back[3] != 41;
    bad |= dtvNVRAM_ReadBinaryPeer(3, 0, 3, 0, back, 7) != 7 || std::memcmp(back, "1000001", 7) != 0;
    bad |= dtvNVRAM_ReadBinaryPeer(3, 0, 1, 0, back, 1) != 1 || back[0] != 13;
    _exit(bad);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(Nvram, ReceiverInformationIsSetAndAZeroPostalCodeIsPresetAgain) {
  ASSERT_EQ(0, Peer_ReceiverInfoSet(0x1234, 40, "0000000"));
  std::vector<uint8_t> info = Contents("PeerNVRAM_RECEIVERINFO");
  ASSERT_EQ(28u, info.size());
  EXPECT_EQ(40, info[7]);
  EXPECT_EQ(0x12, info[14]);
  EXPECT_EQ(0x34, info[15]);
  EXPECT_EQ(0, Peer_ReceiverinfoPreset());
  info = Contents("PeerNVRAM_RECEIVERINFO");
  EXPECT_EQ(15, info[7]);
  EXPECT_EQ(0, std::memcmp(&info[21], PEER_RECEIVER_POSTAL, 7));
  ASSERT_EQ(0, Peer_ReceiverInfoSet(0x1234, 40, "1500042"));
  EXPECT_EQ(0, Peer_ReceiverinfoPreset());
  EXPECT_EQ(40, Contents("PeerNVRAM_RECEIVERINFO")[7]);  // a postal code is kept
}

TEST_F(Nvram, ClearTruncatesEveryCategoryFileAndTheImagesButNotTheSlots) {
  dtvNVRAM_OpenPeer(3);
  const uint8_t data[2] = {5, 6};
  ASSERT_EQ(2, dtvNVRAM_WriteBinaryPeer(13, 0x7801, 0, 0, data, 2));
  ASSERT_EQ(2, dtvNVRAM_WriteBinaryPeer(7, 0, 4, 0, data, 2));
  EXPECT_EQ(0, Corv_BML_ClearNVRam());
  for (int i = 0; i < 19; i++) EXPECT_EQ(0u, Contents(kFiles[i]).size()) << kFiles[i];
  EXPECT_EQ(48u, Contents("BML_RAM_STATUS").size());
  Corv_BML_ClearMemoryInfo();
  dtvNVRAM_OpenPeer(2);
  uint8_t back[2] = {9, 9};
  EXPECT_EQ(2, dtvNVRAM_ReadBinaryPeer(7, 0, 4, 0, back, 2));
  EXPECT_EQ(0, back[0]);
  EXPECT_EQ(50, dtvNVRAM_GetBookmarkMaxPeer());
  EXPECT_EQ(3, dtvNVRAM_GetDenbunMaxPeer());
}

}  // namespace
