// The code maps between the display layer's codes and the components' items, and the contrast
// scaling: tables of cases, and the signal map checked against the components' own reverse map.
#include <gtest/gtest.h>

#include "display/component_common.h"
#include "panelhost/panelhost.h"

namespace {

struct Case {
  uint32_t code;
  uint32_t item;
};

TEST(CodeMaps, SourceNumbersGoThroughChannelCodesToInputItems) {
  // source, channel code, input item; 255 ends at the first step.
  const struct {
    uint32_t source, channel, item;
  } cases[] = {
      {0, 7, 0x10000},  {1, 0, 0x10005},   {2, 12, 0x10004},  {3, 1, 0x10006},   {4, 4, 0x10008},
      {5, 5, 0x10001},  {6, 6, 0x10002},   {7, 9, 0x10003},   {9, 46, 0x10011},  {32, 25, 0x10014},
      {34, 43, 0x10012}, {38, 48, 0x10009}, {41, 44, 0x10007}, {8, 255, 0},        {10, 255, 0},
      {255, 255, 0},    {0x101, 0, 0x10005},  // only the low byte counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(c.channel, SourceMapToChannel(c.source));
    if (c.channel != 255) {
      EXPECT_EQ(c.item, ChannelMapToHXD(c.channel));
    }
  }
}

TEST(CodeMaps, ChannelCodesWithoutAnItemGiveZero) {
  const Case cases[] = {{2, 0x10007}, {45, 0x10011}, {47, 0x10015}, {3, 0}, {8, 0}, {49, 0}, {200, 0}, {0x300 + 5, 0x10001}};
  for (const Case& c : cases) EXPECT_EQ(c.item, ChannelMapToHXD(c.code)) << c.code;
}

TEST(CodeMaps, SignalCodes) {
  const Case cases[] = {
      {127, 0x20001}, {208, 0x20002}, {233, 0x20002}, {188, 0x20003}, {235, 0x20003}, {205, 0x20004},
      {236, 0x20004}, {237, 0x20004}, {216, 0x20005}, {252, 0x20006}, {144, 0x20007}, {152, 0x20008},
      {129, 0x20009}, {249, 0x20009}, {161, 0x2000D}, {133, 0x20014}, {159, 0x20015}, {239, 0x20051},
      {227, 0x20053}, {231, 0x20053}, {225, 0x20059}, {0, 0x20000},   {1, 0x20000},   {128, 0x20000},
      {254, 0x20000}, {0x1D0, 0x20002},
  };
  for (const Case& c : cases) EXPECT_EQ(c.item, SignalMapToHXD(c.code)) << c.code;
}

// The components turn a signal item back into a code (SignalMapToOrig, PC input or other): every
// item this map gives comes back to itself through that code.
TEST(CodeMaps, EverySignalItemRoundTripsThroughTheComponentsReverseMap) {
  int items = 0;
  for (uint32_t code = 0; code < 256; code++) {
    const uint32_t item = SignalMapToHXD(code);
    if (item == 0x20000) continue;
    items++;
    for (uint32_t channel : {0x10003u, 0x10005u}) {
      const uint8_t back = SignalMapToOrig(item, channel);
      EXPECT_EQ(item, SignalMapToHXD(back)) << "code " << code << " channel " << std::hex << channel;
    }
  }
  EXPECT_EQ(46, items);
}

TEST(CodeMaps, CompositeOutputSignalInputAndOutput) {
  const Case signals[] = {{188, 0xD0000}, {216, 0xD0001}, {152, 0xD0003}, {144, 0xD0004}, {208, 0xD0006},
                          {205, 0xFFFFFFFF} /* no SECAM output */, {252, 0xFFFFFFFF}, {0, 0xFFFFFFFF}};
  for (const Case& c : signals) EXPECT_EQ(c.item, CVBSOutSignalMapToHXD(c.code)) << c.code;
  const Case inputs[] = {{0, 0xB0014},   {1, 0xB0004},   {2, 0xB0003},   {3, 0xB0014}, {4, 0xB0007},
                         {5, 0xB0000},   {6, 0xB0014},   {7, 0xB0002},   {9, 0xB000C}, {32, 0xB0010},
                         {34, 0xB000D},  {254, 0xB0011}, {255, 0xB0013}, {100, 0xB0014}};
  for (const Case& c : inputs) EXPECT_EQ(c.item, CVBSOutInputChannelMapToHXD(c.code)) << c.code;
  const Case outputs[] = {{0, 0xC0000}, {1, 0xC0001}, {2, 0xC0000}, {3, 0xFFFFFFFF}, {0x100, 0xC0000}};
  for (const Case& c : outputs) EXPECT_EQ(c.item, CVBSOutOutputChannelMapToHXD(c.code)) << c.code;
}

TEST(CodeMaps, ContrastCurve) {
  // 45 to 274 onto 0 to 511, truncating at each division; below 45 stays 0 instead of wrapping.
  const Case cases[] = {{45, 0}, {46, 0}, {100, 122}, {159, 250}, {273, 505}, {274, 511}, {44, 0}, {0, 0}};
  for (const Case& c : cases) {
    uint32_t out = 0xFFFF;
    EXPECT_EQ(1, CONTRAST_MapUICurve(&out, &c.code));
    EXPECT_EQ(c.item, out) << c.code;
  }
  uint32_t in = 100;
  EXPECT_EQ(0, CONTRAST_MapUICurve(nullptr, &in));
}

}  // namespace
