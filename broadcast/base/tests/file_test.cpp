// Files with a CRC-32 trailer and the stored terrestrial service list.
#include <dirent.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <zlib.h>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// The library calls take the system path, such as /etc/arib/test0, while direct file access in the
// tests (stat, opendir, WriteFile, unlink) needs the path plat::Path gives for it.
std::string Resolved(const std::string& system_path) { return plat::Path(system_path); }

bool Exists(const std::string& system_path) {
  struct stat st;
  return stat(Resolved(system_path).c_str(), &st) == 0;
}

Bytes FileOf(const std::string& system_path) { return tvtest::ReadFile(Resolved(system_path)); }

std::vector<std::string> FilesIn(const std::string& system_dir) {
  std::vector<std::string> out;
  DIR* dir = opendir(Resolved(system_dir).c_str());
  // A folder that cannot be opened gives the same empty list as a folder without entries.
  if (!dir) return out;
  while (dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
  closedir(dir);
  // readdir promises no order, so the names are sorted to compare with a literal list.
  std::sort(out.begin(), out.end());
  return out;
}

// Called by nftw for each entry. remove() takes files and empty folders alike, and a nonzero
// result from it ends the walk early.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// The files of a test: /etc/arib starts empty and is left so for the next test of the process.
class CrcFile : public ::testing::Test {
 protected:
  void SetUp() override { RemoveFiles(); }
  void TearDown() override { RemoveFiles(); }
  // FTW_DEPTH hands over a folder after its contents, when remove() can succeed on it; FTW_PHYS
  // keeps the walk from following symbolic links out of the tree. The walk ends with /etc/arib
  // itself, so that folder goes too. If it does not exist, nftw fails and the result is ignored.
  static void RemoveFiles() { nftw(Resolved("/etc/arib").c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }
};
// Adds nothing to the fixture but its own test group name; the cleaning before and after each test
// is inherited.
class ServiceList : public CrcFile {};

// Reads the last four bytes, most significant first. The file must hold at least four, since n - 4
// would wrap around on a shorter one; the caller asserts the size first.
uint32_t Trailer(const Bytes& file) {
  const size_t n = file.size();
  return (uint32_t(file[n - 4]) << 24) | (uint32_t(file[n - 3]) << 16) | (uint32_t(file[n - 2]) << 8) | file[n - 1];
}

TEST_F(CrcFile, TheTrailerIsTheSetsCrc32WithoutTheFinalComplement) {
  // Each value is the usual CRC-32 with all its bits inverted: "123456789" commonly gives
  // 0xCBF43926, and its complement is 0x340BC6D9.
  const struct {
    std::string text;
    uint32_t crc;
  } cases[] = {{"123456789", 0x340BC6D9u}, {"abc", 0xCADBBE3Du}, {"a", 0x174841BCu}};
  for (const auto& c : cases) {
    uint32_t key = 0;
    ASSERT_EQ(AribCreateCrcKey(&key, c.text.data(), static_cast<uint32_t>(c.text.size())), ARIB_SUCCESS);
    EXPECT_EQ(key, c.crc) << c.text;
  }
  // The complement of zlib's CRC-32 over any data.
  Bytes data(1000);
  // i * 7 alone would repeat every 256 bytes; the added i / 13 shifts the pattern as it goes. At i
  // = 13 the byte is 91 + 1 = 92.
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + i / 13);
  for (size_t n : {size_t(1), size_t(2), size_t(92), size_t(1000)}) {
    uint32_t key = 0;
    ASSERT_EQ(AribCreateCrcKey(&key, data.data(), static_cast<uint32_t>(n)), ARIB_SUCCESS);
    // zlib returns an unsigned long, which can be 64 bits wide. It is narrowed before the
    // complement, or the inverted upper half would spoil the comparison.
    EXPECT_EQ(key, ~static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(n)))) << n;
  }
  // The preset value shows that a length of zero is refused without the key being touched.
  uint32_t key = 0x12345678;
  EXPECT_EQ(AribCreateCrcKey(&key, "x", 0), ARIB_SYS_INVALID_INDEX_NO);
  EXPECT_EQ(key, 0x12345678u);
}

TEST_F(CrcFile, DataIsWrittenWithItsTrailerAndReadBack) {
  const uint8_t data[2] = {0x31, 0x32};
  // The length goes both ways: the caller passes the data size and gets back the count of data
  // bytes handled. The trailer is not counted, so it stays 2 while the file has 6 bytes.
  uint32_t length = 2;
  ASSERT_EQ(Arib_ComFileWrite(data, &length, "/etc/arib/test0"), ARIB_SUCCESS);
  EXPECT_EQ(length, 2u);
  const Bytes file = FileOf("/etc/arib/test0");
  ASSERT_EQ(file.size(), 6u);
  uint32_t key = 0;
  AribCreateCrcKey(&key, data, 2);
  EXPECT_EQ(Trailer(file), key) << "most significant byte first";
  struct stat st;
  ASSERT_EQ(stat(Resolved("/etc/arib/test0").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u) << "not writable by others";

  uint8_t back[2] = {};
  length = 2;
  ASSERT_EQ(Arib_ComFileRead(back, &length, "/etc/arib/test0"), ARIB_SUCCESS);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(Bytes(back, back + 2), Bytes(data, data + 2));
}

TEST_F(CrcFile, AFileWrittenByTheSetLoadsAndOneWithTheCommonCrcDoesNot) {
  // "abc" and its trailer as the set stores it, and the same data with zlib's value.
  const Bytes by_set = {'a', 'b', 'c', 0xCA, 0xDB, 0xBE, 0x3D};
  // 0x352441C2 is the bitwise complement of the trailer above, so only the final inversion
  // separates the two files.
  const Bytes common = {'a', 'b', 'c', 0x35, 0x24, 0x41, 0xC2};
  tvtest::WriteFile(Resolved("/etc/arib/byset"), by_set.data(), by_set.size());
  tvtest::WriteFile(Resolved("/etc/arib/common"), common.data(), common.size());
  uint8_t back[3] = {};
  uint32_t length = 3;
  EXPECT_EQ(Arib_ComFileRead(back, &length, "/etc/arib/byset"), ARIB_SUCCESS);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(Bytes(back, back + 3), Bytes({'a', 'b', 'c'}));
  length = 3;
  EXPECT_EQ(Arib_ComFileRead(back, &length, "/etc/arib/common"), ARIB_FILE_CRC_ERROR);
  // What the library writes is what the set writes.
  length = 3;
  ASSERT_EQ(Arib_ComFileWrite("abc", &length, "/etc/arib/ours"), ARIB_SUCCESS);
  EXPECT_EQ(FileOf("/etc/arib/ours"), by_set);
}

TEST_F(CrcFile, ARewriteReplacesTheWholeFileThroughATemporaryOne) {
  Bytes hundred(100, 0x5A), ten(10, 0xC3);
  uint32_t length = 100;
  ASSERT_EQ(Arib_ComFileWrite(hundred.data(), &length, "/etc/arib/test1"), ARIB_SUCCESS);
  length = 10;
  ASSERT_EQ(Arib_ComFileWrite(ten.data(), &length, "/etc/arib/test1"), ARIB_SUCCESS);
  // 10 data bytes and 4 of trailer. Writing over the first file in place without truncating it
  // would leave 104.
  EXPECT_EQ(FileOf("/etc/arib/test1").size(), 14u) << "no bytes of the old file stay behind";
  EXPECT_EQ(FilesIn("/etc/arib"), (std::vector<std::string>{"test1"})) << "no temporary file left";
  Bytes back(10);
  length = 10;
  EXPECT_EQ(Arib_ComFileRead(back.data(), &length, "/etc/arib/test1"), ARIB_SUCCESS);
  EXPECT_EQ(back, ten);
}

TEST_F(CrcFile, ABadReadChangesNothingAndSaysWhy) {
  Bytes data(10);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i + 1);
  uint32_t length = 10;
  ASSERT_EQ(Arib_ComFileWrite(data.data(), &length, "/etc/arib/test2"), ARIB_SUCCESS);
  const Bytes good = FileOf("/etc/arib/test2");
  // The value is a mask of bits to flip, not the new byte. In the 14-byte file, offsets 0 to 9 are
  // data and 10 to 13 the trailer, so offset 12 hits the trailer, and offset 3 with 0x80 turns the
  // data byte 4 into 0x84.
  auto with_byte = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] ^= value;
    return b;
  };
  const struct {
    const char* name;
    Bytes file;  // empty: no file
    // What the reader asks for, not the size of the file. Asking for 11 would need 15 bytes with
    // the trailer, but the good file has 14.
    uint32_t length;
    int result;
  } cases[] = {
      {"one byte more than was written", good, 11, ARIB_FILE_CRC_ERROR},
      {"a damaged trailer", with_byte(12, 0x01), 10, ARIB_FILE_CRC_ERROR},
      {"a damaged data byte", with_byte(3, 0x80), 10, ARIB_FILE_CRC_ERROR},
      {"a file cut short", Bytes(good.begin(), good.end() - 1), 10, ARIB_FILE_CRC_ERROR},
      {"an empty file", Bytes{}, 10, ARIB_FILE_CRC_ERROR},
      {"no file", Bytes{0xFF}, 10, ARIB_FILE_OPEN_ERROR},
      {"a length of zero", good, 0, ARIB_SYS_INVALID_INDEX_NO},
  };
  for (const auto& c : cases) {
    ::unlink(Resolved("/etc/arib/test3").c_str());
    // A lone 0xFF byte marks the case without a file: nothing is written, and the unlink above has
    // removed what the previous case left. An empty vector does get written, as a file of no
    // bytes, which is why the two cases expect different errors.
    if (c.file != Bytes{0xFF}) tvtest::WriteFile(Resolved("/etc/arib/test3"), c.file.data(), c.file.size());
    // Longer than any length asked for and filled with a value the data lacks, so a partial copy
    // before the check fails would show.
    Bytes buffer(16, 0xEE);
    uint32_t n = c.length;
    EXPECT_EQ(Arib_ComFileRead(buffer.data(), &n, "/etc/arib/test3"), c.result) << c.name;
    EXPECT_EQ(n, 0u) << c.name;
    EXPECT_EQ(buffer, Bytes(16, 0xEE)) << c.name << ": the buffer keeps its content";
  }
}

TEST_F(CrcFile, AFailedWriteKeepsTheOldFileAndReportsTheFailure) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  Bytes old(64, 0x11);
  uint32_t length = 64;
  ASSERT_EQ(Arib_ComFileWrite(old.data(), &length, "/etc/arib/list"), ARIB_SUCCESS);
  const Bytes before = FileOf("/etc/arib/list");

  // The file system takes only part of the new data: a short write.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  // Only the soft limit is lowered, so the saved one can be put back without privileges. At 100
  // bytes the 4000-byte write gets partway; with SIGXFSZ ignored, going past the limit is an error
  // to the writer instead of the end of the process.
  limit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Bytes big(4000, 0x22);
  length = 4000;
  const int result = Arib_ComFileWrite(big.data(), &length, "/etc/arib/list");
  // Restored before any check, because the limit holds for every file the process writes,
  // including test output sent to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, ARIB_SYS_ERROR);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(log.Contains(" Write file error !"));
  EXPECT_EQ(FileOf("/etc/arib/list"), before);
  EXPECT_EQ(FilesIn("/etc/arib"), (std::vector<std::string>{"list"})) << "the temporary file went";
  Bytes back(64);
  length = 64;
  EXPECT_EQ(Arib_ComFileRead(back.data(), &length, "/etc/arib/list"), ARIB_SUCCESS);
  EXPECT_EQ(back, old);

  // A place where no file can be made at all.
  length = 4;
  // "list" is a regular file here, so no path below it can be created.
  EXPECT_EQ(Arib_ComFileWrite(old.data(), &length, "/etc/arib/list/inside"), ARIB_SYS_ERROR);
  EXPECT_EQ(length, 0u);
  length = 0;
  EXPECT_EQ(Arib_ComFileWrite(old.data(), &length, "/etc/arib/empty"), ARIB_SYS_INVALID_INDEX_NO);
  EXPECT_FALSE(Exists("/etc/arib/empty"));
}

TEST_F(CrcFile, Removal) {
  uint32_t length = 1;
  ASSERT_EQ(Arib_ComFileWrite("x", &length, "/etc/arib/gone"), ARIB_SUCCESS);
  EXPECT_EQ(Arib_ComFileRemove("/etc/arib/gone"), 0);
  EXPECT_FALSE(Exists("/etc/arib/gone"));
  // A file that is already gone counts as removed, so callers need not check for it first.
  EXPECT_EQ(Arib_ComFileRemove("/etc/arib/gone"), 0) << "no such file";
  // The assertion text for a null name goes to standard output, so it has to be captured around
  // the call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Arib_ComFileRemove(nullptr), 2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("assertion `filename' failed!"), std::string::npos);
  ASSERT_TRUE(plat::MakeDirs(Resolved("/etc/arib/dir/sub")));
  EXPECT_EQ(Arib_ComFileRemove("/etc/arib/dir"), 1) << "a folder that is not empty";
}

// ------------------------------------------------------------------ the stored service list

ServiceListInfo Record(int i) {
  // Zeroed first, so the bytes behind each name have a known value. The names are counted by their
  // length fields and get no terminator of their own.
  ServiceListInfo s = {};
  // Four records in a row share a transport stream: 0 to 3 get id 0x7FE0, physical channel 13 and
  // key 1, and 4 to 7 get 0x7FE1, 14 and 2. The last of each four differs in rate and service
  // type.
  s.ts_id = static_cast<uint16_t>(0x7FE0 + i / 4);
  s.network_id = 0x7FE0;
  s.netnamelen = 3;
  std::memcpy(s.network_name, "NHK", 3);
  s.tsnamelen = 2;
  std::memcpy(s.ts_name, "TS", 2);
  s.chan_physical_num = static_cast<uint8_t>(13 + i / 4);
  s.frequency = 0x1234;
  s.remote_control_key_id = static_cast<uint8_t>(1 + i / 4);
  s.rate_type = i % 4 == 3;
  s.service_id = static_cast<uint16_t>(0x0400 + i);
  s.service_type = i % 4 == 3 ? 0xC0 : 0x01;
  s.servicenamelen = 4;
  std::memcpy(s.service_name, "SVC", 3);
  s.service_name[3] = static_cast<uint8_t>('0' + i % 10);
  s.original_network_id = 0x7FE0;
  s.chan_3digit_num = static_cast<uint16_t>(11 + i);
  s.branch_num = static_cast<uint8_t>(i % 3);
  // Negative for every record but the first, so storing has to keep the sign.
  s.ber_value = -i;
  s.area_code = 0x0ABC;
  return s;
}

// A list of `phy` x `virt` records, the first `used` of them in use.
struct List {
  // Building a list also sets the two global dimensions, so the list built last in a test decides
  // them.
  List(int phy, int virt, int used) : records(phy * virt) {
    for (int i = 0; i < phy * virt; i++) {
      if (i < used) {
        records[i] = Record(i);
      } else {
        records[i] = ServiceListInfo{};
        records[i].service_type = ARIB_SERVICE_UNUSED;
      }
    }
    // The group points into this object's own vector: the records must not be resized, and a copy
    // of the List would still point at the original's records.
    group = {static_cast<uint16_t>(records.size()), records.data()};
    gPrePhyChanNo = static_cast<uint8_t>(phy);
    gPreMxVirChanNo = static_cast<uint8_t>(virt);
  }
  std::vector<ServiceListInfo> records;
  ServiceListGroup group;
};

// Compares the packed form, so only what is stored counts and padding inside the structs cannot
// make equal records differ.
bool SameRecords(const std::vector<ServiceListInfo>& a, const std::vector<ServiceListInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    uint8_t x[ARIB_SERVICE_RECORD_SIZE], y[ARIB_SERVICE_RECORD_SIZE];
    Arib_ServiceListInfoPack(&a[i], x);
    Arib_ServiceListInfoPack(&b[i], y);
    if (std::memcmp(x, y, sizeof x) != 0) return false;
  }
  return true;
}

// Matches the unused records List makes. One from Record() never passes, as its service id starts
// at 0x0400.
bool Empty(const List& l) {
  for (const ServiceListInfo& s : l.records)
    if (s.service_type != ARIB_SERVICE_UNUSED || s.service_id != 0) return false;
  return true;
}

TEST(ServiceRecord, IsStoredAs92BytesMostSignificantByteFirst) {
  // Record 5 is the second of its group of four: stream 0x7FE1, physical channel 14, key 2,
  // three-digit number 11 + 5 = 16, branch 5 % 3 = 2 and ber_value -5, stored as 0xFFFFFFFB.
  ServiceListInfo s = Record(5);
  uint8_t b[ARIB_SERVICE_RECORD_SIZE];
  Arib_ServiceListInfoPack(&s, b);
  const struct {
    size_t offset;
    Bytes bytes;
  } fields[] = {{0, {0x7F, 0xE1}},     {2, {0x7F, 0xE0}}, {4, {3, 'N', 'H', 'K'}},  {25, {2, 'T', 'S'}},
                {46, {14, 0}},         {48, {0x12, 0x34}}, {50, {2, 0}},           {52, {0x04, 0x05}},
                {54, {0x00, 0x01}},    {56, {4, 'S', 'V', 'C', '5'}},              {78, {0x7F, 0xE0}},
                {80, {0x00, 16}},      {82, {2}},          {84, {0xFF, 0xFF, 0xFF, 0xFB}},
                {88, {0x0A, 0xBC}}};
  for (const auto& f : fields) EXPECT_EQ(Bytes(b + f.offset, b + f.offset + f.bytes.size()), f.bytes) << f.offset;
  ServiceListInfo back = {};
  Arib_ServiceListInfoUnpack(b, &back);
  EXPECT_TRUE(SameRecords({s}, {back}));
}

TEST_F(ServiceList, AListIsStoredInFourFilesAndLoadedBack) {
  InstallSelection();
  List saved(16, 48, 20);
  ASSERT_EQ(Chan_Arib_SaveServiceList(&saved.group), ARIB_SUCCESS);
  // 16 x 48 = 768 records of 92 bytes make 70656, and the trailer adds 4.
  EXPECT_EQ(FileOf("/etc/arib/allchannelservicelist00").size(), 70660u);
  EXPECT_EQ(FileOf("/etc/arib/allchannelservicelist01").size(), 70660u);
  EXPECT_EQ(FileOf("/etc/arib/servicelistinfo00"), FileOf("/etc/arib/servicelistinfo01"));
  ASSERT_EQ(FileOf("/etc/arib/servicelistinfo00").size(), 6u);
  EXPECT_EQ(FileOf("/etc/arib/servicelistinfo00")[0], 16);
  EXPECT_EQ(FileOf("/etc/arib/servicelistinfo00")[1], 48);

  List loaded(16, 48, 0);
  // The constructor above has just set these to 16 and 48. They are cleared so that the checks
  // below prove the load brought them back.
  gPrePhyChanNo = gPreMxVirChanNo = 0;
  ASSERT_EQ(Chan_Arib_LoadServiceList(&loaded.group, 0), ARIB_SUCCESS);
  EXPECT_TRUE(SameRecords(loaded.records, saved.records));
  EXPECT_EQ(gPrePhyChanNo, 16);
  EXPECT_EQ(gPreMxVirChanNo, 48);
}

// Flips one bit in the middle: a data byte in a list file, but a trailer byte (offset 3 of 6) in a
// dimension file. A second call on the same file would undo the first.
void Damage(const std::string& system_path) {
  Bytes b = FileOf(system_path);
  b[b.size() / 2] ^= 0x40;
  tvtest::WriteFile(Resolved(system_path), b.data(), b.size());
}

TEST_F(ServiceList, ADamagedFirstCopyFallsBackToTheSecond) {
  InstallSelection();
  List first(4, 8, 10), second(4, 8, 12);
  ASSERT_EQ(Chan_Arib_SaveServiceList(&first.group), ARIB_SUCCESS);
  // Writes the second copy alone, leaving 10 used records in the first and 12 in the second, so
  // the result tells which copy was loaded.
  ASSERT_EQ(Chan_Arib_SaveServiceListbyFN(&second.group, 1), ARIB_SUCCESS);
  Damage("/etc/arib/allchannelservicelist00");
  Damage("/etc/arib/servicelistinfo00");
  List loaded(4, 8, 0);
  ASSERT_EQ(Chan_Arib_LoadServiceList(&loaded.group, 0), ARIB_SUCCESS);
  EXPECT_TRUE(SameRecords(loaded.records, second.records)) << "the records of the second copy";
  EXPECT_EQ(gPrePhyChanNo, 4);
  EXPECT_EQ(gPreMxVirChanNo, 8);
}

TEST_F(ServiceList, AListFromAnOlderOrDamagedRunIsRefusedAndTheListLeftEmpty) {
  InstallSelection();
  const struct {
    const char* name;
    // A plain function pointer, so the cases cannot capture anything; they work on the fixed paths
    // after the save in the loop.
    void (*spoil)();
    int result;
  } cases[] = {
      {"both list copies damaged",
       [] {
         Damage("/etc/arib/allchannelservicelist00");
         Damage("/etc/arib/allchannelservicelist01");
       },
       ARIB_FILE_CRC_ERROR},
      {"a list stored with other dimensions",
       [] {
         // 8 x 48 is 384 records, half of what the load below asks for, so the file is too short
         // for the read and fails like a damaged one.
         List older(8, 48, 30);
         ASSERT_EQ(Chan_Arib_SaveServiceList(&older.group), ARIB_SUCCESS);
       },
       ARIB_FILE_CRC_ERROR},
      {"both dimension files missing",
       [] {
         ::unlink(Resolved("/etc/arib/servicelistinfo00").c_str());
         ::unlink(Resolved("/etc/arib/servicelistinfo01").c_str());
       },
       ARIB_SUCCESS},
      {"the list files missing",
       [] {
         ::unlink(Resolved("/etc/arib/allchannelservicelist00").c_str());
         ::unlink(Resolved("/etc/arib/allchannelservicelist01").c_str());
       },
       ARIB_SUCCESS},
  };
  for (const auto& c : cases) {
    List saved(16, 48, 20);
    // Each pass writes the stored files afresh, so the damage of one case does not reach the next.
    ASSERT_EQ(Chan_Arib_SaveServiceList(&saved.group), ARIB_SUCCESS);
    c.spoil();
    List loaded(16, 48, 25);  // what the list held before
    g_sel.init_list_calls = 0;
    // Missing files mean that nothing is stored and give success, while damaged or wrongly sized
    // lists give the CRC error. The list is emptied and the dimensions are zeroed in both
    // situations.
    EXPECT_EQ(Chan_Arib_LoadServiceList(&loaded.group, 0), c.result) << c.name;
    EXPECT_TRUE(Empty(loaded)) << c.name;
    EXPECT_EQ(g_sel.init_list_calls, 1) << c.name << ": the selection manager's counts reset";
    EXPECT_EQ(gPrePhyChanNo, 0) << c.name;
    EXPECT_EQ(gPreMxVirChanNo, 0) << c.name;
  }
}

TEST_F(ServiceList, RemovingTheStoredListEmptiesTheNextLoad) {
  InstallSelection();
  List saved(16, 48, 20);
  ASSERT_EQ(Chan_Arib_SaveServiceList(&saved.group), ARIB_SUCCESS);
  g_sel.init_list_calls = 0;
  EXPECT_EQ(Chan_Arib_RmServicesInFlash(), ARIB_SUCCESS);
  EXPECT_EQ(g_sel.init_list_calls, 1);
  // Removal leaves the large list files in place; without the dimension files the next load treats
  // the list as not stored.
  EXPECT_TRUE(Exists("/etc/arib/allchannelservicelist00"));
  EXPECT_TRUE(Exists("/etc/arib/allchannelservicelist01"));
  EXPECT_FALSE(Exists("/etc/arib/servicelistinfo00"));
  List loaded(16, 48, 5);
  EXPECT_EQ(Chan_Arib_LoadServiceList(&loaded.group, 0), ARIB_SUCCESS);
  EXPECT_TRUE(Empty(loaded));
}

TEST_F(ServiceList, ASaveReportsAFileThatFailedAndKeepsTheOthers) {
  InstallSelection();
  // The subfolder keeps the folder from being empty, so it can neither be written as a file nor
  // replaced by a rename.
  ASSERT_TRUE(plat::MakeDirs(Resolved("/etc/arib/allchannelservicelist01/x")));  // a folder in its place
  List saved(2, 4, 3);
  EXPECT_EQ(Chan_Arib_SaveServiceList(&saved.group), ARIB_SYS_ERROR);
  List loaded(2, 4, 0);
  // The first list copy was still written, so the load does not need the second.
  EXPECT_EQ(Chan_Arib_LoadServiceList(&loaded.group, 0), ARIB_SUCCESS) << "the files that succeeded hold the list";
  EXPECT_TRUE(SameRecords(loaded.records, saved.records));
  ServiceListGroup none = {0, nullptr};
  // The copy number is 0 or 1, and 2 is refused.
  EXPECT_EQ(Chan_Arib_SaveServiceListbyFN(&saved.group, 2), ARIB_SYS_INVALID_INDEX_NO);
  EXPECT_EQ(Chan_Arib_LoadServiceList(&none, 0), ARIB_SYS_INVALID_INDEX_NO);
}

}  // namespace
}  // namespace basetest
