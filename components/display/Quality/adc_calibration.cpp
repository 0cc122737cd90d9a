// The ADC calibration item: steers the three converter gains of the PC, component and SCART
// inputs until the test pattern shown on the input is captured at its target levels. It works on
// the chip's registers through the pixel probe; a run holds the caller's thread to the end.
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "quality_items.h"

namespace {

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("Quality");
  return s_log;
}
#define ADC_INFO(...) HYX_LOG(Log(), HYX_LOG_INFO, __VA_ARGS__)

const char kDashes[] = "----------------------------------------------------\n";
// Bounds a run whose error never settles, such as a gain held at 0 or 255 with the target still
// out of reach.
const int kPasses = 100;
// Gives nine samples to each of the eight bars when they share the capture width equally.
const int kRowSamples = 72;

// Takes an int so that a step past either end is still visible: 254 + 4 arrives as 258 and gives
// 255, 2 - 3 arrives as -1 and gives 0.
uint8_t ClampGain(int gain) { return uint8_t(gain < 0 ? 0 : gain > 255 ? 255 : gain); }

}  // namespace

// ------------------------------------------------------------------ targets

ZuResult TADCCalibration::SetPCTarget(_tagPixel target) {
  m_pcTarget = target;
  return ZU_OK;
}
ZuResult TADCCalibration::SetYpbprTarget(_tagPixel target) {
  m_ypbprTarget = target;
  return ZU_OK;
}
ZuResult TADCCalibration::SetSCARTTarget(_tagPixel target) {
  m_scartTarget = target;
  return ZU_OK;
}
// Tune uses this target for the PC channel when its `rgb` argument is 0, and the one from
// SetPCTarget otherwise.
ZuResult TADCCalibration::SetPCTargetYUV(_tagPixel target) {
  m_pcTargetYUV = target;
  return ZU_OK;
}
// A null pointer is accepted and still answers ZU_OK, as in the other target getters.
ZuResult TADCCalibration::GetPCTarget(_tagPixel* target) {
  if (target) *target = m_pcTarget;
  return ZU_OK;
}
ZuResult TADCCalibration::GetYpbprTarget(_tagPixel* target) {
  if (target) *target = m_ypbprTarget;
  return ZU_OK;
}
ZuResult TADCCalibration::GetSCARTTarget(_tagPixel* target) {
  if (target) *target = m_scartTarget;
  return ZU_OK;
}
ZuResult TADCCalibration::GetPCTargetYUV(_tagPixel* target) {
  if (target) *target = m_pcTargetYUV;
  return ZU_OK;
}

// ------------------------------------------------------------------ gains and the probe

void TADCCalibration::SetGainR(uint8_t gain) {
  // The gain accessors select page 32 themselves because pixel reads and chip set-up select other
  // pages between calls. The registers do not run in colour order: red is 152, blue 154, green
  // 156.
  kdSetPage(32);
  kdWriteReg(152, gain);
  ADC_INFO("ucGain = %x\n", gain);
}
void TADCCalibration::SetGainG(uint8_t gain) {
  kdSetPage(32);
  kdWriteReg(156, gain);
  ADC_INFO("ucGain = %x\n", gain);
}
void TADCCalibration::SetGainB(uint8_t gain) {
  kdSetPage(32);
  kdWriteReg(154, gain);
  ADC_INFO("ucGain = %x\n", gain);
}
uint8_t TADCCalibration::ReadGainR() {
  kdSetPage(32);
  return kdReadReg(152);
}
uint8_t TADCCalibration::ReadGainG() {
  kdSetPage(32);
  return kdReadReg(156);
}
uint8_t TADCCalibration::ReadGainB() {
  kdSetPage(32);
  return kdReadReg(154);
}

// Register 149 holds the top four bits of both coordinates, x in the high nibble and y in the low
// one, so positions are limited to 12 bits. For x = 720 (0x2D0), x >> 4 is 0x2D, whose high nibble
// 2 goes to 149, while 147 takes 0xD0.
ZuResult TADCCalibration::ReadPixel(uint16_t x, uint16_t y, _tagPixel* out) {
  kdSetVyroLogicalPage(0);
  kdWriteLogicalMask(149, 0xF0, uint8_t(x >> 4));
  kdWriteLogicalReg(147, uint8_t(x));
  kdWriteLogicalMask(149, 0x0F, uint8_t(y >> 8));
  kdWriteLogicalReg(148, uint8_t(y));
  // The probe needs time to capture the newly selected position before its colour registers are
  // read.
  hyxSleep(20);
  out->green = kdReadLogicalReg(155);
  out->blue = kdReadLogicalReg(156);
  out->red = kdReadLogicalReg(157);
  return ZU_OK;
}

// Halves two 12-bit sizes, each a low byte plus the low nibble of the next register. With 0xD0 in
// 84 and 2 in that nibble of 85, the size is 720 and x becomes 360.
void TADCCalibration::GetCaptureCenter(uint16_t* x, uint16_t* y) {
  kdSetVyroLogicalPage(5);
  *x = uint16_t((kdReadLogicalReg(84) + ((kdReadLogicalReg(85) & 0x0F) << 8)) / 2);
  *y = uint16_t((kdReadLogicalReg(87) + ((kdReadLogicalReg(88) & 0x0F) << 8)) / 2);
}

// Turns a bar's sample indices into a pixel column. Bounds 47 and 54 with a step of 10 give 101 *
// 10 / 2 = 505.
uint16_t TADCCalibration::BarMiddle(int bar) const {
  return uint16_t(((m_blocks[bar][0] + m_blocks[bar][1]) * m_sampleStep) / 2);
}

// Leaves raw sums, not averages, and sets m_sampleCount to the number of readings per colour. Tune
// and GetStep scale by that count, so the two must change together.
void TADCCalibration::ReadPixelBlock() {
  m_sumR = m_sumG = m_sumB = 0;
  _tagPixel p = {};
  if (m_channel == ADC_CHANNEL_YPBPR) {
    // Four lines, ten apart, are read from the detected row downwards. Each colour is taken from
    // its own bar, so this branch depends on the bounds left by DetectYpbprColorBar.
    for (int i = 0; i < 4; i++) {
      const uint16_t y = uint16_t(m_barRow + 10 * i);
      hyxSleep(40);
      ReadPixel(BarMiddle(0), y, &p);  // white: green
      ADC_INFO("Y = %d\n", m_barRow);
      ADC_INFO("G x= %d    read back =%x\n", BarMiddle(0), p.green);
      m_sumG += p.green;
      hyxSleep(40);
      ReadPixel(BarMiddle(5), y, &p);  // red
      ADC_INFO("R x= %d    read back =%x\n", BarMiddle(5), p.red);
      m_sumR += p.red;
      hyxSleep(40);
      ReadPixel(BarMiddle(6), y, &p);  // blue
      ADC_INFO("B x= %d    read back =%x\n", BarMiddle(6), p.blue);
      m_sumB += p.blue;
    }
    m_sampleCount = 4;
  } else {
    ADC_INFO("Center x:%d   y:%d\n", m_centerX, m_centerY);
    // A flat white pattern serves all three colours at once, so a 4 by 4 grid going right and down
    // from the centre in steps of 10 is enough.
    for (int c = 0; c < 4; c++) {
      for (int r = 0; r < 4; r++) {
        hyxSleep(20);
        ReadPixel(uint16_t(m_centerX + 10 * c), uint16_t(m_centerY + 10 * r), &p);
        m_sumR += p.red;
        m_sumG += p.green;
        m_sumB += p.blue;
      }
    }
    m_sampleCount = 16;
  }
  ADC_INFO("average : r=0x%x , g=0x%x ,b=0x%x\n", m_sumR, m_sumG, m_sumB);
}

// ------------------------------------------------------------------ colour-bar detection

// Within ±3 of the colour's average over `window` samples: backwards from the position when it
// lies past the window, else forwards; a window that would leave the row is not stable.
uint8_t TADCCalibration::IsSamePixelByAverage(const _tagPixel* row, uint16_t count, uint16_t position, uint8_t window) {
  if (window == 0 || position >= count) return 0;
  // Looking back needs position > window, so the lowest index read is 2 or more. With a window of
  // 3, positions 0 to 3 look forwards and position 4 reads samples 4, 3 and 2.
  const bool backwards = position > window;
  if (!backwards && position + window > count) return 0;
  int sum[3] = {0, 0, 0};
  for (int i = 0; i < window; i++) {
    const _tagPixel& p = row[backwards ? position - i : position + i];
    sum[0] += p.red;
    sum[1] += p.green;
    sum[2] += p.blue;
  }
  const _tagPixel& p = row[position];
  const int value[3] = {p.red, p.green, p.blue};
  for (int c = 0; c < 3; c++)
    if (abs(value[c] - sum[c] / window) > 3) return 0;
  return 1;
}

// Skips unstable samples, then follows the stable run; `*stop` is the first sample after it. If no
// stable sample is left, `*start` equals `end` and `*stop` is not written.
uint8_t TADCCalibration::DetectColorBlock(const _tagPixel* row, uint16_t position, uint16_t end, uint16_t* start,
                                          uint16_t* stop, uint8_t window) {
  while (position < end && !IsSamePixelByAverage(row, end, position, window)) position++;
  *start = position;
  if (position >= end) return 0;
  while (position < end && IsSamePixelByAverage(row, end, position, window)) position++;
  *stop = position;
  return 1;
}

void TADCCalibration::DetectYpbprColorBar() {
  // A bar that is not found leaves its stop unwritten, so the bounds of an earlier run must be
  // cleared first.
  memset(m_blocks, 0, sizeof m_blocks);
  m_barRow = m_centerY;
  m_barFound = 1;
  // 72 steps of centre / 36 span twice the centre, the full width: a centre of 360 gives a step of
  // 10 and columns 0 to 710.
  m_sampleStep = uint16_t(m_centerX / 36);
  _tagPixel row[kRowSamples] = {};
  for (int i = 0; i < kRowSamples; i++) {
    hyxSleep(20);
    ReadPixel(uint16_t(i * m_sampleStep), m_barRow, &row[i]);
    ADC_INFO("x:%x y:%x : r=0x%x , g=0x%x ,b=0x%x\n", i * m_sampleStep, m_barRow, row[i].red, row[i].green,
             row[i].blue);
  }
  uint16_t from = 0;
  for (int b = 0; b < 8; b++) {
    // The AND keeps a single miss for the rest of the loop. On a flat row the first bar takes
    // samples 0 to 72, the second finds nothing, and the result stays 0 whatever later searches
    // return.
    m_barFound = m_barFound & DetectColorBlock(row, from, kRowSamples, &m_blocks[b][0], &m_blocks[b][1], 3);
    // The next search starts on the first sample of the next bar. Its window still reaches into
    // the old colour, so with clearly different bars the start lands two samples in: samples 9 to
    // 17 give bounds 11 and 18.
    from = m_blocks[b][1];
  }
}

// ------------------------------------------------------------------ gain steps and convergence

int32_t TADCCalibration::GetStep(int32_t error) const {
  const int32_t n = m_sampleCount;
  if (error > 7 * n) return 4;
  if (error > 5 * n) return 3;
  if (error > 3 * n) return 2;
  if (error > 0) return 1;
  if (error == 0) return 0;
  if (error >= -3 * n) return -1;
  if (error >= -5 * n) return -2;
  if (error >= -7 * n) return -3;
  return -4;
}

// Done at no error, or when the error changed sign within 2n: then the pass nearer the target
// stands (the previous one when its error was smaller; a tie keeps the current one).
void TADCCalibration::CalibartionGainCheck(_tagError* e, uint8_t samples) {
  if (e->error == 0) {
    e->done = 1;
    return;
  }
  // A negative product means the target was crossed between two passes. It is formed in 64 bits so
  // that it cannot overflow. With 16 samples the crossing counts only while the error is below 32,
  // under two levels per reading.
  const int64_t product = int64_t(e->error) * int64_t(e->prevError);
  if (abs(e->error) < 2 * samples && product < 0) {
    if (abs(e->prevError) < abs(e->error)) {
      e->error = e->prevError;
      e->gain = e->prevGain;
      e->done = e->prevDone;
    }
    e->done = 1;
  }
}

// ------------------------------------------------------------------ set-up and restore

void TADCCalibration::CalibrationPCChipInit() {
  // Each register is saved before it is changed, and CalibrationPCChipRestore depends on the same
  // m_saved slots. m_rgb must already be set, since it chooses the value written to registers 120
  // to 122.
  GetCaptureCenter(&m_centerX, &m_centerY);
  kdSetPage(1);
  m_saved[0] = kdReadReg(169);
  kdWriteBit(169, 0x40, 1);
  kdSetPage(4);
  m_saved[3] = kdReadReg(100);
  kdWriteBit(100, 0x02, 1);
  kdSetPage(32);
  for (int i = 0; i < 3; i++) m_saved[4 + i] = kdReadReg(uint8_t(120 + i));
  for (int i = 0; i < 3; i++) kdWriteReg(uint8_t(120 + i), m_rgb ? 1 : 16);
}

void TADCCalibration::CalibrationPCChipRestore() {
  kdSetPage(1);
  kdWriteReg(169, m_saved[0]);
  kdSetPage(4);
  kdWriteReg(100, m_saved[3]);
  kdSetPage(32);
  for (int i = 0; i < 3; i++) kdWriteReg(uint8_t(120 + i), m_saved[4 + i]);
}

void TADCCalibration::CalibrationSCARTRGBChipInit() {
  // Uses slots 0 to 2 of m_saved; slot 0 is shared with the PC set-up, so each set-up must be
  // paired with its own restore before another begins.
  GetCaptureCenter(&m_centerX, &m_centerY);
  kdSetPage(1);
  m_saved[0] = kdReadReg(169);
  kdWriteBit(169, 0x40, 1);
  kdSetPage(2);
  m_saved[1] = kdReadReg(208);
  m_saved[2] = kdReadReg(219);
  kdWriteBit(208, 0x10, 0);
  kdWriteMask(219, 0x2F, 0x2F);
}

void TADCCalibration::CalibrationSCARTRGBChipRestore() {
  kdSetPage(1);
  kdWriteReg(169, m_saved[0]);
  kdSetPage(2);
  kdWriteReg(208, m_saved[1]);
  kdWriteReg(219, m_saved[2]);
}

void TADCCalibration::CalibrationYpbprChipInit() {
  GetCaptureCenter(&m_centerX, &m_centerY);
  DetectYpbprColorBar();
}

// ------------------------------------------------------------------ a run

ZuResult TADCCalibration::Tune(ADCChannel_e channel, uint8_t rgb, _tagADCCalibrationResult* result) {
  // Prepares the input, then repeats measure, step and check until all three colours are done or
  // the passes run out. Answers 1 for an unknown channel or undetected bars, with gains and
  // `result` untouched, and 2 when it did not converge, with both already updated.
  m_channel = channel;
  _tagPixel target = {};
  _tagPixel* gains = nullptr;
  switch (channel) {
    case ADC_CHANNEL_YPBPR:
      ADC_INFO("%s", kDashes);
      ADC_INFO("Please use 480p/576p 100%% color bar(TVBar100 on 802BT) to auto tune ADC gain!!!!!!!\n");
      target = m_ypbprTarget;
      gains = &m_ypbprGains;
      m_rgb = 0;
      CalibrationYpbprChipInit();
      if (!m_barFound) {
        ADC_INFO("Can not detect ColorBar, please check Input image and capture window\n");
        ADC_INFO("%s", kDashes);
        return 1;
      }
      break;
    case ADC_CHANNEL_SCART:
      ADC_INFO("%s", kDashes);
      ADC_INFO("Please use 800X600 60Hz white pattern (Flat on 802BT )to auto tune ADC gain!!!!!!!\n");
      target = m_scartTarget;
      gains = &m_scartGains;
      CalibrationSCARTRGBChipInit();
      break;
    case ADC_CHANNEL_PC:
      ADC_INFO("%s", kDashes);
      ADC_INFO("Please use white pattern to auto tune ADC gain!!!!!!!\n");
      gains = &m_pcGains;
      target = rgb ? m_pcTarget : m_pcTargetYUV;
      m_rgb = rgb;
      CalibrationPCChipInit();
      break;
    default:
      return 1;
  }

  _tagError red = {}, green = {}, blue = {};
  int counter = kPasses;
  do {
    // The copy must precede the new measurement. On the first pass the previous error is 0, so no
    // sign change can be seen yet.
    for (_tagError* e : {&green, &red, &blue}) {
      e->prevError = e->error;
      e->prevGain = e->gain;
      e->prevDone = e->done;
    }
    ReadPixelBlock();
    struct Colour {
      _tagError* record;
      uint8_t target;
      uint32_t sum;
      // Despite its name this is a log format, and it must take exactly two ints: the error and
      // the step.
      const char* name;
      uint8_t (TADCCalibration::*read)();
      void (TADCCalibration::*write)(uint8_t);
    };
    // Built anew on each pass because it holds copies of the sums that ReadPixelBlock has just
    // replaced.
    const Colour colours[3] = {
        {&green, target.green, m_sumG, "Error G = %d,   step=%d\n", &TADCCalibration::ReadGainG, &TADCCalibration::SetGainG},
        {&red, target.red, m_sumR, "Error R = %d,   step=%d\n", &TADCCalibration::ReadGainR, &TADCCalibration::SetGainR},
        {&blue, target.blue, m_sumB, "Error B = %d,   step=%d\n", &TADCCalibration::ReadGainB, &TADCCalibration::SetGainB},
    };
    for (const Colour& c : colours) {
      if (!c.record->done) {
        // Positive means captured too low, so the gain goes up. A target of 235 over 16 samples is
        // 3760; a sum of 3600 leaves 160, above 112, and gives step 4.
        c.record->error = int32_t(c.target) * m_sampleCount - int32_t(c.sum);
        const int32_t step = GetStep(c.record->error);
        ADC_INFO(c.name, c.record->error, step);
        // A gain at its end stays there: a wrapped gain would jump to the other end of the range.
        (this->*c.write)(ClampGain((this->*c.read)() + step));
        c.record->gain = (this->*c.read)();
      }
      // Also runs for a finished colour, without effect: its previous and current errors are equal
      // by then, so their product is never negative.
      CalibartionGainCheck(c.record, m_sampleCount);
    }
    hyxSleep(20);
    counter--;
  } while (counter > 0 && !(red.done && green.done && blue.done));
  // Taken from the flags, not the counter, because the last permitted pass may itself converge.
  const bool converged = red.done && green.done && blue.done;

  ADC_INFO("Adc Cauto calibration finised! try %d, \n", kPasses - counter);
  ADC_INFO("Error G = %x\n, Gain G = %x\n", green.error, green.gain);
  ADC_INFO("Error R = %x\n, Gain R = %x\n", red.error, red.gain);
  ADC_INFO("Error B = %x\n, Gain B = %x\n", blue.error, blue.gain);

  *gains = {red.gain, green.gain, blue.gain};
  // The check may have put an earlier gain back into a record without touching the converter, so
  // the registers are written once more.
  SetGainR(red.gain);
  SetGainG(green.gain);
  SetGainB(blue.gain);

  if (channel == ADC_CHANNEL_PC) CalibrationPCChipRestore();
  else if (channel == ADC_CHANNEL_SCART) CalibrationSCARTRGBChipRestore();
  else CalibrationYpbprChipRestore();

  if (result) {
    uint8_t* b = result->bytes;
    const _tagPixel pc = (m_rgb || channel != ADC_CHANNEL_PC) ? m_pcTarget : m_pcTargetYUV;
    const _tagPixel rows[7] = {pc, m_ypbprTarget, m_scartTarget, m_pcGains, m_ypbprGains, m_scartGains};
    b[0] = m_rgb;
    // Six red, green, blue triples follow the mode byte, targets first and then gains: i = 4, the
    // component gains, fills bytes 13 to 15.
    for (int i = 0; i < 6; i++) {
      b[1 + 3 * i] = rows[i].red;
      b[2 + 3 * i] = rows[i].green;
      b[3 + 3 * i] = rows[i].blue;
    }
  }
  if (!converged) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "ADC calibration did not converge in %d passes: the gains stand as left", kPasses);
    return 2;
  }
  ADC_INFO("ADC Calibration Done!\n");
  ADC_INFO("%s", kDashes);
  return ZU_OK;
}
