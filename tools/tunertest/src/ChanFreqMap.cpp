// ChanFreqMap: the channel-to-frequency maps of the analog and digital broadcast types.
#include <cstdio>
#include <cstdlib>

#include "trace.h"

// Turns a broadcast type and channel number into a frequency in MHz and the integer N that the
// tuning code splits into tuner bytes. Runs of channels have their own linear formulas, and f and
// n start at 0, so a channel that matches no run comes back with 0 for both. The analog band
// lookup ends the process on an unknown type, so it must follow a successful map.
#define SRC "ChanFreqMap"

int AribNtscMapChanToFreq(int type, int channel, double* freq_mhz) {
  double f = 0;
  int n = 0;
  if (type == 0) {
    // The runs need separate offsets because the spacing is uneven: channel 7 gives 248 and 8
    // gives 252, while 12 gives 276 and 13 gives 530.
    if (channel >= 1 && channel <= 3) f = 144 + 6 * channel;
    else if (channel >= 4 && channel <= 7) f = 206 + 6 * channel;
    else if (channel >= 8 && channel <= 12) f = 204 + 6 * channel;
    else if (channel >= 13 && channel <= 62) f = 452 + 6 * channel;
  } else if (type == 1) {
    // Channel 22 stands alone because the formula would give 222, not 224.
    if (channel >= 13 && channel <= 21) f = 90 + 6 * channel;
    else if (channel == 22) f = 224;
    else if (channel >= 23 && channel <= 63) f = 144 + 6 * channel;
  } else {
    *freq_mhz = 0;
    return 0;
  }
  if (f == 0) {
    TT_TRACE(SRC, TT_ALWAYS, "ERROR:The Channel No is out of range!\n");
    *freq_mhz = 0;
    return 0;
  }
  // N counts steps of 1/32 MHz; f is whole here, so nothing is cut off: 150 x 32 = 4800.
  n = int(f * 32);
  *freq_mhz = f;
  TT_TRACE(SRC, TT_ALWAYS, "Channel[%d],type[%d], Freq = %f MHz, N = 0x%x\n", channel, type, f, n);
  return n;
}

int AribNtscGetBand(int type, int channel) {
  if (type != 0 && type != 1) {
    printf("\n\33[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \33[0m \n", SRC,
           __LINE__, "AribNtscGetBand", "(type==0) ||(type==1)");
    fflush(stdout);
    exit(EXIT_FAILURE);
  }
  if (type == 0) {
    if (channel >= 1 && channel <= 3) return 1;
    if (channel >= 4 && channel <= 12) return 2;
    if (channel >= 13 && channel <= 62) return 3;
  } else {
    if (channel >= 13 && channel <= 22) return 1;
    if (channel >= 23 && channel <= 52) return 2;
    if (channel >= 53 && channel <= 63) return 3;
  }
  TT_TRACE(SRC, TT_ALWAYS, "ERROR:The Channel No is out of range!\n");
  return 0;
}

int DVBMapChanToFreq(int type, int channel, double* freq_mhz) {
  TT_TRACE(SRC, TT_DEBUG, "new chan map for TunerType=%d\n", type);
  double f = 0;
  int n = 0;
  switch (type) {
    case TUNER_TYPE_DIGITAL_CABLE:
      if (channel >= 13 && channel <= 21) f = 6 * channel - 78 + 111.143;
      else if (channel == 22) f = 167.143;
      else if (channel >= 23 && channel <= 63) f = 6 * channel - 138 + 225.143;
      // Without the test, an unmatched channel would return int(58.75 x 20) = 1175 instead of 0.
      if (f != 0) n = int((f + 58.75) * 20);
      break;
    case TUNER_TYPE_OFDM:
      if (channel >= 1 && channel <= 3) {
        f = 6 * channel - 6 + 93.143;
        // The integer form of (f + 57) x 7: channel 1 gives 1051.
        n = 42 * channel + 1009;
      } else if (channel >= 4 && channel <= 7) {
        f = 6 * channel - 24 + 173.143;
        n = 42 * channel + 1443;
      } else if (channel >= 8 && channel <= 12) {
        f = 6 * channel - 48 + 195.143;
        n = 42 * channel + 1429;
      } else if (channel >= 13 && channel <= 62) {
        f = 6 * channel - 78 + 473.143;
        // Truncation is exact because .143 lies just above 1/7: 530.143 x 7 = 3711.001 gives 3711.
        n = int((f + 57.0) * 7);
      }
      break;
    case TUNER_TYPE_BS:
      if (channel >= 1 && channel <= 23 && channel % 2 == 1) {
        // Integer division numbers the odd channels 0 to 11, so channel 23 gives 11 x 38.36 +
        // 1049.48 = 1471.44.
        f = (channel / 2) * 38.36 + 1049.48;
        n = int(f);
      } else {
        TT_TRACE(SRC, TT_ALWAYS, "Error: Please input the correct Parameters for BS!\n");
      }
      break;
    case TUNER_TYPE_CS:
      if (channel >= 1 && channel <= 24) {
        f = 20 * (channel - 1) + 1593.0;
        n = int(f);
      } else {
        TT_TRACE(SRC, TT_ALWAYS, "Error: Please input the correct Parameters for CS!\n");
      }
      break;
    default:
      TT_TRACE(SRC, TT_ALWAYS, "Error:  tuner type is wrong\n");
      *freq_mhz = 0;
      return 0;
  }
  *freq_mhz = f;
  TT_TRACE(SRC, TT_ALWAYS, "TunerType=%d,Channel[%d],N=0x%x,freq=%f\n", type, channel, n, f);
  return n;
}
