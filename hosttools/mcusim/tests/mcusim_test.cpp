// The simulated microcontroller on its own: the test plays serialbridge on the other end of the line.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcusim/McuSim.h"
#include "serialbridge/Protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A socket pair takes the place of the line: the simulator works on fds_[0], and the test reads
// and writes fds_[1].
class Sim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    sim_ = new mcusim::McuSim(fds_[0]);
    sim_->Start();
  }
  void TearDown() override {
    // The test owns both descriptors. The simulator is stopped and deleted before they close,
    // because it was handed fds_[0].
    sim_->Stop();
    delete sim_;
    close(fds_[0]);
    close(fds_[1]);
  }
  void Write(Bytes payload) {
    // The length is taken before the extra byte is appended, so a five-byte payload is announced
    // as 5 and becomes a nine-byte frame.
    size_t n = payload.size();
    payload.push_back(0);
    Bytes frame(n + 4);
    Protocol_wrap_puart(frame.data(), payload.data(), static_cast<int>(n));
    ASSERT_EQ(write(fds_[1], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  // The next frame's payload (without its length byte), or empty after timeout_ms.
  Bytes Read(int timeout_ms = 3000) {
    uint8_t byte;
    for (;;) {
      struct pollfd p = {fds_[1], POLLIN, 0};
      // The timeout starts anew for each byte, so a frame that trickles in may take longer than
      // timeout_ms in total.
      if (poll(&p, 1, timeout_ms) <= 0) return {};
      // Reading one byte at a time leaves the start of a following frame in the socket for the
      // next call.
      if (read(fds_[1], &byte, 1) != 1) return {};
      if (!assembler_.Push(byte)) continue;
      // The bytes are copied out before Clear empties the assembler for the next frame.
      Bytes f(assembler_.data(), assembler_.data() + assembler_.size());
      assembler_.Clear();
      int result = 0;
      // A frame that fails the parse gives the single byte 0xEE, so a failed comparison can tell
      // it from the empty result of a timeout.
      if (!Protocol_parse_puart(f.data(), static_cast<int>(f.size()), &result)) return {0xEE};
      // The payload now starts at the front of f, and result counts the length byte as well: a
      // result of 6 gives the five payload bytes.
      return Bytes(f.begin(), f.begin() + result - 1);
    }
  }
  // Reads the answer before returning, so requests made one after the other cannot have their
  // answers mixed up. With replies switched off it would wait out the full default timeout.
  Bytes Ask(uint8_t command, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) {
    Write({command, a, b, c, d});
    return Read();
  }

  int fds_[2];
  mcusim::McuSim* sim_ = nullptr;
  serialbridge::FrameAssembler assembler_;
};

// The payload that acknowledges a command which returns no data; answers that carry data start
// with 0xF3 instead, as Reply builds them.
const Bytes kAck = {0xF1, 0, 0, 0, 0};
Bytes Reply(uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) { return {0xF3, a, b, c, d}; }

TEST_F(Sim, AnswersEveryRequest) {
  // The mode and the drive status get different values, so an answer taken from the wrong field
  // would show.
  sim_->Update([](mcusim::McuState& s) {
    s.version = 0x010203;
    s.power_on_mode = 5;
    s.power_on_drive_status = 6;
    s.image_address[0] = 0x12345678;
    s.image_address[1] = 0x9abcdef0;
  });
  // Numbers travel with the high byte first: version 0x010203 is answered as 1, 2, 3, and image
  // address 0x12345678 as 0x12, 0x34, 0x56, 0x78.
  EXPECT_EQ(Ask(0x32), Reply(1, 2, 3));
  EXPECT_EQ(Ask(0x31), Reply(6));
  EXPECT_EQ(Ask(0x53), Reply(5));
  EXPECT_EQ(Ask(0x39), Reply(0x00, 0x1c, 0x7e));
  EXPECT_EQ(Ask(0x40), Reply(0x00, 0x00, 0x01));
  EXPECT_EQ(Ask(0x54), Reply(0x12, 0x34, 0x56, 0x78));
  EXPECT_EQ(Ask(0x55), Reply(0x9a, 0xbc, 0xde, 0xf0));
  // Set the clock, read it back (the seconds may have moved on by the time it answers).
  EXPECT_EQ(Ask(0x0e, 9, 3, 1), kAck);
  // Date and time are the two halves of one setting, so the time frame must directly follow the
  // date frame.
  EXPECT_EQ(Ask(0x0f, 12, 34, 56), kAck);
  EXPECT_EQ(Ask(0x37), Reply(9, 3, 1));
  Bytes t = Ask(0x38);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1], 12);
  EXPECT_EQ(t[2], 34);
  EXPECT_GE(t[3], 56);
  // Starting at second 56 leaves more than three seconds before the minute would change, which
  // keeps the checks of hour and minute stable.
  EXPECT_LE(t[3], 59);
  // Writing the MAC address changes what it reads.
  EXPECT_EQ(Ask(0x41, 0xa0, 0xa1, 0xa2), kAck);
  EXPECT_EQ(Ask(0x42, 0xa3, 0xa4, 0xa5), kAck);
  EXPECT_EQ(Ask(0x39), Reply(0xa0, 0xa1, 0xa2));
  EXPECT_EQ(Ask(0x40), Reply(0xa3, 0xa4, 0xa5));
  EXPECT_EQ(sim_->State().pairing_errors, 0);
}

TEST_F(Sim, RecordsWhatItIsToldToDo) {
  const std::vector<Bytes> commands = {
      {0x01, 0, 0, 0, 0},       {0x02, 0, 0, 0, 0},       {0x05, 0x01, 0x14, 0, 0}, {0x13, 3, 0, 0, 0},
      {0x14, 14, 0, 0, 0},      {0x15, 0, 0, 0, 0},       {0x15, 0, 0, 0, 0},       {0x16, 0, 0, 0, 0},
      {0x17, 1, 0, 0, 0},       {0x21, 41, 0, 1, 0},      {0x22, 7, 0, 0, 0},       {0x2b, 1, 0, 0, 0},
      {0x2d, 9, 3, 1, 0},       {0x2e, 12, 34, 56, 0},    {0x2d, 0, 0, 0, 2},       {0x2e, 0, 0, 0, 2},
      {0x2f, 1, 0, 0, 0},       {0x43, 0, 0, 0, 0},       {0x04, 0, 0, 0, 0},       {0x66, 0, 0, 0, 0},
  };
  for (const Bytes& c : commands) {
    // Write returns nothing, so the comma operator runs it first and then compares what Read
    // returns. Even the command the simulator does not know is acknowledged.
    EXPECT_EQ((Write(c), Read()), kAck) << int(c[0]);
  }
  mcusim::McuState s = sim_->State();
  EXPECT_EQ(s.power_offs, 1);
  EXPECT_EQ(s.mute_on, 1);
  // The two data bytes 0x01 and 0x14 join with the high byte first to 0x0114.
  EXPECT_EQ(s.watchdog_value, 0x0114);
  EXPECT_EQ(s.power_state, 3);
  EXPECT_EQ(s.source_code, 14);
  // Both kicks count although the second is also recorded as a duplicate: a repeated frame is
  // noted but still acts here.
  EXPECT_EQ(s.watchdog_kicks, 2);
  EXPECT_EQ(s.auto_resets, 1);
  EXPECT_EQ(s.key_lock, 1);
  EXPECT_EQ(s.gpio41, 1);
  EXPECT_EQ(s.power_on_mode, 7);
  EXPECT_EQ(s.backlight_on, 0);
  EXPECT_TRUE(s.service[0].set);
  EXPECT_EQ(s.service[0].hour, 12);
  // The date and time of kind 2 were sent as all zeros, which leaves that service time unset
  // rather than set to a date of zero.
  EXPECT_FALSE(s.service[2].set);
  EXPECT_EQ(s.sw_state, 1);
  EXPECT_EQ(s.resets, 1);
  EXPECT_EQ(s.pro_actives, 1);
  EXPECT_EQ(s.unknown_commands, 1);
  EXPECT_EQ(s.duplicates, 1);  // the second watchdog kick looks like a resend
  EXPECT_EQ(s.pairing_errors, 0);
}

// The power off and the microcontroller's reset cut the main processor's power; the automatic reset
// (0x16) and everything else does not.
TEST_F(Sim, ThePowerOffAndTheResetCutThePower) {
  struct Case {
    uint8_t command;
    // The running total expected after this command, not what the command adds. The first 0x01
    // brings it to 1 and its repeat keeps 1; the first 0x43 brings it to 2, and nothing after that
    // raises it.
    int cuts;
  };
  // A frame sent again (the bridge's resend after a late answer) is answered but cuts nothing more.
  for (const Case& c : {Case{0x16, 0}, Case{0x13, 0}, Case{0x01, 1}, Case{0x01, 1}, Case{0x43, 2}, Case{0x43, 2},
                        Case{0x2f, 2}}) {
    // The data byte is the same in each call, so the second of two equal commands is an exact copy
    // and is taken for a resend.
    EXPECT_EQ(Ask(c.command, 1), kAck);
    EXPECT_EQ(sim_->State().power_cuts, c.cuts) << int(c.command);
  }
  EXPECT_NE(sim_->Describe().find(" power_cuts=2"), std::string::npos) << sim_->Describe();
  // The resends are left out of these counters too, unlike the watchdog kicks, where each copy
  // counts.
  EXPECT_EQ(sim_->State().power_offs, 1);
  EXPECT_EQ(sim_->State().resets, 1);
}

// "wake" takes the earliest service time the main program set, moves the clock there (never back),
// clears it and answers the power-on mode the main program will read.
TEST_F(Sim, WakeMovesTheClockToTheNextWakeUpAndSetsItsMode) {
  constexpr int64_t kMarch14Noon = 1300104000;  // 2011-03-14 12:00:00 UTC
  sim_->Update([](mcusim::McuState& s) { s.clock_seconds = kMarch14Noon; });
  // Service times as the main program sends them: year - 2000, month, day, kind; hour, minute,
  // second, kind.
  const std::vector<Bytes> times = {
      {0x2d, 11, 3, 15, 1}, {0x2e, 20, 0, 0, 1},   // programme guide 2011-03-15 20:00
      {0x2d, 11, 3, 18, 4}, {0x2e, 19, 30, 0, 4},  // BS logos 2011-03-18 19:30
      {0x2d, 11, 3, 16, 0}, {0x2e, 7, 0, 0, 0},    // automatic power-on 2011-03-16 07:00
      {0x2d, 11, 3, 16, 3}, {0x2e, 7, 0, 0, 3},    // frequency lists at the same time
  };
  // The times are sent out of order on purpose, so the order of the wake-ups below comes from
  // comparing them and not from the order of arrival.
  for (const Bytes& t : times) EXPECT_EQ((Write(t), Read()), kAck);
  struct Step {
    const char* answer;
    uint8_t mode;
    int64_t clock_at_least;
  };
  // Kinds 1, 0, 3 and 4 come up in this order and give modes 2, 3, 6 and 7. Kinds 0 and 3 share
  // one time, and each takes a wake of its own, kind 0 first. The offsets count from noon on the
  // 14th: 20:00 on the 15th is one day and eight hours later, 07:00 on the 16th two days less five
  // hours.
  const Step steps[] = {
      {"ok mode 2 at 2011-03-15 20:00:00", 2, kMarch14Noon + 86400 + 8 * 3600},
      {"ok mode 3 at 2011-03-16 07:00:00", 3, kMarch14Noon + 2 * 86400 - 5 * 3600},
      {"ok mode 6 at 2011-03-16 07:00:00", 6, kMarch14Noon + 2 * 86400 - 5 * 3600},
      {"ok mode 7 at 2011-03-18 19:30:00", 7, kMarch14Noon + 4 * 86400 + 7 * 3600 + 1800},
  };
  bool quit = false;
  for (const Step& step : steps) {
    EXPECT_EQ(mcusim::RunCommand(*sim_, "wake", &quit), step.answer);
    EXPECT_EQ(Ask(0x31), Reply(step.mode));
    // The clock keeps running after the jump, so only a lower limit can be checked.
    EXPECT_GE(sim_->State().clock_seconds, step.clock_at_least);
  }
  // Each wake cleared the time it used, so after four of them nothing is left.
  EXPECT_EQ(mcusim::RunCommand(*sim_, "wake", &quit), "error: no wake-up set");
  for (const mcusim::ServiceTime& t : sim_->State().service) EXPECT_FALSE(t.set);

  // A software download time already past: the clock stays where it is.
  const int64_t before = sim_->State().clock_seconds;
  EXPECT_EQ((Write({0x2d, 11, 3, 1, 2}), Read()), kAck);
  EXPECT_EQ((Write({0x2e, 3, 0, 0, 2}), Read()), kAck);
  // The answer gives the clock's time, not the requested 1 March. Only the first 23 characters, up
  // to the date, are compared, because the seconds have moved on by an unknown amount.
  EXPECT_EQ(mcusim::RunCommand(*sim_, "wake", &quit).compare(0, 23, "ok mode 5 at 2011-03-18"), 0);
  EXPECT_GE(sim_->State().clock_seconds, before);
  EXPECT_EQ(Ask(0x31), Reply(5));
}

// The error count runs on through the test. The pairs are 0x37 with 0x38, 0x39 with 0x40, and 0x2d
// with 0x2e, where the last pair must also agree on the kind in its fourth data byte.
TEST_F(Sim, PairingChecksTwoFrameCommands) {
  Ask(0x37);
  Ask(0x37);  // the bridge sending again: not an error
  Ask(0x38);
  EXPECT_EQ(sim_->State().pairing_errors, 0);
  Ask(0x39);
  Ask(0x32);  // another command between the halves of the MAC read
  EXPECT_EQ(sim_->State().pairing_errors, 1);
  Ask(0x38);  // a second half without its first
  EXPECT_EQ(sim_->State().pairing_errors, 2);
  Ask(0x2d, 9, 3, 1, 4);
  Ask(0x2e, 1, 2, 3, 5);  // the time of another kind
  EXPECT_EQ(sim_->State().pairing_errors, 3);
}

TEST_F(Sim, DamagedFrameGetsANegativeAcknowledgement) {
  // Written by hand, since Write would build a valid frame. It is complete enough to be taken as a
  // frame but fails the check, so it counts as bad and not as a command.
  Bytes frame = {0xFF, 0x32, 0, 0, 0, 0, 0x06, 0x00, 0xFE};
  ASSERT_EQ(write(fds_[1], frame.data(), frame.size()), 9);
  EXPECT_EQ(Read(), (Bytes{0xF2, 0, 0, 0, 0}));
  EXPECT_EQ(sim_->State().bad_frames, 1);
  EXPECT_EQ(sim_->State().commands, 0);
}

TEST_F(Sim, FaultsSilenceOrDelayTheAnswers) {
  sim_->SetNoReply(true);
  Write({0x32, 0, 0, 0, 0});
  Write({0x01, 0, 0, 0, 0});
  // Waiting out the 300 ms also gives the simulator time to handle both frames before power_offs
  // is read.
  EXPECT_EQ(Read(300), Bytes{});
  EXPECT_EQ(sim_->State().power_offs, 1) << "commands still act";
  sim_->SetNoReply(false);
  sim_->SetReplyDelayMs(150);
  // Taken before the request is written, so the measured time covers the whole delay and cannot
  // come out short of 150 ms.
  const uint64_t start = plat::GetClock().MonotonicMs();
  Write({0x32, 0, 0, 0, 0});
  EXPECT_EQ(Read(3000), Reply(1, 0, 0));
  EXPECT_GE(plat::GetClock().MonotonicMs() - start, 150u);
  EXPECT_EQ(sim_->State().replies_pending, 0);
}

TEST_F(Sim, SendsKeysRawValuesAndTheBridgeQuit) {
  mcusim::KeySpec ok;
  ASSERT_TRUE(mcusim::LookupKey("OK", &ok));
  EXPECT_TRUE(sim_->SendKey(ok, false));
  EXPECT_EQ(Read(), (Bytes{'a', 5, 0, 0, 0}));
  // A repeat sets the top bit of the key number: 17 is 0x11 and goes out as 0x91. The next byte is
  // the key's table.
  EXPECT_TRUE(sim_->SendKey({17, 1}, true));
  EXPECT_EQ(Read(), (Bytes{'a', 0x91, 1, 0, 0}));
  EXPECT_TRUE(sim_->SendRaw(0x12345678));
  EXPECT_EQ(Read(), (Bytes{'x', 0x12, 0x34, 0x56, 0x78}));
  EXPECT_TRUE(sim_->SendBridgeQuit());
  EXPECT_EQ(Read(), (Bytes{0x7D, 2, 0, 0, 0}));
  Write({0x71, 0, 0, 0, 0});
  // The acknowledgement gets no answer that Read could wait for, so the test waits for the counter
  // itself.
  EXPECT_TRUE(sim_->WaitFor([](const mcusim::McuState& s) { return s.events_acked == 1; }, 3000));
  // Four frames were sent above, but only three count as events.
  EXPECT_EQ(sim_->State().events_sent, 3);
}

// Names win over numbers: "1" is the key of that name, number 17, and not key number 1. Names must
// match in case. Numbers may be hexadecimal and end at 127, since the top bit of the byte on the
// line marks a repeat.
TEST(KeyNames, NamesAndNumbers) {
  struct Case {
    const char* name;
    bool found;
    int number;
  } cases[] = {{"OK", true, 5},      {"POWER", true, 29}, {"1", true, 17},   {"10", true, 45}, {"12", true, 46},
               {"CH_UP", true, 41},  {"MUTE", true, 38},  {"0x1a", true, 26}, {"127", true, 127}, {"128", false, 0},
               {"ok", false, 0},     {"", false, 0},      {"-1", false, 0},    {"MENU", true, 30},  {"GUIDE", true, 65},
               {"LIST", true, 60},   {"INFO", true, 7},   {"menu", false, 0}};
  for (const Case& c : cases) {
    mcusim::KeySpec k;
    EXPECT_EQ(mcusim::LookupKey(c.name, &k), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(k.number, c.number) << c.name;
    }
  }
}

TEST_F(Sim, CommandLines) {
  bool quit = false;
  EXPECT_EQ(mcusim::RunCommand(*sim_, "key OK", &quit), "ok");
  EXPECT_EQ(Read(), (Bytes{'a', 5, 0, 0, 0}));
  // Key 3 with the repeat bit is 0x83, and table2 is sent as 1 because tables count from zero on
  // the line.
  EXPECT_EQ(mcusim::RunCommand(*sim_, "key 0x3 repeat table2", &quit), "ok");
  EXPECT_EQ(Read(), (Bytes{'a', 0x83, 1, 0, 0}));
  EXPECT_EQ(mcusim::RunCommand(*sim_, "power", &quit), "ok");
  EXPECT_EQ(Read(), (Bytes{'a', 29, 0, 0, 0}));
  EXPECT_EQ(mcusim::RunCommand(*sim_, "raw 0x200004", &quit), "ok");
  EXPECT_EQ(Read(), (Bytes{'x', 0, 0x20, 0, 4}));
  EXPECT_EQ(mcusim::RunCommand(*sim_, "set version 4.5.6", &quit), "ok");
  EXPECT_EQ(Ask(0x32), Reply(4, 5, 6));
  EXPECT_EQ(mcusim::RunCommand(*sim_, "set power_on_mode 2", &quit), "ok");
  EXPECT_EQ(Ask(0x53), Reply(2));
  EXPECT_EQ(mcusim::RunCommand(*sim_, "fault noreply on", &quit), "ok");
  Write({0x32, 0, 0, 0, 0});
  EXPECT_EQ(Read(200), Bytes{});
  EXPECT_EQ(mcusim::RunCommand(*sim_, "fault none", &quit), "ok");
  // Setting the state first lets the wait below succeed at once; the acknowledgement also shows
  // that "fault none" brought the answers back.
  EXPECT_EQ(Ask(0x2f, 1), kAck);
  EXPECT_EQ(mcusim::RunCommand(*sim_, "wait sw_state 1 1000", &quit), "ok");
  EXPECT_NE(mcusim::RunCommand(*sim_, "state", &quit).find("sw_state=1"), std::string::npos);
  // All but the last of these are malformed or unknown. The last is well formed and fails by
  // running out of time, because the state stays 1 for its 10 ms.
  for (const char* bad : {"key NOPE", "key OK sideways", "raw", "fault late", "set version 1.2", "dance",
                          "wait sw_state 2 10"}) {
    EXPECT_EQ(mcusim::RunCommand(*sim_, bad, &quit).compare(0, 6, "error:"), 0) << bad;
  }
  EXPECT_FALSE(quit);
  // Here the command only answers and raises the flag; the simulator keeps running until TearDown
  // stops it.
  EXPECT_EQ(mcusim::RunCommand(*sim_, "quit", &quit), "ok");
  EXPECT_TRUE(quit);
}

}  // namespace
