// Microcontroller commands: the exact frames of every control code, the replies, and the time
// conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "Cor_MCU.h"
#include "InOut.h"
#include "MessageCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes as two-digit hex with single spaces between them: {0x14, 0x0e} gives "14 0e", and no bytes
// give an empty string. The buffer holds a space, two digits and the terminator.
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", p[i]);
    s += buf;
  }
  return s;
}

// Records what the driver does; replies come from a script (an empty entry: no reply in time).
class FakeLink : public inout::McuLink {
 public:
  // Records the whole frame. The timeout is added only when it differs from the usual 2000, so
  // most expected lines stay short, while selecting a source shows "@500" and reading the power-on
  // mode "@1000".
  int Send(const uint8_t* frame, int length, int timeout_ms) override {
    std::string entry = "send " + Hex(frame, static_cast<size_t>(length));
    if (timeout_ms != 2000) entry += " @" + std::to_string(timeout_ms);
    transcript.push_back(entry);
    return length;
  }
  // The attempt is recorded before the script is consulted, so a read that gets no answer still
  // shows in the transcript. An exhausted script and an empty entry both give -1, but the empty
  // entry is used up, which lets a test fail one chosen read in a sequence.
  int ReadReply(uint8_t* buffer, int size, int timeout_ms) override {
    transcript.push_back("read @" + std::to_string(timeout_ms));
    if (replies.empty()) return -1;
    Bytes r = replies.front();
    replies.pop_front();
    if (r.empty()) return -1;
    // Never copies more than the caller's buffer holds; a reply shorter than the buffer returns
    // its own length, which is how the short-reply case reaches the driver.
    int n = std::min<int>(size, static_cast<int>(r.size()));
    std::memcpy(buffer, r.data(), static_cast<size_t>(n));
    return n;
  }
  void DiscardPending() override { transcript.push_back("discard"); }

  std::vector<std::string> transcript;
  std::deque<Bytes> replies;
};

// A reply as the bridge forwards it: type 's' (bit 7 set by the microcontroller), four data bytes,
// the frame's length byte.
Bytes Reply(uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) { return {0xF3, a, b, c, d, 6}; }

// Each test gets a new fixture object and so an empty transcript and script. The driver holds a
// pointer to link_, which is why TearDown detaches it before the object is destroyed.
class McuCommands : public ::testing::Test {
 protected:
  void SetUp() override { inout::SetMcuLinkForTest(&link_); }
  void TearDown() override { inout::SetMcuLinkForTest(nullptr); }
  FakeLink link_;
};

// 2009-03-01 12:34:56 UTC
const int32_t kExampleTime = 1235910896;

struct CommandCase {
  const char* what;
  unsigned code;
  int32_t arg;  // the 32-bit argument (commands that take a value or give one back)
  // Handed out in order, one for each read the command makes.
  std::vector<Bytes> replies;
  // Compared whole, so an extra, missing or reordered frame, read or discard fails the case.
  std::vector<std::string> transcript;
  // Not simply a sign that frames went out: the "off" commands send both of theirs and still give
  // -1.
  int result;
  int64_t out;  // the argument after the call (-1: not checked)
};

// Time commands split the value over two frames: 2009-03-01 12:34:56 goes out as 09 03 01 (year
// less 2000, month, day) and 0c 22 38 (hours, minutes, seconds in hex). For the 2d and 2e pair the
// last byte tells the services apart, from 0 for wake-up to 5 for CS logo, and "off" sends zeros
// with that same byte. The watchdog value goes high byte first, 0x0114 as 01 14, and a version
// reply of 1, 2, 3 is packed into 0x010203.
const CommandCase kCases[] = {
    {"source PC", 20, 451, {}, {"send 14 0e 00 00 00 @500", "discard"}, 0, -1},
    {"source HDMI 4", 20, 504, {}, {"send 14 12 00 00 00 @500", "discard"}, 0, -1},
    {"source analog TV", 20, 111, {}, {"send 14 00 00 00 00 @500", "discard"}, 0, -1},
    {"clock read",
     0x15f0b004,
     0,
     {Reply(9, 3, 1), Reply(12, 34, 56)},
     {"send 37 00 00 00 00", "read @2000", "discard", "send 38 00 00 00 00", "read @2000", "discard"},
     0,
     kExampleTime},
    {"clock read, second code",
     0x15f0e004,
     0,
     {Reply(9, 3, 1), Reply(12, 34, 56)},
     {"send 37 00 00 00 00", "read @2000", "discard", "send 38 00 00 00 00", "read @2000", "discard"},
     0,
     kExampleTime},
    {"version", 0x15f0c004, 0, {Reply(1, 2, 3)}, {"send 32 00 00 00 00", "read @2000", "discard"}, 0, 0x010203},
    {"nothing", 0x15f0f004, 0, {}, {"discard"}, 0, -1},
    {"backlight on", 0x15f23004, 0, {}, {"send 2b 00 00 00 00", "discard"}, 0, -1},
    {"backlight off", 0x15f24004, 0, {}, {"send 2b 01 00 00 00", "discard"}, 0, -1},
    {"wake-up time", 0x15f2a004, kExampleTime, {}, {"send 2d 09 03 01 00", "send 2e 0c 22 38 00", "discard"}, 0, -1},
    {"wake-up off", 0x15f2b004, 0, {}, {"send 2d 00 00 00 00", "send 2e 00 00 00 00", "discard"}, -1, -1},
    {"clock set", 0x15f2c004, kExampleTime, {}, {"send 0e 09 03 01 00", "send 0f 0c 22 38 00", "discard"}, 0, -1},
    {"clock set, second code", 0x25f0a004, kExampleTime, {}, {"send 0e 09 03 01 00", "send 0f 0c 22 38 00", "discard"}, 0,
     -1},
    {"EPG update time", 0x15f2d004, kExampleTime, {}, {"send 2d 09 03 01 01", "send 2e 0c 22 38 01", "discard"}, 0, -1},
    {"EPG update off", 0x15f2e004, 0, {}, {"send 2d 00 00 00 01", "send 2e 00 00 00 01", "discard"}, -1, -1},
    {"power-on drive status", 0x15f2f004, 0, {Reply(5)}, {"send 31 00 00 00 00", "read @2000", "discard"}, 0, 5},
    {"ES download time", 0x15f31004, kExampleTime, {}, {"send 2d 09 03 01 02", "send 2e 0c 22 38 02", "discard"}, 0, -1},
    {"ES download off", 0x15f32004, 0, {}, {"send 2d 00 00 00 02", "send 2e 00 00 00 02", "discard"}, -1, -1},
    {"line 14", 0x15f33004, 0x101, {}, {"send 21 0e 00 01 00", "discard"}, 0, -1},
    {"frequency lists time", 0x15f35004, kExampleTime, {}, {"send 2d 09 03 01 03", "send 2e 0c 22 38 03", "discard"}, 0,
     -1},
    {"frequency lists off", 0x15f36004, 0, {}, {"send 2d 00 00 00 03", "send 2e 00 00 00 03", "discard"}, -1, -1},
    {"BS logo time", 0x15f37004, kExampleTime, {}, {"send 2d 09 03 01 04", "send 2e 0c 22 38 04", "discard"}, 0, -1},
    {"BS logo off", 0x15f38004, 0, {}, {"send 2d 00 00 00 04", "send 2e 00 00 00 04", "discard"}, -1, -1},
    {"set power-on mode", 0x15f39004, 3, {}, {"send 22 03 00 00 00", "discard"}, 0, -1},
    {"power-on mode", 0x15f3a004, 0, {Reply(2)}, {"send 53 00 00 00 00 @1000", "read @2000", "discard"}, 0, 2},
    {"key lock", 0x15f3b004, 1, {}, {"send 17 01 00 00 00", "discard"}, 0, -1},
    {"CS logo time", 0x15f3c004, kExampleTime, {}, {"send 2d 09 03 01 05", "send 2e 0c 22 38 05", "discard"}, 0, -1},
    {"CS logo off", 0x15f3d004, 0, {}, {"send 2d 00 00 00 05", "send 2e 00 00 00 05", "discard"}, -1, -1},
    {"discard input", 0x15f3e004, 0, {}, {"discard"}, 0, -1},
    {"false power-off", 0x15f3f004, 3, {}, {"send 13 03 00 00 00", "discard"}, 0, -1},
    {"service mode state", 0x15f40004, 2, {}, {"send 2f 02 00 00 00", "discard"}, 0, -1},
    {"line 36", 0x15f41004, 1, {}, {"send 21 24 00 01 00", "discard"}, 0, -1},
    {"microcontroller reset", 0x15f43004, 0, {}, {"send 43 00 00 00 00", "discard"}, 0, -1},
    {"power off", 0x25f01004, 0, {}, {"send 01 00 00 00 00", "discard"}, 0, -1},
    {"mute on", 0x25f02004, 0, {}, {"send 02 00 00 00 00", "discard"}, 0, -1},
    {"mute off", 0x25f03004, 0, {}, {"send 03 00 00 00 00", "discard"}, 0, -1},
    {"line 41", 0x25f04004, 1, {}, {"send 21 29 00 01 00", "discard"}, 0, -1},
    {"watchdog kick", 0x25f05004, 0, {}, {"send 15 00 00 00 00", "discard"}, 0, -1},
    {"auto reset", 0x25f06004, 0, {}, {"send 16 00 00 00 00", "discard"}, 0, -1},
    {"PRO active", 0x25f08004, 0, {}, {"send 04 00 00 00 00", "discard"}, 0, -1},
    {"mute by flag on", 0x25f30004, 7, {}, {"send 02 00 00 00 00", "discard"}, 0, -1},
    {"mute by flag off", 0x25f30004, 0, {}, {"send 03 00 00 00 00", "discard"}, 0, -1},
    {"watchdog enable", 0x25f34004, 0x0114, {}, {"send 05 01 14 00 00", "discard"}, 0, -1},
    {"unknown code", 0x15f99004, 0, {}, {"discard"}, -1, -1},
};

TEST_F(McuCommands, EveryCodeSendsItsFrames) {
  for (const CommandCase& c : kCases) {
    link_.transcript.clear();
    // Replaces whatever an earlier failing case left over, so that one failure does not spread to
    // the next case.
    link_.replies.assign(c.replies.begin(), c.replies.end());
    // The table is const and reading commands write their answer through this pointer, so each
    // case works on a copy.
    int32_t arg = c.arg;
    EXPECT_EQ(inout::McuControl(c.code, &arg), c.result) << c.what;
    EXPECT_EQ(link_.transcript, c.transcript) << c.what;
    if (c.out != -1) {
      EXPECT_EQ(arg, c.out) << c.what;
    }
    // A reply left here means the command made fewer reads than the case provides for.
    EXPECT_TRUE(link_.replies.empty()) << c.what;
  }
}

TEST_F(McuCommands, MacAddressReadAndWrite) {
  // Each reply carries three address bytes. The 0x99 in the fourth place is filler that must not
  // turn up in the result.
  link_.replies = {Reply(0x00, 0x11, 0x22, 0x99), Reply(0x33, 0x44, 0x55, 0x99)};
  uint8_t mac[6] = {};
  EXPECT_EQ(inout::McuControl(IOCTL_MCU_GET_MAC_ADDR, mac), 0);
  EXPECT_EQ(Hex(mac, 6), "00 11 22 33 44 55");
  EXPECT_EQ(link_.transcript, (std::vector<std::string>{"send 39 00 00 00 00", "read @2000", "discard",
                                                        "send 40 00 00 00 00", "read @2000", "discard"}));

  link_.transcript.clear();
  const uint8_t next[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  uint8_t copy[6];
  std::memcpy(copy, next, 6);
  // A write splits the address three and three, with a zero as the last byte of each frame. Its
  // two frames share one discard at the end, whereas each read above is followed by its own.
  EXPECT_EQ(inout::McuControl(IOCTL_MCU_SET_MAC_ADDR, copy), 0);
  EXPECT_EQ(link_.transcript,
            (std::vector<std::string>{"send 41 a0 a1 a2 00", "send 42 a3 a4 a5 00", "discard"}));
}

TEST_F(McuCommands, ImageUpdateAddressIsTwoBigEndianWords) {
  // Unlike the MAC address, all four data bytes count here. The first is the most significant, so
  // 12 34 56 78 must read as 0x12345678 whatever the host's byte order.
  link_.replies = {Reply(0x12, 0x34, 0x56, 0x78), Reply(0x9a, 0xbc, 0xde, 0xf0)};
  uint32_t words[2] = {};
  EXPECT_EQ(inout::McuControl(IOCTL_MCU_GET_IMAGE_UPDATE_ADDR, words), 0);
  EXPECT_EQ(words[0], 0x12345678u);
  EXPECT_EQ(words[1], 0x9abcdef0u);
  EXPECT_EQ(link_.transcript, (std::vector<std::string>{"send 54 00 00 00 00", "read @2000", "discard",
                                                        "send 55 00 00 00 00", "read @2000", "discard"}));
}

// Reads whose reply does not come (or comes too short): -1, and the caller's output as it was.
TEST_F(McuCommands, MissingReplyGivesMinusOneAndLeavesTheOutputAlone) {
  // An empty entry in replies stands for a read that times out. A two-part read stops at the first
  // one that fails, so sends is 1 when the first reply is missing and 2 when the second is.
  // Complete replies can fail too: month 13 is no date, 2038-01-19 03:14:08 is one second more
  // than a signed 32-bit value holds, and year byte 255 means 2255.
  struct Case {
    const char* what;
    unsigned code;
    std::vector<Bytes> replies;
    size_t sends;
  } cases[] = {
      {"version", IOCTL_MCU_GET_MCU_VERSION, {{}}, 1},
      {"version, short reply", IOCTL_MCU_GET_MCU_VERSION, {{0xF3, 1, 2}}, 1},
      {"power-on drive status", IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS, {{}}, 1},
      {"power-on mode", IOCTL_MCU_GET_POWER_ON_MODE, {{}}, 1},
      {"clock, first reply", IOCTL_MCU_GET_CLOCK_TIME, {{}}, 1},
      {"clock, second reply", IOCTL_MCU_GET_CLOCK_TIME, {Reply(9, 3, 1), {}}, 2},
      {"clock, not a time", IOCTL_MCU_GET_CLOCK_TIME, {Reply(9, 13, 1), Reply(12, 34, 56)}, 2},
      {"clock, past 32-bit seconds", IOCTL_MCU_GET_CLOCK_TIME, {Reply(38, 1, 19), Reply(3, 14, 8)}, 2},
      {"clock, year 2255", IOCTL_MCU_GET_CLOCK_TIME_2, {Reply(255, 12, 31), Reply(23, 59, 59)}, 2},
      {"MAC, first reply", IOCTL_MCU_GET_MAC_ADDR, {{}}, 1},
      {"MAC, second reply", IOCTL_MCU_GET_MAC_ADDR, {Reply(1, 2, 3), {}}, 2},
      {"image address, first reply", IOCTL_MCU_GET_IMAGE_UPDATE_ADDR, {{}}, 1},
      {"image address, second reply", IOCTL_MCU_GET_IMAGE_UPDATE_ADDR, {Reply(1, 2, 3, 4), {}}, 2},
  };
  for (const Case& c : cases) {
    link_.transcript.clear();
    link_.replies.assign(c.replies.begin(), c.replies.end());
    // Eight bytes cover the widest answer, the two address words. The fill pattern exposes partial
    // writes, such as the first half of a MAC address stored before the second reply failed.
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(inout::McuControl(c.code, out), -1) << c.what;
    for (uint8_t b : out) {
      EXPECT_EQ(b, 0xEE) << c.what;
    }
    size_t sends = 0;
    // The comparison yields 0 or 1, so the sum counts the frames sent and leaves out reads and
    // discards.
    for (const std::string& t : link_.transcript) sends += t.compare(0, 4, "send") == 0;
    EXPECT_EQ(sends, c.sends) << c.what;
    // Giving up early must still end with a discard, as a successful command does.
    EXPECT_EQ(link_.transcript.back(), "discard") << c.what;
  }
}

TEST_F(McuCommands, NullArgumentSendsNothing) {
  // The list mixes commands that take a value with ones that give one back, such as the version
  // read. For both the pointer is checked before any frame goes out, and the closing discard still
  // happens.
  for (unsigned code : {20u, 0x15f0c004u, 0x15f10004u, 0x15f2c004u, 0x15f42004u, 0x25f34004u}) {
    link_.transcript.clear();
    EXPECT_EQ(inout::McuControl(code, nullptr), -1) << std::hex << code;
    EXPECT_EQ(link_.transcript, (std::vector<std::string>{"discard"})) << std::hex << code;
  }
  // Commands without an argument do not need one.
  link_.transcript.clear();
  EXPECT_EQ(inout::McuControl(IOCTL_MCU_SET_POWER_OFF, nullptr), 0);
  EXPECT_EQ(link_.transcript, (std::vector<std::string>{"send 01 00 00 00 00", "discard"}));
}

// Times the microcontroller cannot hold: the clock is not set; a service time is cleared instead.
TEST_F(McuCommands, TimesOutsideTheMicrocontrollersRange) {
  // The year byte counts from 2000, so nothing earlier can be expressed. The middle value is the
  // last second before that limit, and the negative one lies before 1970.
  for (int32_t t : {0, 946684799 /* 1999-12-31 23:59:59 */, -5}) {
    utiltest::MessageCapture log;
    trace_levels[0] = 1;
    link_.transcript.clear();
    int32_t arg = t;
    // The result is 0 although no frame was sent; the refusal shows only in the log message, which
    // needs trace level 0 switched on.
    EXPECT_EQ(inout::McuControl(IOCTL_MCU_SET_CLOCK_TIME, &arg), 0) << t;
    EXPECT_EQ(link_.transcript, (std::vector<std::string>{"discard"})) << t;
    EXPECT_TRUE(log.Contains("Set Clock failed!!!")) << t;

    link_.transcript.clear();
    // The same value now gives the two frames and the -1 of the "EPG update off" command.
    EXPECT_EQ(inout::McuControl(IOCTL_MCU_SET_EPG_UPDATE_TIME, &arg), -1) << t;
    EXPECT_EQ(link_.transcript,
              (std::vector<std::string>{"send 2d 00 00 00 01", "send 2e 00 00 00 01", "discard"}))
        << t;
  }
  // The earliest time accepted, one second after the rejected 946684799. Its year byte is 0 and,
  // unlike a cleared time, its month and day are 1.
  int32_t first = 946684800;  // 2000-01-01 00:00:00
  link_.transcript.clear();
  EXPECT_EQ(inout::McuControl(IOCTL_MCU_SET_CLOCK_TIME, &first), 0);
  EXPECT_EQ(link_.transcript,
            (std::vector<std::string>{"send 0e 00 01 01 00", "send 0f 00 00 00 00", "discard"}));
  trace_levels[0] = 0;
}

// The microcontroller's clock is UTC: conversions give the same frames and seconds whatever the
// host's time zone.
TEST_F(McuCommands, TimeConversionsAreUtcInAnyTimeZone) {
  const char* saved = std::getenv("TZ");
  // Copied because the setenv calls below may invalidate the string getenv returned. Afterwards
  // the old pointer is used only to tell whether TZ was set at all.
  std::string saved_tz = saved ? saved : "";
  for (const char* tz : {"Asia/Tokyo", "America/New_York", "UTC"}) {
    setenv("TZ", tz, 1);
    // Makes the C library take up the new TZ value; changing the environment alone does not
    // guarantee that.
    tzset();
    // The slots used are year less 2000, month, day, hours, minutes and seconds; the second and
    // fifth stay 0. A conversion through local time would be nine hours off in Tokyo.
    MCUSysDate date = {{9, 0, 3, 1, 0, 12, 34, 56}};
    EXPECT_EQ(MCUSysDateConvertToUTC(&date), kExampleTime) << tz;
    // The last second of 2030, where an offset of even one hour could land in another year.
    MCUSysDate newyear = {{30, 0, 12, 31, 0, 23, 59, 59}};
    EXPECT_EQ(MCUSysDateConvertToUTC(&newyear), 1924991999) << tz;

    link_.transcript.clear();
    // Set anew for each zone, since the call receives its address.
    int32_t t = kExampleTime;
    EXPECT_EQ(inout::McuControl(IOCTL_MCU_SET_WAKEUP_ON_TIME, &t), 0) << tz;
    EXPECT_EQ(link_.transcript,
              (std::vector<std::string>{"send 2d 09 03 01 00", "send 2e 0c 22 38 00", "discard"}))
        << tz;

    // The same moment as newyear, this time through the two replies of a clock read, so both ways
    // must agree on the seconds.
    link_.replies = {Reply(30, 12, 31), Reply(23, 59, 59)};
    int32_t read = 0;
    EXPECT_EQ(inout::McuControl(IOCTL_MCU_GET_CLOCK_TIME, &read), 0) << tz;
    EXPECT_EQ(read, 1924991999) << tz;
    link_.replies = {Reply(38, 1, 19), Reply(3, 14, 7)};  // the last second 32 bits hold
    // The accepted side of the 32-bit limit: one second later, 03:14:08, is refused in the
    // missing-reply test.
    EXPECT_EQ(inout::McuControl(IOCTL_MCU_GET_CLOCK_TIME, &read), 0) << tz;
    EXPECT_EQ(read, INT32_MAX) << tz;
  }
  // A variable that was unset is removed again, not set to an empty string, which would be a
  // different setting. The last tzset then applies the restored zone for the tests that follow.
  if (saved) setenv("TZ", saved_tz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
