// The serial frame: building, checking and gathering frames from a byte stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "serialbridge/Protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the payload by value because the builder writes the length byte into it; the caller's
// bytes stay as they were. Returns the whole frame, start byte to end byte.
Bytes Wrap(Bytes payload) {
  size_t n = payload.size();
  payload.push_back(0xAA);  // the spare byte, overwritten with L
  Bytes out(n + 4);
  EXPECT_EQ(Protocol_wrap_puart(out.data(), payload.data(), static_cast<int>(n)), static_cast<int>(n + 4));
  EXPECT_EQ(payload[n], n + 1);
  return out;
}

TEST(Protocol, WrapsThePowerOnModeRequest) {
  // 0x31 plus the length byte 0x06 gives 0x37, and 0x100 - 0x37 is the checksum 0xC9.
  EXPECT_EQ(Wrap({0x31, 0, 0, 0, 0}), (Bytes{0xFF, 0x31, 0, 0, 0, 0, 0x06, 0xC9, 0xFE}));
}

TEST(Protocol, WrapsAnEmptyPayloadAndRefusesAnOversizedOne) {
  // With no payload only L = 1 is summed, so the checksum is 0xFF, the same value as the start
  // byte.
  EXPECT_EQ(Wrap({}), (Bytes{0xFF, 0x01, 0xFF, 0xFE}));
  Bytes big(256, 1), out(300);
  EXPECT_EQ(Protocol_wrap_puart(out.data(), big.data(), 255), -1);
  EXPECT_EQ(Protocol_wrap_puart(out.data(), big.data(), -1), -1);
  // 254 is the largest payload: L becomes 255, the most one byte holds, and is written to
  // big[254].
  EXPECT_EQ(Protocol_wrap_puart(out.data(), big.data(), 254), 258);
}

TEST(Protocol, ParseMovesPayloadAndLengthByteToTheFront) {
  Bytes frame = Wrap({0x61, 0x85, 0x00, 0x00, 0x00});
  frame.push_back(0x55);  // room for the terminator is inside the frame; this byte must survive
  int result = -1;
  ASSERT_EQ(Protocol_parse_puart(frame.data(), 9, &result), 1);
  // Five payload bytes plus the length byte; the terminator then lands on index 6, where L stood
  // before the move.
  EXPECT_EQ(result, 6);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 7), (Bytes{0x61, 0x85, 0, 0, 0, 6, 0}));
  EXPECT_EQ(frame[9], 0x55);
}

TEST(Protocol, ParseRejectsDamagedFramesAndLeavesThemAlone) {
  // Each row fails one check. The frame without an end byte still has a sum of 0, and so does the
  // three-byte one, which only the length check refuses.
  struct Case {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"checksum off by one", {0xFF, 0x31, 0, 0, 0, 0, 0x06, 0xC8, 0xFE}},
      {"payload byte flipped", {0xFF, 0x31, 0, 1, 0, 0, 0x06, 0xC9, 0xFE}},
      {"no end byte", {0xFF, 0x31, 0, 0, 0, 0, 0x06, 0xC9, 0xFD}},
      {"too short", {0xFF, 0x00, 0xFE}},
      {"empty", {}},
  };
  for (Case& c : cases) {
    Bytes before = c.frame;
    int result = 77;
    EXPECT_EQ(Protocol_parse_puart(c.frame.data(), static_cast<int>(c.frame.size()), &result), 0) << c.what;
    EXPECT_EQ(result, 77) << c.what;
    EXPECT_EQ(c.frame, before) << c.what;
  }
}

// Copies each frame out before Clear(), since the next byte pushed reuses the buffer. An
// unfinished frame and the dropped count stay in the assembler.
std::vector<Bytes> Gather(serialbridge::FrameAssembler& a, const Bytes& stream) {
  std::vector<Bytes> frames;
  for (uint8_t b : stream) {
    if (a.Push(b)) {
      frames.emplace_back(a.data(), a.data() + a.size());
      a.Clear();
    }
  }
  return frames;
}

TEST(FrameAssembler, FindsFramesBetweenNoiseAndAcrossFrameBytesInsideThePayload) {
  Bytes f1 = Wrap({0x61, 0x05, 0, 0, 0});
  // The 0xFE at index 2 comes before four bytes are gathered; the one at index 4 finds 0xFE, not
  // 2, two places before it. Only the last, at index 8, matches L = 6.
  Bytes f2 = Wrap({0x73, 0xFE, 0xFF, 0xFE, 0x02});  // start and end bytes inside the payload
  Bytes f3 = Wrap({0x78, 0x12, 0x34, 0x56, 0x78});
  Bytes stream = {0x00, 0x13, 0xFE};
  stream.insert(stream.end(), f1.begin(), f1.end());
  stream.insert(stream.end(), f2.begin(), f2.end());
  stream.push_back(0x42);
  stream.insert(stream.end(), f3.begin(), f3.end());
  serialbridge::FrameAssembler a;
  std::vector<Bytes> frames = Gather(a, stream);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], f1);
  EXPECT_EQ(frames[1], f2);
  EXPECT_EQ(frames[2], f3);
  // Three noise bytes before the first frame and the 0x42 between the second and third.
  EXPECT_EQ(a.dropped(), 4u);
}

TEST(FrameAssembler, GivesUpAnOverlongFrameAndResynchronises) {
  Bytes stream = {0xFF};
  stream.insert(stream.end(), 300, 0x11);  // a start byte followed by junk that never completes
  Bytes good = Wrap({0x61, 0x01, 0, 0, 0});
  stream.insert(stream.end(), good.begin(), good.end());
  serialbridge::FrameAssembler a;
  std::vector<Bytes> frames = Gather(a, stream);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], good);
  // The buffer fills at 258 bytes and holds no second 0xFF, so all 258 go; the remaining 43 junk
  // bytes are then dropped singly.
  EXPECT_EQ(a.dropped(), 301u);
}

// At 258 bytes the frame completes and fills the limit on the same byte, so Push must test for
// completion before giving up.
TEST(FrameAssembler, GathersTheLongestFrame) {
  Bytes payload(254, 0x5A);
  Bytes frame = Wrap(payload);
  serialbridge::FrameAssembler a;
  std::vector<Bytes> frames = Gather(a, frame);
  ASSERT_EQ(frames.size(), 1u);
  int result = 0;
  ASSERT_EQ(Protocol_parse_puart(frames[0].data(), static_cast<int>(frames[0].size()), &result), 1);
  EXPECT_EQ(result, 255);
}

}  // namespace
