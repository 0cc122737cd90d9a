// i2cprobe over the simulated buses: exactly the present devices, and nothing written to them.
#include "i2cprobe.h"

#include <string>
#include <vector>

#include "busctl_testing.h"
#include "kshim/control.h"
#include "sim/frontend.h"
#include "sim/i2c.h"
#include "sim/i2c_controller.h"
#include "tvtest/tvtest.h"

namespace {

// The board is a member, so each test starts with its own simulated buses and driver.
class I2cProbe : public testing::Test {
 protected:
  // Puts the program name in front of `args`, so tests list only what a user would type, and
  // replaces `*out` with everything the run printed.
  int Run(std::vector<std::string> args, std::string* out) {
    args.insert(args.begin(), "i2cprobe");
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, so `args` must not change between here and
    // the call.
    for (std::string& a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    const int status = I2cProbeMain(int(argv.size()), argv.data());
    *out = testing::internal::GetCapturedStdout();
    return status;
  }
  busctltest::I2cBoard board_;
};

TEST_F(I2cProbe, FindsExactlyTheBoardsChipsAndWritesNothing) {
  ASSERT_TRUE(board_.ok());
  sim::FrontEnd frontend;
  ASSERT_TRUE(frontend.Attach(sim::I2cBusAt(0)));
  // A known byte, read back after the scan to show the EEPROM kept its content.
  frontend.Eeprom().SetReg(0x00, 0x5A);
  std::string out;
  ASSERT_EQ(Run({"1"}, &out), 0);
  EXPECT_EQ(out,
            "\n-----------------------------------------\n"
            "\tActive iic port: \n"
            "-----------------------------------------\n"
            "0x30(w)  0x31(r)  \n"
            "0x32(w)  0x33(r)  \n"
            "0x38(w)  0x39(r)  \n"
            "0x86(w)  0x87(r)  \n"
            "0xa0(w)  0xa1(r)  \n"
            "0xc2(w)  0xc3(r)  \n"
            "-----------------------------------------\n");
  // Only addresses went out: no chip saw a register write, and every probe was address, STOP.
  EXPECT_TRUE(frontend.TakeWrites(sim::kOfdmDemodAddress).empty());
  EXPECT_TRUE(frontend.TakeWrites(sim::kAf9013Address).empty());
  EXPECT_TRUE(frontend.TunerBytes(sim::FrontEnd::Tuner::kModuleTerrestrial).empty());
  EXPECT_EQ(frontend.Eeprom().Reg(0x00), 0x5A);
  const std::vector<std::string> lines = sim::I2cController(0).LineLog();
  // One line for each 8-bit address, 0x00 to 0xff, whether or not a chip answered.
  EXPECT_EQ(lines.size(), 256u);
  for (const std::string& l : lines)
    EXPECT_TRUE(l.size() == 10 && l.compare(0, 4, "S 0x") == 0 && (l.compare(7, 3, "A P") == 0 || l.compare(7, 3, "N P") == 0))
        << l;
  EXPECT_TRUE(sim::I2cController(0).StepLog().empty());
}

TEST_F(I2cProbe, AnEmptyBusAndABusWithoutPullUps) {
  ASSERT_TRUE(board_.ok());
  std::string out;
  ASSERT_EQ(Run({"2"}, &out), 0);
  EXPECT_EQ(out, "\n######### No iic port available #####");
  // With all 256 addresses answering, the count passes the program's limit of 100 and the message
  // replaces the list.
  sim::I2cBusAt(1)->SetAllAcknowledge(true);
  ASSERT_EQ(Run({"2"}, &out), 0);
  // Switched off before the last part, which needs a bus where one device alone answers.
  sim::I2cBusAt(1)->SetAllAcknowledge(false);
  EXPECT_NE(out.find("\tActive iic port: \n-----------------------------------------\nThe HW path is not ready.\n"),
            std::string::npos)
      << out;
  // One device at 7-bit 0x50: its write and read addresses share a line.
  sim::I2cRegisterDevice eeprom;
  // Address 0x50 shifted left by one gives 0xa0 for writing, and 0xa1 with the read bit.
  ASSERT_TRUE(sim::I2cBusAt(1)->Attach(0x50, &eeprom));
  ASSERT_EQ(Run({"2"}, &out), 0);
  // The bus was given the address of a local object, so it is detached before that object goes
  // away.
  sim::I2cBusAt(1)->Detach(0x50);
  EXPECT_NE(out.find("-\n0xa0(w)  0xa1(r)  \n-"), std::string::npos) << out;
}

TEST_F(I2cProbe, BadArguments) {
  std::string out;
  // The error text has no newline, so the usage line follows it directly.
  EXPECT_EQ(Run({"3"}, &out), -1);
  EXPECT_EQ(out, "[ERROR]: Wrong index for i2c.i2cprobe [1|2]\n");
  EXPECT_EQ(Run({}, &out), -1);
  EXPECT_EQ(out, "i2cprobe [1|2]\n");
  // Without the driver the node cannot be opened.
  EXPECT_EQ(kshim::Rmmod("busctl"), 0);
  EXPECT_EQ(Run({"1"}, &out), -1);
  EXPECT_EQ(out, "open Device failed!!!! ret=-1\n");
  // Loads the driver again before the fixture's board is destroyed.
  EXPECT_EQ(kshim::Insmod("busctl"), 0);
}

}  // namespace
