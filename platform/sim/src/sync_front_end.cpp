// The analog capture's sync front end: counters, widths, polarity and the separator's readings of
// a driven signal.
#include "sim/sync_front_end.h"

#include <cmath>

namespace sim {

namespace {
const uint8_t kCapturePages[] = {5, 6};
const uint8_t kCounterRegisters[] = {109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119};

// Both top bits must be set together on one page; 0x80 on page 5 and 0x40 on page 6 do not add up
// to a selection.
bool SeparatorOnGreen(const VideoProcessorModel::Peek& peek) {
  return (peek(5, 75) & 0xC0) == 0xC0 || (peek(6, 75) & 0xC0) == 0xC0;
}
}  // namespace

// The low three bits give 1 to 5 for values 0 to 4 and fall back to 1 above that; bits 3 and 4
// each double the result. 0x1A gives 3, then 6, then 12.
uint8_t SyncFrontEndModel::Divider(uint8_t v) {
  uint8_t d = uint8_t((v & 7) + 1);
  if ((v & 7) >= 5) d = 1;
  if (v & 0x08) d = uint8_t(d * 2);
  if (v & 0x10) d = uint8_t(d * 2);
  return d;
}

SyncFrontEndModel::SyncFrontEndModel(VideoProcessorModel& vp, uint16_t pllWord, uint8_t dividerSetting)
    : vp_(vp), pll_(pllWord), divider_(dividerSetting) {
  vp_.Set(16, 22, dividerSetting);
  vp_.SetAbsolute(kPllRegister, pllWord);
  for (uint8_t page : kCapturePages) {
    for (uint8_t reg : kCounterRegisters) {
      vp_.OnRead(page, reg, [this, page, reg](const VideoProcessorModel::Peek& peek) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a read of 109 takes a new sample, and it uses up one queued entry even when the
        // separator cannot see it. The other registers answer from what that read latched, so a
        // reader must start with 109 to get counters of one signal.
        if (reg == 109) {
          if (!queue_.empty()) {
            sample_ = queue_.front();
            queue_.pop_front();
          } else {
            sample_ = steady_;
          }
          latched_ = Sees(sample_, peek) ? Count(sample_) : Counters();
        }
        (void)page;
        return Answer(reg, peek);
      });
    }
  }
  // Looks at the front of the queue without removing it, so this describes the sample that the
  // next read of 109 will latch.
  vp_.OnRead(34, 34, [this](const VideoProcessorModel::Peek& peek) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Signal& s = queue_.empty() ? steady_ : queue_.front();
    return Sees(s, peek) ? s.level : uint8_t(0);
  });
  vp_.OnRead(34, 36, [this](const VideoProcessorModel::Peek& peek) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Signal& s = queue_.empty() ? steady_ : queue_.front();
    return Sees(s, peek) ? uint8_t(0) : uint8_t(1);
  });
}

SyncFrontEndModel::~SyncFrontEndModel() {
  // The handlers capture this object, so they are taken out before it goes; the video processor
  // must outlive it.
  for (uint8_t page : kCapturePages)
    for (uint8_t reg : kCounterRegisters) vp_.OnRead(page, reg, nullptr);
  vp_.OnRead(34, 34, nullptr);
  vp_.OnRead(34, 36, nullptr);
}

void SyncFrontEndModel::Drive(const Signal& signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries still queued are answered first; the new steady signal shows once they are used up.
  steady_ = signal;
}

void SyncFrontEndModel::Queue(std::vector<Signal> samples) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.assign(samples.begin(), samples.end());
}

double SyncFrontEndModel::ChipClockMHz() const {
  // M is the low byte, N the next two bits, P the top six. 0x012A gives M 42, N 1, P 0: 50 * 24 /
  // 2 = 600, then 150 after P, and 300 MHz with a divider of 1.
  const double m = pll_ & 0xFF, n = (pll_ >> 8) & 3, p = pll_ >> 10;
  double f = (m + 8) * 24 / (n + 1);
  f = p == 32 ? f / 2 : f / (p + 2) / 2;
  return 2 * f / Divider(divider_);
}

bool SyncFrontEndModel::Sees(const Signal& s, const VideoProcessorModel::Peek& peek) const {
  return s.present && (s.onLuma || s.syncOnGreen == SeparatorOnGreen(peek));
}

// The polarity bits follow the signal as it is now, not the last sample.
uint8_t SyncFrontEndModel::Polarity(const VideoProcessorModel::Peek& peek) const {
  const Signal& s = queue_.empty() ? steady_ : queue_.front();
  if (!Sees(s, peek)) return 0;
  return uint8_t((s.hPositive ? 2 : 0) | (s.vPositive ? 1 : 0));
}

SyncFrontEndModel::Counters SyncFrontEndModel::Count(const Signal& s) const {
  Counters c;
  const double clock = ChipClockMHz();
  // Chip clocks in one line: 150 MHz at 15625 Hz gives 9600. The mask keeps 14 bits, so larger
  // counts wrap.
  if (s.hHz > 0) c.lines = uint16_t(std::lround(clock * 1e6 / s.hHz) & 0x3FFF);
  if (s.vHz > 0) c.frames = uint16_t(std::lround(s.hHz / s.vHz) & 0x3FFF);
  c.hWidth = uint16_t(std::lround(s.hSyncUs * clock) & 0x1FFF);
  c.vWidth = s.vSyncLines;
  c.hPositive = s.hPositive;
  c.vPositive = s.vPositive;
  c.progressive = s.progressive;
  return c;
}

uint8_t SyncFrontEndModel::Answer(uint8_t reg, const VideoProcessorModel::Peek& peek) const {
  const Counters& c = latched_;
  // The width appears under the signal's own polarity and the opposite one reads zero.
  const uint16_t hPos = c.hPositive ? c.hWidth : 0, hNeg = c.hPositive ? 0 : c.hWidth;
  const uint16_t vPos = c.vPositive ? c.vWidth : 0, vNeg = c.vPositive ? 0 : c.vWidth;
  switch (reg) {
    case 109: return uint8_t(c.lines);
    case 110: return uint8_t(c.frames);
    case 111: return uint8_t(((c.lines >> 8) & 0x0F) << 4 | ((c.frames >> 8) & 0x0F));
    case 112: return uint8_t(hPos);
    case 113: return uint8_t(hNeg);
    case 114: return uint8_t(((hPos >> 8) & 0x0F) << 4 | ((hNeg >> 8) & 0x0F));
    case 115: return uint8_t(vPos);
    case 116: return uint8_t(vNeg);
    case 117: return uint8_t(((vPos >> 8) & 0x0F) << 4 | ((vNeg >> 8) & 0x0F));
    case 118:
      return uint8_t(((hPos >> 12) & 1) << 5 | ((hNeg >> 12) & 1) << 4 | ((vPos >> 12) & 1) << 3 |
                     ((vNeg >> 13) & 1) << 2 | Polarity(peek));
    case 119:
      // Holds the top two bits of both counts: 9600 is 0x2580, read as 0x80 in 109, 5 in the high
      // nibble of 111 and 2 here. Bit 0 is set even without a signal.
      return uint8_t(((c.lines >> 12) & 3) << 6 | ((c.frames >> 12) & 3) << 4 | (c.progressive ? 2 : 0) | 1);
    default: return 0;
  }
}

}  // namespace sim
