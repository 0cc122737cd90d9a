// Ttm7jTuner: set-up, output switch, lock and strength of the tuner module's two demodulators.
#include <vector>

#include "trace.h"

// Drives the two demodulators through single-register reads and writes. Set-up sends a fixed table
// to one demodulator, and the output switch then overwrites some of the same registers, so it has
// to come after set-up. Lock checks poll a status register whose set bits mean not yet locked.
// Most entry points first set the sub-address length to 1, because analog tuning leaves it at 0.
#define SRC "Ttm7jTuner"

namespace {

struct Setting {
  uint8_t reg;
  uint8_t value;
};

// The ISDB-T demodulator's set-up: 101 writes. The rows at both ends and 0x0F = 0x4F are the tuner
// module maker's; for the registers between them no values of the maker's are known, and they are
// written with 0x00 so that the sequence keeps its length and order.
const std::vector<Setting>& OfdmSettings() {
  static const std::vector<Setting> table = [] {
    std::vector<Setting> t = {{0x01, 0x40}, {0x02, 0x00}, {0x03, 0x00}, {0x04, 0x00}, {0x05, 0x20}};
    // Gives 93 rows, which with the 5 before and 3 after make 101.
    for (int r = 0x06; r <= 0x62; r++) t.push_back({uint8_t(r), uint8_t(r == 0x0F ? 0x4F : 0x00)});
    t.push_back({0xE7, 0x52});
    t.push_back({0xEA, 0x1F});
    t.push_back({0xEC, 0x00});
    return t;
  }();
  return table;
}

// The BS/CS demodulator's set-up: 70 writes, in the same way.
const std::vector<Setting>& BsSettings() {
  static const std::vector<Setting> table = [] {
    std::vector<Setting> t = {{0x01, 0x10}, {0x02, 0x00}, {0x03, 0x00}};
    // Gives 64 rows, which with 3 before and 3 after make 70.
    for (int r = 0x04; r <= 0x43; r++) t.push_back({uint8_t(r), 0x00});
    t.push_back({0xA4, 0x00});
    t.push_back({0xA5, 0x47});
    t.push_back({0xA6, 0x04});
    return t;
  }();
  return table;
}

int Apply(uint8_t address, const std::vector<Setting>& settings) {
  int failures = 0;
  // A failed write does not stop the sequence; failures are counted and folded into 0 or 1 at the
  // end.
  for (const Setting& s : settings) failures += I2cWriteOneRegister(address, s.reg, s.value);
  return failures ? 1 : 0;
}

}  // namespace

int Dm_OFDMInitialize(void) {
  iicSetSubAddressLen(1);
  TT_TRACE(SRC, TT_DEBUG, "\n OFDM setting--40\n");
  int r = Apply(OFDM_DEMOD_ADDRESS, OfdmSettings());
  TT_TRACE(SRC, TT_ALWAYS, "Mitsumi tuner ,OFDM init done\n\n");
  return r;
}

int Dm_BsInitialize(void) {
  iicSetSubAddressLen(1);
  TT_TRACE(SRC, TT_ALWAYS, "==>>BS/CS demod setting,which is from MITSUMI\n");
  int r = Apply(BSCS_DEMOD_ADDRESS, BsSettings());
  TT_TRACE(SRC, TT_ALWAYS, "New mitsumi setting. 2007-6-18,BS init done\n\n");
  return r;
}

int Dm_OFDM_BS_Switch(int satellite) {
  iicSetSubAddressLen(1);
  if (satellite == 0) {
    TT_TRACE(SRC, TT_ALWAYS, "OFDM output & ************\n");
    // The operator is | and not ||, so a failure of one write does not keep the others from being
    // sent.
    return I2cWriteOneRegister(OFDM_DEMOD_ADDRESS, 0x0F, 0x4F) | I2cWriteOneRegister(OFDM_DEMOD_ADDRESS, 0x03, 0x00) |
           I2cWriteOneRegister(BSCS_DEMOD_ADDRESS, 0x01, 0x00);
  }
  if (satellite == 1) {
    TT_TRACE(SRC, TT_ALWAYS, "BS/CS output & ***********\n");
    // OFDM set-up puts 0x4F, 0x00 and 0x40 into these three registers, so running it after the
    // switch would undo the satellite output.
    return I2cWriteOneRegister(OFDM_DEMOD_ADDRESS, 0x0F, 0xFF) | I2cWriteOneRegister(OFDM_DEMOD_ADDRESS, 0x03, 0x40) |
           I2cWriteOneRegister(OFDM_DEMOD_ADDRESS, 0x01, 0x10);
  }
  return 0;
}

int Dm_OFDMWaiting(void) {
  uint8_t v = I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0x80);
  TT_TRACE(SRC, TT_ALWAYS, "Check Lock Register=0x%x,fulock=%d\n", v, (v >> 3) & 1);
  int tries = 1;
  // Goes on only while bit 3 is set and bit 7 clear: 0x08 is read again, while 0x00 and 0x88 end
  // the loop. The limit of 2000 reads keeps a silent channel from hanging the tool.
  while ((v & 0x08) && !(v & 0x80) && tries < 2000) {
    v = I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0x80);
    tries++;
  }
  if ((v & 0x80) || (v & 0x08)) TT_TRACE(SRC, TT_ALWAYS, "Lock Detect done, retryov=0x%x,try_times=%d\n", v & 0x80, tries);
  TT_TRACE(SRC, TT_ALWAYS, "Lock Detect Register 0x80=0x%x,try_times=%d\n", v, tries);
  return 0;
}

int Dm_OFDMIsLock(void) {
  iicSetSubAddressLen(1);
  Dm_OFDMWaiting();
  // The wait returns 0 whatever happened, so the register is read afresh and bit 3 alone decides.
  const int locked = (I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0x80) & 0x08) == 0;
  TT_TRACE(SRC, TT_ALWAYS, "       bLock=%d\n", locked);
  return locked;
}

int Dm_BSIsLock(void) {
  iicSetSubAddressLen(1);
  TT_TRACE(SRC, TT_DEBUG, "CHECK BS with Bit 6[lock] and bit4[tmcc]\n");
  uint8_t v = 0;
  int tries = 0;
  do {
    v = I2cReadOneRegister(BSCS_DEMOD_ADDRESS, 0xC3);
    tries++;
  } while ((v & 0x50) && tries < 2000);
  // The loop waits for bits 6 and 4 to clear, but only bit 6 counts here: 0x10 after the last try
  // still gives 1.
  const int locked = (v & 0x40) == 0;
  TT_TRACE(SRC, TT_ALWAYS, "tmcc=%d,TriedTime=%d,bLock=%d\n", (v >> 4) & 1, tries, locked);
  return locked;
}

int Dm_OFDMGetStrength(void) {
  iicSetSubAddressLen(1);
  const int s = I2cReadOneRegister(OFDM_DEMOD_ADDRESS, 0x82);
  TT_TRACE(SRC, TT_ALWAYS, "Input Signal strength=%d\n", s);
  return s;
}

int Dm_BSGetStrength(void) {
  iicSetSubAddressLen(1);
  const int s = I2cReadOneRegister(BSCS_DEMOD_ADDRESS, 0xBA);
  TT_TRACE(SRC, TT_ALWAYS, "BSCS Signal strength=%d\n", s);
  return s;
}
