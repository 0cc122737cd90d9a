// The codes of the main program's display layer (source numbers, channel and signal codes) and the
// attribute items of the components, and the contrast scaling. Pure functions: no state, no lock,
// no log. Only the low byte of each code counts.
#include "client.h"

namespace {

struct Pair {
  uint8_t code;
  uint32_t item;
};

template <size_t N>
uint32_t Find(const Pair (&table)[N], uint32_t code, uint32_t otherwise) {
  const uint8_t key = uint8_t(code);
  for (const Pair& row : table)
    if (row.code == key) return row.item;
  return otherwise;
}

// Source number to channel code, for the main and the sub picture.
const Pair kSourceToChannel[] = {
    {0, 7}, {1, 0}, {2, 12}, {3, 1}, {4, 4}, {5, 5}, {6, 6}, {7, 9}, {9, 46}, {32, 25}, {34, 43}, {38, 48}, {41, 44},
};

// Channel code to input channel item (0x10000: no input).
const Pair kChannelToItem[] = {
    {0, 0x10005},  {1, 0x10006},  {2, 0x10007},  {4, 0x10008},  {5, 0x10001},  {6, 0x10002},
    {7, 0x10000},  {9, 0x10003},  {12, 0x10004}, {25, 0x10014}, {43, 0x10012}, {44, 0x10007},
    {45, 0x10011}, {46, 0x10011}, {47, 0x10015}, {48, 0x10009},
};

// Signal code to signal item; 0x20001 to 0x20008 are the analog colour systems "NO_SIGNAL",
// "NTSC", "PAL", "SECAM", "PALM", "PALCN", "NTSC443", "PAL60"; the others video and PC timings.
const Pair kSignalToItem[] = {
    {127, 0x20001}, {208, 0x20002}, {233, 0x20002}, {188, 0x20003}, {235, 0x20003}, {205, 0x20004},
    {236, 0x20004}, {237, 0x20004}, {216, 0x20005}, {252, 0x20006}, {144, 0x20007}, {152, 0x20008},
    {129, 0x20009}, {249, 0x20009}, {131, 0x2000B}, {243, 0x2000B}, {161, 0x2000D}, {251, 0x2000D},
    {143, 0x2000F}, {255, 0x2000F}, {135, 0x20013}, {247, 0x20013}, {133, 0x20014}, {245, 0x20014},
    {159, 0x20015}, {253, 0x20015}, {193, 0x20040}, {195, 0x20041}, {197, 0x20042}, {199, 0x20043},
    {201, 0x20045}, {203, 0x20046}, {207, 0x20049}, {209, 0x2004A}, {211, 0x2004C}, {213, 0x2004D},
    {215, 0x2004F}, {217, 0x20050}, {239, 0x20051}, {221, 0x20052}, {227, 0x20053}, {231, 0x20053},
    {241, 0x20055}, {219, 0x20056}, {223, 0x20057}, {225, 0x20059},
};

// Signal code to the composite output's colour system: "PAL", "PALM", "PAL60", "NTSC443", "NTSC".
const Pair kCVBSOutSignal[] = {
    {188, 0xD0000}, {216, 0xD0001}, {152, 0xD0003}, {144, 0xD0004}, {208, 0xD0006},
};

// Source number to the composite output's input item (0xB0011 and 0xB0013 repeat the main and
// the sub picture).
const Pair kCVBSOutInput[] = {
    {0, 0xB0014},   {1, 0xB0004},  {2, 0xB0003},  {4, 0xB0007},   {5, 0xB0000},   {7, 0xB0002},
    {9, 0xB000C},   {32, 0xB0010}, {34, 0xB000D}, {254, 0xB0011}, {255, 0xB0013},
};

const Pair kCVBSOutOutput[] = {{0, 0xC0000}, {1, 0xC0001}, {2, 0xC0000}};

}  // namespace

uint32_t SignalMapToHXD(uint32_t signal) { return Find(kSignalToItem, signal, 0x20000); }
uint32_t CVBSOutSignalMapToHXD(uint32_t signal) { return Find(kCVBSOutSignal, signal, 0xFFFFFFFFu); }
uint32_t SourceMapToChannel(uint32_t source) { return Find(kSourceToChannel, source, 255); }
uint32_t ChannelMapToHXD(uint32_t channel) { return Find(kChannelToItem, channel, 0); }
uint32_t CVBSOutInputChannelMapToHXD(uint32_t source) { return Find(kCVBSOutInput, source, 0xB0014); }
uint32_t CVBSOutOutputChannelMapToHXD(uint32_t output) { return Find(kCVBSOutOutput, output, 0xFFFFFFFFu); }

// ((v * 100 - 4500) / 229) * 511 / 100 in unsigned 32-bit arithmetic, each division truncating:
// 45 gives 0, 274 gives 511. An input below 45 gives 0 (the subtraction would wrap).
int32_t CONTRAST_MapUICurve(uint32_t* out, const uint32_t* in) {
  if (!out || !in) return 0;
  const uint32_t v = *in;
  *out = v < 45 ? 0 : ((v * 100u - 4500u) / 229u) * 511u / 100u;
  return 1;
}
