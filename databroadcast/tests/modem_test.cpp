// The modem basic procedure over the set's modem line (a pty the test drives as the modem and the
// centre), its time-outs on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Utility.h"
#include "dbhost_line.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "sim/pty_modem.h"
#include "slim_dtv_peer.h"

namespace {

using sim::basic::EncodeFrame;
const std::string kEnq(1, '\x05'), kAck(1, '\x06'), kEot(1, '\x04'), kNak(1, '\x15');
const char kHost[] = "12345678";

class BasicProcedure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(modem_.Open(plat::Path("/dev/ttyS2")));
    dtvBasicProtocol_InitializePeer();
  }
  void TearDown() override {
    dtvBasicProtocol_DisconnectPeer();
    dtvBasicProtocol_FinalizePeer();
    Corv_Utility_Mont_Stop();
    modem_.Close();
  }

  // The modem hears the set's initialisation and the dial command.
  void Dial() {
    ASSERT_EQ(dtvBasicProtocol_ConnectPeer("0123456789", kHost, 0, 115200), 0);
    EXPECT_EQ(modem_.ReadUntil("\r"), "ate0\r");
    EXPECT_EQ(modem_.ReadUntil("\r"), "atv0\r");
    EXPECT_EQ(modem_.ReadUntil("\r"), "atdt 0123456789\r");
    EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), 0);
  }
  // Bytes the set answers nothing to: written, then waited for until the procedure took them.
  void Feed(const std::string& bytes) {
    const uint64_t before = dbhost::BasicProtocolInputs();
    ASSERT_TRUE(modem_.Write(bytes));
    ASSERT_TRUE(dbhost::BasicProtocolWaitInputs(before + 1));
  }
  // Bytes the set answers: written, then its answer read.
  std::string Exchange(const std::string& bytes, size_t answer) {
    EXPECT_TRUE(modem_.Write(bytes));
    std::string got = modem_.ReadBytes(answer);
    Settle();
    return got;
  }
  // The procedure finished what it was doing when it wrote what was read last (the time-out it
  // arms after an answer is armed), before the clock moves.
  void Settle() { dbhost::BasicProtocolInputs(); }
  // Line connected, echo and COM: the data phase.
  void Link() {
    Dial();
    EXPECT_EQ(Exchange("1\r", 9), std::string(kHost) + "\r");
    Feed(std::string(kHost) + "\r\n");
    Feed("\r\nCOM\r\n");
    ASSERT_EQ(dtvBasicProtocol_IsConnectedPeer(), SLIM_DTV_YES);
  }
  void ExpectHangUp() { EXPECT_NE(modem_.ReadUntil("ath\r"), ""); }
  uint32_t State() {
    uint32_t phase, state;
    dbhost::BasicProtocolPhaseState(&phase, &state);
    return state;
  }
  std::string Received() {
    uint32_t length = 0;
    EXPECT_EQ(dtvBasicProtocol_CheckReceivedPeer(&length), 1);
    std::string text(std::min<size_t>(length + 10, 4096), '\0');
    const int32_t n = dtvBasicProtocol_ReceiveTextDataPeer(&text[0], static_cast<int32_t>(text.size()));
    EXPECT_EQ(n, static_cast<int32_t>(length));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
  }

  plat::ScopedManualClock clock_;
  sim::PtyModem modem_;
};

// The modem's numeric answers to the dial, one character or two, and what the engine then sees.
TEST_F(BasicProcedure, DialAnswers) {
  struct Case {
    const char* answer;
    int32_t status;
    bool hangUp;
  } cases[] = {
      {"7\r", SLIM_DTV_CUTOFF, true},    // busy while dialling: hung up, cut off
      {"3\r", SLIM_DTV_CUTOFF, true},    // no carrier
      {"6\r", SLIM_DTV_CUTOFF, true},    // no dial tone
      {"12\r", SLIM_E_DTV_WOULDBLOCK, false},  // unusable: still dialling, code 11
      {"0\r", SLIM_E_DTV_WOULDBLOCK, false},   // OK is no dial result
      {"12", SLIM_E_DTV_WOULDBLOCK, false},    // no carriage return: incomplete
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Dial();
    Feed(c.answer);
    if (c.hangUp) ExpectHangUp();
    EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), c.status);
    uint32_t phase, state;
    dbhost::BasicProtocolPhaseState(&phase, &state);
    EXPECT_EQ(phase, c.hangUp ? 0u : 1u);
    dtvBasicProtocol_DisconnectPeer();
    modem_.ReadAvailable();
  }
}

TEST_F(BasicProcedure, ConnectedAnswersSendTheHostNumber) {
  for (const char* answer : {"1\r", "5\r", "10\r"}) {
    SCOPED_TRACE(answer);
    Dial();
    EXPECT_EQ(Exchange(answer, 9), std::string(kHost) + "\r");
    EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), 0);
    EXPECT_EQ(State(), 4u);  // waiting for the echo
    dtvBasicProtocol_DisconnectPeer();
    modem_.ReadAvailable();
  }
}

// An echo line shorter than eight characters is no echo: the set keeps waiting, so the COM behind
// it does not connect; the full echo does.
TEST_F(BasicProcedure, ShortEchoWaits) {
  Dial();
  EXPECT_EQ(Exchange("1\r", 9), std::string(kHost) + "\r");
  Feed("1234567\r\n");
  Feed("\r\nCOM\r\n");
  EXPECT_EQ(State(), 4u);
  EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), 0);
  dtvBasicProtocol_DisconnectPeer();
  modem_.ReadAvailable();
  Link();
  EXPECT_EQ(State(), 8u);
}

TEST_F(BasicProcedure, ThreeInvalidSignalsResendTheFourthTerminates) {
  Dial();
  EXPECT_EQ(Exchange("1\r", 9), std::string(kHost) + "\r");
  Feed(std::string(kHost) + "\r\n");
  for (int i = 0; i < 3; i++) EXPECT_EQ(Exchange("\r\nERR INV\r\n", 9), std::string(kHost) + "\r") << i;
  EXPECT_TRUE(modem_.Write("\r\nERR INV\r\n"));
  ExpectHangUp();
  EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), SLIM_DTV_CUTOFF);
}

TEST_F(BasicProcedure, LinkTextOverItsBufferIsRefused) {
  Dial();
  EXPECT_EQ(Exchange("1\r", 9), std::string(kHost) + "\r");
  EXPECT_TRUE(modem_.Write(std::string(65, 'x')));  // no line end in 65 bytes
  ExpectHangUp();
  EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), SLIM_DTV_CUTOFF);
}

TEST_F(BasicProcedure, CentreHangsUp) {
  Link();
  EXPECT_TRUE(modem_.Write("3\r"));
  ExpectHangUp();
  EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), SLIM_DTV_CUTOFF);
}

std::string Text(size_t size) {
  std::string t(size, '\0');
  for (size_t i = 0; i < size; i++) t[i] = static_cast<char>(i * 7 + i / 256);  // DLEs among them
  return t;
}

// Sends `text` as the centre acknowledges each step: the frames the set sent.
std::vector<std::string> SendAll(sim::PtyModem& modem, const std::string& text, size_t frames) {
  std::vector<std::string> seen;
  EXPECT_EQ(dtvBasicProtocol_SendTextDataPeer(text.data(), static_cast<int32_t>(text.size())), 0);
  EXPECT_EQ(modem.ReadBytes(1), kEnq);
  EXPECT_EQ(dtvBasicProtocol_CheckTransmittedPeer(), 0);
  for (size_t i = 0; i < frames; i++) {
    EXPECT_TRUE(modem.Write(kAck));
    std::string frame = modem.ReadUntil("\x10\x03");
    frame += modem.ReadBytes(2);
    seen.push_back(frame);
  }
  EXPECT_TRUE(modem.Write(kAck));
  EXPECT_EQ(modem.ReadBytes(1), kEot);
  return seen;
}

TEST_F(BasicProcedure, TextUnder2048GoesAsOneFrame) {
  Link();
  const std::string text = Text(2047);
  const auto frames = SendAll(modem_, text, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], EncodeFrame(1, text));
  Feed(kAck);
  EXPECT_EQ(dtvBasicProtocol_CheckTransmittedPeer(), 1);
}

TEST_F(BasicProcedure, TextOf2048GoesAsEightBlocksAndEot) {
  Link();
  const std::string text = Text(2048);
  const auto frames = SendAll(modem_, text, 8);
  ASSERT_EQ(frames.size(), 8u);
  for (size_t k = 0; k < 8; k++) {
    uint8_t bn = 0;
    std::string data;
    ASSERT_TRUE(sim::basic::DecodeFrame(frames[k], &bn, &data)) << k;
    EXPECT_EQ(bn, k + 1);
    EXPECT_EQ(data, text.substr(k * 256, 256));
  }
  Feed(kAck);
  EXPECT_EQ(dtvBasicProtocol_CheckTransmittedPeer(), 1);
}

// DLE is doubled on the line and counted once in the check code (CRC-16/ARC of 0x10 is 0xCC01,
// "123456789" 0xBB3D, by python3-crcmod's crc-16).
TEST_F(BasicProcedure, FrameBytes) {
  Link();
  auto frames = SendAll(modem_, "\x10", 1);
  EXPECT_EQ(frames.at(0), std::string("\x10\x02\x01\xFE\x10\x10\x10\x03\xCC\x01", 10));
  Feed(kAck);
  frames = SendAll(modem_, "123456789", 1);
  EXPECT_EQ(frames.at(0), std::string("\x10\x02\x01\xFE" "123456789" "\x10\x03\xBB\x3D", 17));
  Feed(kAck);
}

TEST_F(BasicProcedure, NakResendsTheFrame) {
  Link();
  ASSERT_EQ(dtvBasicProtocol_SendTextDataPeer("abc", 3), 0);
  EXPECT_EQ(modem_.ReadBytes(1), kEnq);
  EXPECT_EQ(Exchange(kNak, 1), kEnq);
  const std::string frame = EncodeFrame(1, "abc");
  EXPECT_EQ(Exchange(kAck, frame.size()), frame);
  EXPECT_EQ(Exchange(kNak, frame.size()), frame);
  EXPECT_EQ(Exchange(kAck, 1), kEot);
  EXPECT_EQ(Exchange(kNak, 1), kEot);
  Feed(kAck);
  EXPECT_EQ(dtvBasicProtocol_CheckTransmittedPeer(), 1);
}

TEST_F(BasicProcedure, SendRefusals) {
  EXPECT_EQ(dtvBasicProtocol_SendTextDataPeer(nullptr, 1), SLIM_E_DTV_ILLEGALPARAMETER);
  EXPECT_EQ(dtvBasicProtocol_SendTextDataPeer("x", 4097), SLIM_E_DTV_ILLEGALPARAMETER);
  EXPECT_EQ(dtvBasicProtocol_SendTextDataPeer("x", 1), -7);
  Link();
  ASSERT_EQ(dtvBasicProtocol_SendTextDataPeer("x", 1), 0);
  EXPECT_EQ(dtvBasicProtocol_SendTextDataPeer("x", 1), SLIM_E_DTV_GENERIC);
}

// The centre's side of one exchange: ENQ, the frames, EOT, each answered.
TEST_F(BasicProcedure, ReceivesText) {
  Link();
  EXPECT_EQ(Exchange(kEnq, 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(1, "hello "), 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(2, "w"), 1), kAck);  // frames of 1 to 3 data bytes too
  EXPECT_EQ(Exchange(EncodeFrame(3, std::string("\x10\x03x", 3)), 1), kAck);  // DLE ETX inside the data
  uint32_t length = 9;
  EXPECT_EQ(dtvBasicProtocol_CheckReceivedPeer(&length), 0);
  EXPECT_EQ(dtvBasicProtocol_ReceiveTextDataPeer(&length, 4), SLIM_E_DTV_GENERIC);  // busy
  EXPECT_EQ(Exchange(kEot, 1), kAck);
  EXPECT_EQ(Received(), std::string("hello w\x10\x03x", 10));
  EXPECT_EQ(dtvBasicProtocol_CheckReceivedPeer(&length), 0);
}

TEST_F(BasicProcedure, FrameInPiecesAndBytesAfterIt) {
  Link();
  EXPECT_EQ(Exchange(kEnq, 1), kAck);
  const std::string frame = EncodeFrame(1, "split across chunks");
  Feed(frame.substr(0, 7));
  Feed(frame.substr(7, frame.size() - 8));
  EXPECT_EQ(Exchange(frame.substr(frame.size() - 1) + "junk", 1), kAck);
  EXPECT_EQ(Exchange(kEot, 1), kAck);
  EXPECT_EQ(Received(), "split across chunks");
}

// A wrong complement or check code is answered with NAK; the text received before stays, and the
// block sent again is taken.
TEST_F(BasicProcedure, BadFramesGetNakEarlierTextKept) {
  Link();
  EXPECT_EQ(Exchange(kEnq, 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(1, "abc"), 1), kAck);
  std::string bad = EncodeFrame(2, "def");
  bad[3] = 0x00;  // complement of 2 is 0xFD
  EXPECT_EQ(Exchange(bad, 1), kNak);
  EXPECT_EQ(State(), 15u);
  bad = EncodeFrame(2, "def");
  bad[bad.size() - 1] ^= 1;
  EXPECT_EQ(Exchange(bad, 1), kNak);
  EXPECT_EQ(Exchange(EncodeFrame(2, "def"), 1), kAck);
  EXPECT_EQ(Exchange(kEot, 1), kAck);
  EXPECT_EQ(Received(), "abcdef");
}

// The centre did not hear the ACK and sends the block again: acknowledged, kept once.
TEST_F(BasicProcedure, RepeatedBlockKeptOnce) {
  Link();
  EXPECT_EQ(Exchange(kEnq, 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(1, "abc"), 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(1, "abc"), 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(2, "d"), 1), kAck);
  EXPECT_EQ(Exchange(kEot, 1), kAck);
  EXPECT_EQ(Received(), "abcd");
}

// More text than the 4096-byte receive buffer holds: the block that does not fit gets NAK and the
// text before stays; a unit longer than 2048 bytes is refused the same way.
TEST_F(BasicProcedure, FullBufferAndLongUnitGetNak) {
  Link();
  EXPECT_EQ(Exchange(kEnq, 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(1, std::string(2000, 'a')), 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(2, std::string(2000, 'b')), 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(3, std::string(200, 'c')), 1), kNak);
  EXPECT_EQ(Exchange(EncodeFrame(3, std::string(2100, 'c')), 1), kNak);
  EXPECT_EQ(Exchange(EncodeFrame(3, std::string(96, 'c')), 1), kAck);
  EXPECT_EQ(Exchange(kEot, 1), kAck);
  EXPECT_EQ(Received(), std::string(2000, 'a') + std::string(2000, 'b') + std::string(96, 'c'));
}

TEST_F(BasicProcedure, ReceiveHandsOutInParts) {
  Link();
  EXPECT_EQ(Exchange(kEnq, 1), kAck);
  EXPECT_EQ(Exchange(EncodeFrame(1, "abcdef"), 1), kAck);
  EXPECT_EQ(Exchange(kEot, 1), kAck);
  char buf[4];
  EXPECT_EQ(dtvBasicProtocol_ReceiveTextDataPeer(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(Received(), "ef");
  EXPECT_EQ(dtvBasicProtocol_ReceiveTextDataPeer(nullptr, 4), SLIM_E_DTV_GENERIC);
  uint32_t length;
  EXPECT_EQ(dtvBasicProtocol_CheckReceivedPeer(nullptr), SLIM_E_DTV_GENERIC);
  EXPECT_EQ(dtvBasicProtocol_CheckReceivedPeer(&length), 0);
}

// T1 (30 s) repeats the unanswered host number while retries last.
TEST_F(BasicProcedure, T1RepeatsTheHostNumber) {
  Dial();
  EXPECT_EQ(Exchange("1\r", 9), std::string(kHost) + "\r");
  for (int i = 0; i < 3; i++) {
    clock_->AdvanceMs(29999);
    clock_->AdvanceMs(1);
    EXPECT_EQ(modem_.ReadBytes(9), std::string(kHost) + "\r") << i;
    Settle();
  }
  clock_->AdvanceMs(30000);  // retries spent: nothing more, still waiting
  Feed(std::string(kHost) + "\r\n");
  Feed("\r\nCOM\r\n");
  EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), SLIM_DTV_YES);
  EXPECT_EQ(modem_.ReadAvailable(), "");
}

// T2 (10 s): an unanswered ENQ goes again three times, then the line is cut; a frame that does not
// come is asked for with NAK.
TEST_F(BasicProcedure, T2ExpiriesOnTheManualClock) {
  Link();
  ASSERT_EQ(dtvBasicProtocol_SendTextDataPeer("abc", 3), 0);
  EXPECT_EQ(modem_.ReadBytes(1), kEnq);
  for (int i = 0; i < 3; i++) {
    clock_->AdvanceMs(10000);
    EXPECT_EQ(modem_.ReadBytes(1), kEnq) << i;
    Settle();
  }
  clock_->AdvanceMs(10000);
  ExpectHangUp();
  EXPECT_EQ(dtvBasicProtocol_IsConnectedPeer(), SLIM_DTV_CUTOFF);
}

TEST_F(BasicProcedure, T2AsksForTheMissingFrame) {
  Link();
  EXPECT_EQ(Exchange(kEnq, 1), kAck);
  clock_->AdvanceMs(10000);
  EXPECT_EQ(modem_.ReadBytes(1), kNak);
  EXPECT_EQ(State(), 15u);
  EXPECT_EQ(Exchange(EncodeFrame(1, "late"), 1), kAck);
  EXPECT_EQ(Exchange(kEot, 1), kAck);
  EXPECT_EQ(Received(), "late");
}

TEST_F(BasicProcedure, ConnectRefusals) {
  EXPECT_EQ(dtvBasicProtocol_ConnectPeer(nullptr, kHost, 0, 0), SLIM_E_DTV_ILLEGALPARAMETER);
  EXPECT_EQ(dtvBasicProtocol_ConnectPeer("123\rath", kHost, 0, 0), SLIM_E_DTV_ILLEGALPARAMETER);
  EXPECT_EQ(dtvBasicProtocol_ConnectPeer("123", std::string(32, '1').c_str(), 0, 0), SLIM_E_DTV_ILLEGALPARAMETER);
  Dial();
  EXPECT_EQ(dtvBasicProtocol_ConnectPeer("123", kHost, 0, 0), SLIM_E_DTV_GENERIC);  // the line is in use
  dtvBasicProtocol_DisconnectPeer();
  modem_.Close();
  EXPECT_EQ(dtvBasicProtocol_ConnectPeer("123", kHost, 0, 0), SLIM_E_DTV_GENERIC);  // no modem
}

}  // namespace
