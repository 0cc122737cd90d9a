// The program: one channel of one broadcast kind tuned, locked and measured.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Utility.h"
#include "tunertest.h"

namespace {

// Runs one command: the keyword picks the broadcast kind, then the tuner is initialised, tuned,
// checked for lock and measured. A failed tune ends the run with -1, but a missing lock does not,
// so figures are still taken.
int Number(const char* text) { return std::atoi(text); }

void Measure(int ber_mode, int cn_mode, int type) {
  // The return values are dropped; the figures are reported through the trace inside each call.
  TunerGetBER(ber_mode);
  TunerGetCN(cn_mode);
  TunerGetSignalStrength(type);
}

}  // namespace

int TunerTestMain(int argc, char** argv) {
  if (argc != 3 && argc != 4) return -1;
  const char* keyword = argv[1];
  const int args = argc - 2;
  // Only the first letters are compared, so a longer word that starts with AIR is accepted too.
  if (std::strncmp(keyword, "AIR", 3) == 0) {
    if (args != 1) return -1;
    TunerInit();
    if (TuneAribOFDMChan(TUNER_TYPE_OFDM, Number(argv[2])) != 0) return -1;
    TunerGetLock(TUNER_TYPE_OFDM);
    int count = 0;
    uint8_t modes[3];
    TunerModeCheck(&count, modes);
    printf("nModeNum=%d\n", count);
    for (int pass = 0; pass < 3; pass++) {
      Measure(0, 0, TUNER_TYPE_OFDM);
      Corv_Util_Delay(1000);
    }
    return 0;
  }
  if (std::strncmp(keyword, "BS", 2) == 0 || std::strncmp(keyword, "CS", 2) == 0) {
    if (args != 1) return -1;
    const bool bs = keyword[0] == 'B';
    const int type = bs ? TUNER_TYPE_BS : TUNER_TYPE_CS;
    TunerInit();
    if (TuneAribBsCsChan(type, Number(argv[2])) != 0) return -1;
    TunerGetLock(type);
    if (bs) printf("\n");
    // Eight entries are the most TunerGetTSID stores.
    uint16_t tsids[8];
    const int n = TunerGetTSID(tsids);
    for (int i = 0; i < n; i++) printf(bs ? "Get TSIDs[%d] = 0x%x\n" : "TSIDs[%d] = 0x%x\n", i, tsids[i]);
    if (bs && n > 0) {
      // Selects the first id found; CS only lists them.
      TunerAribSetTSID(tsids[0]);
      printf("Set TSID= 0x%x\n", tsids[0]);
    }
    for (int pass = 0; pass < 3; pass++) {
      Measure(2, 1, type);
      Corv_Util_Delay(1000);
      if (bs) printf("\n\n");
    }
    return 0;
  }
  if (std::strncmp(keyword, "NTSC", 4) == 0) {
    if (args != 2) return -1;
    TunerInit();
    if (TuneAribNtscChan(Number(argv[2]), Number(argv[3])) != 0) return -1;
    TunerGetLock(TUNER_TYPE_NTSC_AIR);
    return 0;
  }
  // An unknown keyword does nothing and counts as success.
  return 0;
}
