// Lists, the helpers and the 33-bit STC and NPT arithmetic (checked against Python's integers).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "dsm_internal.h"
#include "host_common.h"

namespace {

// Drives the container and arithmetic helpers directly, with no engine task running. The list test
// needs Heap, which starts the engine's memory over 1 MiB and ends it on scope exit; the other
// tests do without. V and D turn a Data33 into a plain 64-bit integer and back, so expected values
// can be written as ordinary numbers. Two tests overwrite engine globals that the functions read
// and put them back after their loops. The NPT test sends its cases to a Python process and
// compares the answers in the same order.
struct Heap {
  Heap() {
    // The size must be set first, because the initialization below is what allocates the area.
    dsmtest::SetAreaSize(1 << 20);
    EXPECT_EQ(DsmMem_Initialize(), 0);
  }
  ~Heap() { DsmMem_Finalize(); }
};

// Index 0 is never an item but counts in capacity, so three items give a capacity of 4. Indices
// stay stable: deleting entry 2 leaves 1 and 3 where they are.
TEST(List, EntriesKeepTheirIndexAndTheArrayGrowsAndShrinksByOne) {
  Heap heap;
  DsmList list;
  ASSERT_EQ(DsmList_Init1(&list, 12), 1);
  EXPECT_EQ(list.capacity, 1) << "entry 0 only";
  EXPECT_EQ(list.entrySize, 24);
  // Each item's value equals the index it lands on, so the order read back further down shows
  // both.
  const int32_t items[3][3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  ASSERT_EQ(DsmList_Append(&list, items[0]), 1);
  EXPECT_EQ(list.capacity, 2);
  EXPECT_EQ(DsmList_GetLast(&list), 1);
  ASSERT_EQ(DsmList_Append(&list, items[1]), 1);
  ASSERT_EQ(DsmList_Append(&list, items[2]), 1);
  DsmList_Delete(&list, 2);
  EXPECT_EQ(list.capacity, 4) << "deleting from the middle does not shrink";
  EXPECT_EQ(DsmList_IsValidPix(&list, 2), 0);
  ASSERT_EQ(DsmList_InsertBefore(&list, 1, items[1]), 1);
  EXPECT_EQ(DsmList_GetFirst(&list), 2) << "the freed entry is taken again, linked first";
  std::vector<int32_t> order;
  DSM_FOR_EACH(&list, pix) order.push_back(DsmList_Get<int32_t>(&list, pix));
  EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 3}));
  DsmList_Delete(&list, 3);
  EXPECT_EQ(list.capacity, 3) << "deleting the highest entry shrinks";
  DsmList_MakeEmpty(&list);
  EXPECT_EQ(list.capacity, 1);
  EXPECT_EQ(DsmList_GetLength(&list), 0);
  ASSERT_EQ(DsmList_Append(&list, items[0]), 1);
  DsmList_Delete(&list, 1);
  EXPECT_EQ(list.capacity, 1) << "the last item of a list of one";
  DsmList_Dispose(&list);
  EXPECT_STREQ(DsmMem_Check(), "");
}

TEST(Util, CaseInsensitivePrefixAndDescriptorLoops) {
  const char* upper = "MULTIPART/MIXED; boundary=x";
  EXPECT_EQ(DsmUtil_StrCmpNocase(upper, static_cast<int32_t>(strlen(upper)), "multipart/mixed"), 0);
  EXPECT_EQ(DsmUtil_StrCmpNocase("multi", 5, "multipart/mixed"), -1);
  EXPECT_EQ(DsmUtil_StrCmpNocase0("abc", 3, "", 0), 0);
  // One descriptor (tag, length 1, one body byte) and a stray tag. Length 3 ends exactly after the
  // descriptor; 4 leaves a tag without its length, 2 cuts off the body and 1 cuts the header.
  const uint8_t loop[] = {0x52, 0x01, 0x40, 0x00};
  const struct {
    int32_t length;
    int result;
  } cases[] = {{0, 0}, {3, 0}, {4, -1}, {2, -1}, {1, -1}};
  for (const auto& c : cases) EXPECT_EQ(DsmUtil_DescCheck(loop, c.length), c.result) << c.length;
  EXPECT_EQ(DsmUtil_Check_ModuleID(0xFFFF), 1);
  EXPECT_EQ(DsmUtil_Check_ModuleID(0x10000), 0);
  EXPECT_EQ(DsmUtil_Check_ModuleID(-1), 0);
  char out[8] = "xxxxxxx";
  DsmUtil_strncpy(out, "abcdef", 3);
  EXPECT_EQ(std::string(out, 7), "abcxxxx") << "no terminator when the text is not shorter";
  EXPECT_EQ(DsmUtil_strncmp("ab", "ac", 2), -1);
  EXPECT_EQ(DsmUtil_strncmp("ab", "ac", 1), 0);
}

// The cast comes before the shift, as a 32-bit value cannot be shifted by 32.
uint64_t V(const Data33& d) { return (uint64_t(d.high) << 32) | d.low; }
Data33 D(uint64_t v) { return Data33{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)}; }

TEST(Data33, BorrowCarryAndMilliseconds) {
  Data33 out;
  Data33 a = {1, 0}, b = {0, 1};
  EXPECT_EQ(DsmUtil_Data33Minus(&out, &a, &b), 1);
  EXPECT_EQ(V(out), 0xFFFFFFFFu);
  // A difference below zero does not wrap: 5 - 6 returns 0 and stores 0.
  a = {0, 5};
  b = {0, 6};
  EXPECT_EQ(DsmUtil_Data33Minus(&out, &a, &b), 0);
  EXPECT_EQ(V(out), 0u);
  // 2^32 ticks of 90 kHz divided by 90 is 47721858 ms, the remainder of 76 ticks being dropped.
  a = {1, 0};
  DsmUtil_Data33Div90(&out, &a);
  EXPECT_EQ(V(out), 47721858u);
  a = {0, 0xFFFFFFFF};
  b = {0, 1};
  DsmUtil_Data33Plus(&out, &a, &b);
  EXPECT_EQ(V(out), 0x100000000u);
  EXPECT_EQ(DsmUtil_Data33SmallEq(&a, &a), 0) << "strictly less";
  EXPECT_EQ(DsmUtil_Data33BigEq(&a, &a), 1);
}

// With h12 as twelve hours of 90 kHz ticks, x is valid from exactly h12 behind the STC up to h12 -
// 1 ahead, modulo 2^33. So 5 is 16 ticks ahead of top - 10. The all-ones value top is refused even
// one tick from the STC.
TEST(Data33, TheStcWindowAroundTheCurrentStc) {
  const uint64_t top = (uint64_t(1) << 33) - 1, h12 = 3888000000u;
  const struct {
    uint64_t stc, x;
    int valid;
  } cases[] = {{0, top - 1, 1}, {0, top, 0}, {0, h12 - 1, 1}, {0, h12, 0}, {0, top + 1 - h12, 1},
               {0, top - h12, 0}, {h12, 0, 1}, {h12 * 2, h12 - 1, 0}, {top - 10, 5, 1}, {top - 10, top - 1, 1},
               {top - 10, top, 0}, {5000000000u, 5000000000u + h12, 0}, {5000000000u, 5000000000u - h12, 1}};
  const Data33 keep = gDsmccSTC;
  for (const auto& c : cases) {
    gDsmccSTC = D(c.stc);
    const Data33 x = D(c.x);
    EXPECT_EQ(DsmUtil_CheckSTCValid(&x), c.valid) << c.stc << " " << c.x;
  }
  gDsmccSTC = keep;
}

// Python's integers compute the NPT: (stc + npt_ref - stc_ref) mod 2^33 in the windows of twelve
// hours after (forward) or before (backward) the reference.
std::string PythonNpt(const std::string& cases) {
  // The program must hold no single quote, since the shell command wraps it in them. For 5000 1000
  // 700 1 1 it prints 4700; with 1000 5000 the STC lies before the reference and it prints 700.
  const std::string program =
      "import sys\n"
      "W=1<<33\nH=3888000000\n"
      "for line in sys.stdin:\n"
      "  s,r,n,num,den=map(int,line.split())\n"
      "  off=(s+n-r)%W\n"
      "  if (num,den) not in ((1,1),(0,1)): print(0); continue\n"
      "  fwd=(s-r)%W<H\n"
      "  bwd=(not fwd) and (r-s)%W<H\n"
      "  if fwd: print(off if num==1 else n)\n"
      "  elif bwd: print(n if num==1 else off)\n"
      "  else: print(0)\n";
  // mkstemp writes the chosen name into this array, so it must be writable.
  char in_path[] = "/tmp/dsmnptXXXXXX";
  const int fd = mkstemp(in_path);
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "w");
  std::fputs(cases.c_str(), f);
  // Closing flushes the cases to disk before Python opens the file.
  std::fclose(f);
  const std::string command = "python3 -c '" + program + "' < " + in_path;
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
  if (p) pclose(p);
  std::remove(in_path);
  return out;
}

TEST(Data33, NptFromItsReferenceAgreesWithPythonIntegers) {
  if (std::system("python3 -c 'pass' 2>/dev/null") != 0) GTEST_SKIP() << "python3 not available";
  const uint64_t top = (uint64_t(1) << 33) - 1, h12 = 3888000000u;
  std::vector<std::array<uint64_t, 5>> cases = {
      {5000, 1000, 700, 1, 1},         {1000, 5000, 700, 1, 1},       {5000, 1000, 700, 0, 1},
      {1000, 5000, 700, 0, 1},         {1000 + h12, 1000, 7, 1, 1},   {999, 1000, 77, 1, 1},
      {5, top - 5, 100, 1, 1},         {top - 5, 5, top - 1, 1, 1},   {10, top, top, 1, 1},
      {0, top, 0, 1, 1},               {5, top - 5, 100, 0, 1},       {1000, 5000, 700, 2, 1},
      {top, 0, top, 1, 1},             {h12 - 1, 0, top, 1, 1},       {top - h12 + 1, 0, 5, 0, 1}};
  std::mt19937_64 rng(33);
  for (int i = 0; i < 300; i++) {
    const uint64_t r = rng() & top, d = rng() % (2 * h12);
    // Places the STC from twelve hours before the reference to just under twelve after it. Adding
    // 2^33 keeps the unsigned sum from dropping below zero before the mask.
    cases.push_back({(r + d - h12 + (uint64_t(1) << 33)) & top, r, rng() & top, rng() % 2, 1});
  }
  std::ostringstream in;
  for (const auto& c : cases) in << c[0] << ' ' << c[1] << ' ' << c[2] << ' ' << c[3] << ' ' << c[4] << '\n';
  std::istringstream expected(PythonNpt(in.str()));
  const DsmccChannelInfo line = gDsmccTransmissionLine;
  gDsmccTransmissionLine.fOriginalNetworkID = 0x7FE0;
  for (const auto& c : cases) {
    uint64_t want = 0;
    ASSERT_TRUE(expected >> want);
    const Data33 stc = D(c[0]), ref = D(c[1]), npt = D(c[2]);
    // Starts nonzero, so a case expecting 0 passes only if the function writes its result.
    Data33 out = {7, 7};
    DsmUtil_Data33NPT(&stc, &ref, &out, &npt, static_cast<int32_t>(c[3]), static_cast<uint32_t>(c[4]));
    EXPECT_EQ(V(out), want) << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << "/" << c[4];
  }
  gDsmccTransmissionLine = line;
}

}  // namespace
