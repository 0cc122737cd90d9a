// The program's exit under the sanitizers: a run to the end of its file, and a paced run stopped by
// a signal, end through the path's orderly stop with no leak or other report and status 0.
#include <signal.h>

#include <string>
#include <vector>

#include "tvtest/program.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An adaptation-field-only packet on `pid` carrying the PCR `base` (90 kHz).
Bytes PcrPacket(uint16_t pid, uint64_t base) {
  Bytes p(188, 0xFF);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>((pid >> 8) & 0x1F);
  p[2] = static_cast<uint8_t>(pid);
  p[3] = 0x20;  // adaptation field only
  p[4] = 183;
  p[5] = 0x10;  // PCR flag
  p[6] = static_cast<uint8_t>(base >> 25);
  p[7] = static_cast<uint8_t>(base >> 17);
  p[8] = static_cast<uint8_t>(base >> 9);
  p[9] = static_cast<uint8_t>(base >> 1);
  p[10] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E);
  p[11] = 0;
  return p;
}

// A PAT, then PCRs every half second for ten minutes: played at its pace it runs until stopped.
std::string LongPacedStream() {
  uint8_t cc = 0;
  Bytes ts = tvtest::Packetize(tvtest::LongSection(0x00, 1, 0, 0, 0, {0x00, 0x65, 0xE1, 0x00}), 0x0000, &cc);
  for (uint64_t i = 0; i < 1200; i++) {
    const Bytes p = PcrPacket(0x0100, i * 45000);
    ts.insert(ts.end(), p.begin(), p.end());
  }
  const std::string path = tvtest::Root() + "/paced.ts";
  tvtest::WriteFile(path, ts.data(), ts.size());
  return path;
}

void ExpectCleanEnd(tvtest::Program& program) {
  tvtest::ExpectCleanExit(program);
  EXPECT_NE(program.Output().find(" sections; packets "), std::string::npos) << program.Output();
}

TEST(SectionDumpExit, ARunToTheEndOfItsFile) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  tvtest::Program dump("sectiondump");
  ASSERT_TRUE(dump.Start({SECTIONDUMP_PROGRAM, path}));
  ExpectCleanEnd(dump);
}

class SectionDumpSignal : public ::testing::TestWithParam<int> {};

TEST_P(SectionDumpSignal, StopsAPacedRunThroughTheOrderlyStop) {
  const std::string path = LongPacedStream();
  tvtest::Program dump("sectiondump");
  ASSERT_TRUE(dump.Start({SECTIONDUMP_PROGRAM, "--pcr", "--no-follow", path}));
  // The PAT is printed as soon as it was delivered; the PCRs keep the play going for minutes.
  ASSERT_TRUE(dump.WaitForOutput("pid=0x0000 table_id=0x00")) << dump.Output();
  ASSERT_TRUE(dump.Signal(GetParam()));
  ExpectCleanEnd(dump);
  EXPECT_NE(dump.Output().find("1 sections; packets "), std::string::npos) << dump.Output();
}

INSTANTIATE_TEST_SUITE_P(Signals, SectionDumpSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

}  // namespace
