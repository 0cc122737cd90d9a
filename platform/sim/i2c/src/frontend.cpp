// The simulated front ends: tuner, demodulator and IF chips on bus 0, the set's own tuner module on
// bus 1, reception from the channel map, and the streams of the locked paths.
#include "sim/frontend.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/files.h"

namespace sim {

namespace {

constexpr size_t kWriteLogLimit = 4096;
constexpr uint32_t kTerrestrialTolerance = 250;
constexpr uint32_t kSatelliteTolerance = 2000;
constexpr uint32_t kPacketsPerCount = 0x2000;
constexpr uint32_t kBitsPerPacket = 1632;

std::vector<uint8_t> Join(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
  std::vector<uint8_t> v;
  v.reserve(na + nb);
  if (na) v.insert(v.end(), a, a + na);
  if (nb) v.insert(v.end(), b, b + nb);
  return v;
}

// Bit error rate the model gives a channel of this C/N.
double BitErrorRate(double cn) {
  double ber = std::pow(10.0, -(cn - 5.0) / 2.5);
  return ber > 0.5 ? 0.5 : ber;
}

uint32_t ErrorCount(double cn, uint32_t packets) {
  double e = std::floor(BitErrorRate(cn) * packets * kBitsPerPacket + 0.5);
  return e > 0xFFFFFF ? 0xFFFFFF : uint32_t(e);
}

// The ISDB-T demodulator's C/N figure D: the tools read C/N = poly(10 log10(5505024 / D)).
uint32_t OfdmCnFigure(double cn) {
  auto poly = [](double p) { return 0.000024 * p * p * p * p - 0.0016 * p * p * p + 0.0398 * p * p + 0.5491 * p + 3.0965; };
  double lo = 0, hi = 60;
  if (cn <= poly(lo)) return 5505024;
  if (cn >= poly(hi)) return 1;
  for (int i = 0; i < 60; i++) {
    double mid = (lo + hi) / 2;
    (poly(mid) < cn ? lo : hi) = mid;
  }
  double ratio = std::floor(std::pow(10.0, lo / 10.0) + 0.5);
  if (ratio < 1) ratio = 1;
  uint32_t d = uint32_t(5505024.0 / ratio);
  return d ? d : 1;
}

// The BS/CS demodulator's C/N figure D: the tools read C/N = poly(sqrt(D - 3000) / 64).
uint32_t SatCnFigure(double cn) {
  auto poly = [](double x) {
    return -1.6346 * x * x * x * x * x + 14.341 * x * x * x * x - 50.259 * x * x * x + 88.977 * x * x - 89.565 * x +
           58.857;
  };
  double lo = 0, hi = 3.9;  // decreasing over this range
  if (cn >= poly(lo)) return 3001;
  if (cn <= poly(hi)) hi = 3.9;
  for (int i = 0; i < 60; i++) {
    double mid = (lo + hi) / 2;
    (poly(mid) > cn ? lo : hi) = mid;
  }
  double d = 3000.0 + (64.0 * lo) * (64.0 * lo);
  d = std::ceil(d);
  return d > 0xFFFF ? 0xFFFF : uint32_t(d);
}

// The set's own tuner module reads its strength like an AGC figure: lower is stronger. The model
// gives 200 less the level in dBuV (60 dBuV reads 140).
uint32_t SetStrengthFigure(double level) {
  double v = std::floor(200.0 - level + 0.5);
  return uint32_t(v < 0 ? 0 : v > 254 ? 254 : v);
}

// The set's BS/CS demodulator C/N figure V: the set reads C/N = 28.7 - 0.14 sqrt(V - 3000). Rounded
// down, so the reading is the map's C/N or a hair above; 28.7 dB is the most it can show.
uint32_t SetSatCnFigure(double cn) {
  if (cn >= 28.7) return 3000;
  const double root = (28.7 - cn) / 0.14;
  const double v = std::floor(3000.0 + root * root);
  return v > 0xFFFF ? 0xFFFF : uint32_t(v);
}

uint8_t StrengthByte(double level) {
  double v = std::floor(level + 0.5);
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// AGC gain of the AF9013 for a signal level: full gain (255) for weak signals down to 0 at 80 dBuV.
uint8_t AgcFromLevel(double level) {
  double g = std::floor(253.0 - 253.0 * (level - 20.0) / 60.0 + 0.5);
  return uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
}

// The transport stream id of the first PAT in a stream file (0 when none is found early on).
uint16_t FirstTsid(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  uint8_t p[188];
  uint16_t tsid = 0;
  for (int i = 0; i < 20000 && std::fread(p, 1, sizeof p, f) == sizeof p; i++) {
    if (p[0] != 0x47 || ((p[1] & 0x1F) << 8 | p[2]) != 0 || !(p[1] & 0x40)) continue;
    size_t at = 4;
    if (p[3] & 0x20) at += 1 + p[4];
    if (!(p[3] & 0x10) || at >= sizeof p) continue;
    at += 1 + p[at];  // pointer field
    if (at + 5 > sizeof p || p[at] != 0x00) continue;
    tsid = uint16_t(p[at + 3] << 8 | p[at + 4]);
    break;
  }
  std::fclose(f);
  return tsid;
}

}  // namespace

class FrontEnd::Impl {
 public:
  // --- chips: each transfer runs under the front end's lock ---

  struct Chip : I2cDevice {
    explicit Chip(Impl* fe) : fe(fe) {}
    bool Write(const uint8_t* sub, size_t ns, const uint8_t* data, size_t n) override {
      std::lock_guard<std::mutex> lock(fe->mutex);
      return OnWrite(Join(sub, ns, data, n));
    }
    bool Read(const uint8_t* sub, size_t ns, uint8_t* data, size_t n) override {
      std::lock_guard<std::mutex> lock(fe->mutex);
      return OnRead(Join(sub, ns, nullptr, 0), data, n);
    }
    virtual bool OnWrite(const std::vector<uint8_t>& bytes) = 0;
    virtual bool OnRead(const std::vector<uint8_t>& sub, uint8_t* data, size_t n) = 0;
    Impl* fe;
  };

  // A demodulator of the tuner module: byte registers, some of them the model's, and the relay.
  struct ModuleDemod : Chip {
    ModuleDemod(Impl* fe, uint8_t address8, uint8_t relay_to, bool set_module = false)
        : Chip(fe), address8(address8), relay_to(relay_to), set_module(set_module) {}
    bool OnWrite(const std::vector<uint8_t>& b) override {
      if (b.empty()) return true;
      if (b[0] == 0xFE) {
        if (b.size() < 2 || (b[1] & 0xFE) != relay_to) return false;
        const std::vector<uint8_t> message(b.begin() + 2, b.end());
        if (set_module) return fe->SetModuleTunerMessage(relay_to, message);
        return fe->TunerMessage(relay_to, message);
      }
      pointer = b[0];
      for (size_t i = 1; i < b.size(); i++, pointer++) {
        fe->Log(writes, pointer, b[i]);
        if (!owned[pointer]) regs[pointer] = b[i];
      }
      return true;
    }
    bool OnRead(const std::vector<uint8_t>& sub, uint8_t* data, size_t n) override {
      if (set_module && !sub.empty() && sub[0] == 0xFE) {  // a tuner's status through the gateway
        if (sub.size() < 2 || (sub[1] & 0xFE) != relay_to || !(sub[1] & 0x01)) return false;
        for (size_t i = 0; i < n; i++) data[i] = uint8_t(0x40 | (tuner_carrier ? 0x02 : 0x00));
        return true;
      }
      if (!sub.empty()) pointer = sub[0];
      for (size_t i = 0; i < n; i++) data[i] = regs[pointer++];
      return true;
    }
    void Own(uint8_t reg, uint8_t value) {
      owned[reg] = true;
      regs[reg] = value;
    }
    void Own16(uint8_t reg, uint32_t v) {
      Own(reg, uint8_t(v >> 8));
      Own(uint8_t(reg + 1), uint8_t(v));
    }
    void Own24(uint8_t reg, uint32_t v) {
      Own(reg, uint8_t(v >> 16));
      Own16(uint8_t(reg + 1), v);
    }
    const uint8_t address8;
    const uint8_t relay_to;
    const bool set_module;        // the set's own module: its tuner bytes and figures
    bool tuner_carrier = false;   // its tuner is on an analog picture carrier of the map
    uint8_t regs[256] = {};
    bool owned[256] = {};
    uint8_t pointer = 0;
    std::deque<std::pair<uint16_t, uint8_t>> writes;
  };

  // A tuner reached directly (the module's terrestrial tuner, the AF9013's tuner behind its gate).
  struct DirectTuner : Chip {
    DirectTuner(Impl* fe, uint8_t address8) : Chip(fe), address8(address8) {}
    bool OnWrite(const std::vector<uint8_t>& b) override { return fe->TunerMessage(address8, b, this); }
    bool OnRead(const std::vector<uint8_t>&, uint8_t* data, size_t n) override {
      for (size_t i = 0; i < n; i++) data[i] = uint8_t(0x40 | (carrier ? 0x02 : 0x00));
      return true;
    }
    const uint8_t address8;
    bool carrier = false;  // an analog picture carrier is tuned
  };

  struct IfDemod : Chip {
    using Chip::Chip;
    bool OnWrite(const std::vector<uint8_t>& b) override {
      if (b.size() >= 2) narrow_if = b[1] == 0x86;
      return true;
    }
    bool OnRead(const std::vector<uint8_t>&, uint8_t* data, size_t n) override {
      for (size_t i = 0; i < n; i++) data[i] = forced >= 0 ? uint8_t(forced) : carrier ? 0xC0 : 0x00;
      return true;
    }
    bool narrow_if = false;  // 33.9 MHz instead of 38.9 MHz
    bool carrier = false;
    int forced = -1;
  };

  struct Af9013 : Chip {
    explicit Af9013(Impl* fe) : Chip(fe) {
      regs[0xD385] = 0x10;  // the error-count period at power-on: 10000 packets
      regs[0xD386] = 0x27;
    }
    bool OnWrite(const std::vector<uint8_t>& b) override {
      if (b.size() < 3) return false;
      const uint16_t reg = uint16_t(b[0] << 8 | b[1]);
      const uint8_t cmd = b[2];
      const size_t n = b.size() - 3;
      if (cmd == 0x00) {
        if (n) return false;
        pointer = reg;
        return true;
      }
      size_t want;
      if ((cmd & 0x3F) == 0x01) want = 1;
      else if ((cmd & 0x03) == 0x03) want = size_t((cmd >> 2) & 0x0F) + 1;
      else return false;
      if (n != want) return false;
      for (size_t i = 0; i < n; i++) {
        const uint16_t r = uint16_t(reg + i);
        if (cmd & 0x40) {
          regs[r] = b[3 + i];  // firmware memory
        } else {
          fe->Log(writes, r, b[3 + i]);
          RegWrite(r, b[3 + i]);
        }
      }
      return true;
    }
    bool OnRead(const std::vector<uint8_t>&, uint8_t* data, size_t n) override {
      for (size_t i = 0; i < n; i++, pointer++) data[i] = pointer == 0xC913 && busy ? uint8_t(regs[pointer] | 0x04) : regs[pointer];
      return true;
    }
    void RegWrite(uint16_t r, uint8_t v) {
      switch (r) {
        case 0xD330: regs[r] = uint8_t((v & ~0x08) | (regs[r] & 0x08 & ~(v & 0x08))); break;
        case 0xD607:
          regs[r] = v;
          fe->af_gate.store((v & 0x04) != 0);
          break;
        case 0xE205:
          regs[r] = v;
          if (v & 0x01) RunFirmware();
          break;
        case 0xFFFF:
          regs[r] = v;
          fe->Af9013Acquire();
          break;
        case 0xD391:
          regs[r] = v;
          if (v & 0x10) fe->Af9013Counters();
          break;
        default: regs[r] = v; break;
      }
    }
    void RunFirmware() {
      regs[0x98BE] = 0;
      running = false;
      if (!firmware_starts) return;
      const uint32_t length = uint32_t(regs[0x50FE] << 8 | regs[0x50FF]);
      const uint16_t check = uint16_t(regs[0x50FC] << 8 | regs[0x50FD]);
      uint16_t sum = 0;
      for (uint32_t i = 0; i < length && 0x5100 + i < 0x10000; i++) sum = uint16_t(sum + regs[0x5100 + i]);
      running = length > 0 && 0x5100 + length <= 0x10000 && sum == check;
      regs[0x98BE] = running ? 0x0C : 0x04;
    }
    uint8_t regs[0x10000] = {};
    uint16_t pointer = 0;
    bool busy = false;
    bool firmware_starts = true;
    bool running = false;
    std::deque<std::pair<uint16_t, uint8_t>> writes;
  };

  // --- state ---

  struct PathState {
    bool has = false;
    ChannelMapEntry channel;
    std::unique_ptr<TsSource> source;
  };

  Impl()
      : module_tuner(this, kTerrestrialTunerAddress),
        af_tuner(this, kTerrestrialTunerAddress),
        ofdm(this, kOfdmDemodAddress, kTerrestrialTunerAddress),
        sat(this, kSatDemodAddress, kSatTunerAddress),
        set_ofdm(this, kSetOfdmDemodAddress, kTerrestrialTunerAddress, true),
        set_psk(this, kSetPskDemodAddress, kSatTunerAddress, true),
        af(new Af9013(this)),
        ifd(this) {
    OfdmReception(nullptr);
    SatReception(nullptr);
    SetOfdmReception(nullptr);
    SetPskReception(nullptr);
  }

  void Log(std::deque<std::pair<uint16_t, uint8_t>>& log, uint16_t reg, uint8_t v) {
    log.emplace_back(reg, v);
    if (log.size() > kWriteLogLimit) log.pop_front();
  }

  // A message for a tuner, direct or relayed. Under the lock.
  bool TunerMessage(uint8_t address8, const std::vector<uint8_t>& b, DirectTuner* direct = nullptr) {
    if (address8 == kSatTunerAddress) return SatTunerMessage(b);
    const bool behind_gate = direct == &af_tuner;
    tuner_bytes[behind_gate ? 2 : 0] = b;
    if (b.size() < 3) return true;
    const uint32_t n = uint32_t((b[0] & 0x7F) << 8 | b[1]);
    const uint8_t control = b[2];
    if (behind_gate) {
      if (control & 0x10) {  // digital
        af_digital_khz = (1000.0 * n - 217502.0) / 6.0;
        af_tuner.carrier = false;
        ifd.carrier = false;
      } else {
        double rf = 50.0 * n - (ifd.narrow_if ? 33900.0 : 38900.0);
        af_digital_khz = -1;
        const bool on = Near({DeliverySystem::kAnalog}, rf, kTerrestrialTolerance) != nullptr;
        af_tuner.carrier = on;
        ifd.carrier = on;
      }
      return true;
    }
    terrestrial_by = By::kModule;
    if (control & 0x40) {  // digital
      module_tuner.carrier = false;
      OfdmReception(Near({DeliverySystem::kTerrestrial}, n * 1000.0 / 7.0 - 57000.0, kTerrestrialTolerance));
    } else {
      module_tuner.carrier = Near({DeliverySystem::kAnalog}, n * 31.25 - 58750.0, kTerrestrialTolerance) != nullptr;
      OfdmReception(nullptr);
    }
    return true;
  }

  bool SatTunerMessage(const std::vector<uint8_t>& b) {
    tuner_bytes[1] = b;
    satellite_by = By::kModule;
    if (b.empty()) return true;
    for (size_t i = 1; i < b.size(); i++) sat_regs[(b[0] + i - 1) & 0x0F] = b[i];
    const uint32_t mhz = uint32_t(sat_regs[2] << 7 | sat_regs[3] >> 1);
    SatReception(Near({DeliverySystem::kBs, DeliverySystem::kCs}, mhz * 1000.0, kSatelliteTolerance));
    return true;
  }

  // A message relayed to a tuner of the set's own module. Terrestrial: N high (7 bits), N low,
  // control, band, auxiliary; control 0xC1 digital, N = (RF + 57 MHz) / 142.857 kHz; control 0xC3
  // (bit 1 set) analog, N = (picture carrier + 58.75 MHz) / 50 kHz. Satellite: a frequency message
  // 0x40 | N >> 3, (N & 7) << 5 | R, control, band byte, the IF being P N + R MHz with P 16 when the
  // band byte has bit 4 set (the bands below 1073 MHz) and 32 otherwise; messages whose first byte
  // has bit 7 set are band and charge-pump settings, kept by the tuner and of no effect here.
  bool SetModuleTunerMessage(uint8_t address8, const std::vector<uint8_t>& b) {
    if (address8 == kSatTunerAddress) {
      if (b.empty() || (b[0] & 0x80)) return true;
      if (b.size() < 4) return false;
      tuner_bytes[int(Tuner::kSetSatellite)] = b;
      satellite_by = By::kSet;
      const uint32_t n = uint32_t((b[0] & 0x3F) << 3 | b[1] >> 5);
      const uint32_t mhz = ((b[3] & 0x10) ? 16 : 32) * n + (b[1] & 0x1F);
      SetPskReception(Near({DeliverySystem::kBs, DeliverySystem::kCs}, mhz * 1000.0, kSatelliteTolerance));
      return true;
    }
    tuner_bytes[int(Tuner::kSetTerrestrial)] = b;
    if (b.size() < 3) return true;
    terrestrial_by = By::kSet;
    const uint32_t n = uint32_t((b[0] & 0x7F) << 8 | b[1]);
    if (b[2] & 0x02) {  // analog
      set_ofdm.tuner_carrier = Near({DeliverySystem::kAnalog}, n * 50.0 - 58750.0, kTerrestrialTolerance) != nullptr;
      SetOfdmReception(nullptr);
    } else {
      set_ofdm.tuner_carrier = false;
      SetOfdmReception(Near({DeliverySystem::kTerrestrial}, n * 1000.0 / 7.0 - 57000.0, kTerrestrialTolerance));
    }
    return true;
  }

  const ChannelMapEntry* Near(std::initializer_list<DeliverySystem> systems, double khz, uint32_t tolerance) {
    if (khz < 0 || khz > 4e9) return nullptr;
    return channels.Find(systems, uint32_t(std::floor(khz + 0.5)), tolerance);
  }

  void OfdmReception(const ChannelMapEntry* c) {
    ModuleDemod& d = ofdm;
    const uint32_t packets = c ? kPacketsPerCount : 0;
    const uint32_t errors = c ? ErrorCount(c->cn_db, packets) : 0;
    d.Own(0x80, c ? 0x00 : 0x88);
    d.Own(0x82, c ? StrengthByte(c->level_dbuv) : 0);
    d.Own24(0x8B, c ? OfdmCnFigure(c->cn_db) : 0);
    d.Own24(0x9D, errors);  // layer A
    d.Own24(0xA0, errors);  // layer B
    d.Own24(0xA3, 0);       // layer C
    d.Own16(0xA6, packets);
    d.Own16(0xA8, packets);
    d.Own16(0xAA, 0);
    d.Own(0xB3, c ? 1 << 5 : 7 << 5);
    d.Own(0xB4, c ? 3 : 7);
    d.Own(0xB6, 7 << 3);
    SetPath(Path::kTerrestrial, c);
  }

  void SatReception(const ChannelMapEntry* c) {
    ModuleDemod& d = sat;
    const uint32_t packets = c ? kPacketsPerCount : 0;
    d.Own(0xBA, c ? StrengthByte(c->level_dbuv) : 0);
    d.Own16(0xBC, c ? SatCnFigure(c->cn_db) : 0);
    d.Own(0xC3, c ? 0x00 : 0x50);
    const uint16_t tsid = c ? FirstTsid(c->file) : 0;
    for (uint8_t r = 0xCE; r <= 0xDC; r += 2) d.Own16(r, 0xFFFF);
    if (tsid) d.Own16(0xCE, tsid);
    d.Own24(0xEB, c ? ErrorCount(c->cn_db, packets) : 0);
    d.Own16(0xEE, packets);
    SetPath(Path::kSatellite, c);
  }

  // The set's demodulators: the registers of the ones above, with the set's strength scale and
  // satellite C/N figure.
  void SetOfdmReception(const ChannelMapEntry* c) {
    ModuleDemod& d = set_ofdm;
    const uint32_t packets = c ? kPacketsPerCount : 0;
    d.Own(0x80, c ? 0x00 : 0x88);
    d.Own(0x82, uint8_t(c ? SetStrengthFigure(c->level_dbuv) : 255));
    d.Own24(0x8B, c ? OfdmCnFigure(c->cn_db) : 0);
    d.Own24(0x9D, c ? ErrorCount(c->cn_db, packets) : 0);
    d.Own16(0xA6, packets);
    SetPath(Path::kTerrestrial, c);
  }

  void SetPskReception(const ChannelMapEntry* c) {
    ModuleDemod& d = set_psk;
    const uint32_t packets = c ? kPacketsPerCount : 0;
    d.Own(0xBA, uint8_t(0x80 | (c ? SetStrengthFigure(c->level_dbuv) : 254) / 2));
    d.Own16(0xBC, c ? SetSatCnFigure(c->cn_db) : 0);
    d.Own(0xC3, c ? 0x00 : 0x50);
    d.Own24(0xEB, c ? ErrorCount(c->cn_db, packets) : 0);
    d.Own16(0xEE, packets);
    SetPath(Path::kSatellite, c);
  }

  // An acquisition of the AF9013 (register 0xFFFF written).
  void Af9013Acquire() {
    uint8_t* r = af->regs;
    const ChannelMapEntry* c = nullptr;
    if (af->running && af_digital_khz >= 0)
      c = Near({DeliverySystem::kTerrestrial}, af_digital_khz, kTerrestrialTolerance);
    af_channel = c;
    terrestrial_by = By::kAf9013;
    if (c) {
      r[0xD330] |= 0x08;
      r[0xD507] |= 0x40;
      r[0x9BC2] &= uint8_t(~0x01);
      r[0xD3C1] = uint8_t((r[0xD3C1] & 0x3F) | 0x80);
      r[0xD07C] = r[0xD07D] = AgcFromLevel(c->level_dbuv);
    } else {
      r[0xD330] &= uint8_t(~0x08);
      r[0xD507] &= uint8_t(~0x40);
      r[0x9BC2] |= 0x01;
      r[0xD3C1] &= 0x3F;
      r[0xD07C] = r[0xD07D] = 0xFF;
    }
    Af9013Counters();
    SetPath(Path::kTerrestrial, c);
  }

  // The AF9013's error counters over the period the driver set (0xD385/0xD386).
  void Af9013Counters() {
    uint8_t* r = af->regs;
    if (!af_channel) {
      r[0xD391] &= uint8_t(~0x10);  // nothing counted
      return;
    }
    r[0xD391] |= 0x10;  // counted at once: ready
    const uint32_t period = uint32_t(r[0xD386] << 8 | r[0xD385]);
    const uint32_t errors = ErrorCount(af_channel->cn_db, period);
    r[0xD387] = uint8_t(errors);
    r[0xD388] = uint8_t(errors >> 8);
    r[0xD389] = uint8_t(errors >> 16);
    r[0xD38A] = r[0xD38B] = 0;
  }

  void SetPath(Path path, const ChannelMapEntry* c) {
    if (hold_paths) return;
    PathState& p = paths[int(path)];
    if (c && p.has && p.channel.name == c->name && (p.source || !demux)) return;  // still the same
    if (p.source) p.source->Stop();
    p.source.reset();
    p.has = c != nullptr;
    if (!c) return;
    p.channel = *c;
    if (!demux || c->file.empty()) return;
    std::unique_ptr<TsSource> source(new TsSource(*demux, path == main_input ? 0 : 1));
    if (!source->Open(c->file)) {
      std::fprintf(stderr, "frontend: channel [%s]: cannot read %s\n", c->name.c_str(), c->file.c_str());
      return;
    }
    if (pace != TsSource::Pace::kStepped) source->Start(pace, true);
    p.source = std::move(source);
  }

  // After the channels or the demultiplexer changed: the paths follow what the chips are tuned to.
  void Refresh() {
    for (PathState& p : paths) {
      if (p.source) p.source->Stop();
      p.source.reset();
      p.has = false;
    }
    // Re-run the last tuner messages against the new channels: every module's registers follow
    // them, then each path follows the chip tuned last.
    const By terrestrial = terrestrial_by, satellite = satellite_by;
    hold_paths = true;
    ModuleTerrestrial();
    SetTerrestrial();
    ModuleSatellite();
    SetSatellite();
    hold_paths = false;
    switch (terrestrial) {
      case By::kAf9013: Af9013Acquire(); break;
      case By::kSet: SetTerrestrial(); break;
      case By::kModule: ModuleTerrestrial(); break;
    }
    if (satellite == By::kSet) SetSatellite();
    else ModuleSatellite();
    terrestrial_by = terrestrial;
    satellite_by = satellite;
  }
  void ModuleTerrestrial() {
    if (!tuner_bytes[0].empty()) TunerMessage(kTerrestrialTunerAddress, tuner_bytes[0]);
    else OfdmReception(nullptr);
  }
  void ModuleSatellite() {
    if (!tuner_bytes[1].empty()) SatTunerMessage(tuner_bytes[1]);
    else SatReception(nullptr);
  }
  void SetTerrestrial() {
    const std::vector<uint8_t>& b = tuner_bytes[int(Tuner::kSetTerrestrial)];
    if (!b.empty()) SetModuleTunerMessage(kTerrestrialTunerAddress, b);
    else SetOfdmReception(nullptr);
  }
  void SetSatellite() {
    const std::vector<uint8_t>& b = tuner_bytes[int(Tuner::kSetSatellite)];
    if (!b.empty()) SetModuleTunerMessage(kSatTunerAddress, b);
    else SetPskReception(nullptr);
  }

  std::mutex mutex;
  I2cBus* bus = nullptr;
  ChannelMap channels;
  DemuxModel* demux = nullptr;
  TsSource::Pace pace = TsSource::Pace::kPcr;
  PathState paths[2];
  // Which chip tuned each path last (the simulated board carries every front end; a set has one).
  enum class By { kModule, kAf9013, kSet };
  By terrestrial_by = By::kModule;
  By satellite_by = By::kModule;
  bool hold_paths = false;  // registers only: the paths stay as they are
  Path main_input = Path::kTerrestrial;  // the path the demultiplexer's input 0 takes

  DirectTuner module_tuner;
  DirectTuner af_tuner;
  ModuleDemod ofdm;
  ModuleDemod sat;
  ModuleDemod set_ofdm;
  ModuleDemod set_psk;
  I2cBus* set_bus = nullptr;
  std::unique_ptr<Af9013> af;  // 64 KiB of registers: on the heap
  IfDemod ifd;
  I2cRegisterDevice eeprom;
  std::atomic<bool> af_gate{false};
  uint8_t sat_regs[16] = {};
  std::vector<uint8_t> tuner_bytes[5];
  double af_digital_khz = -1;
  const ChannelMapEntry* af_channel = nullptr;
};

FrontEnd::FrontEnd() : impl_(new Impl) {}

FrontEnd::~FrontEnd() {
  Detach();
  DisconnectDemux();
}

bool FrontEnd::Attach(I2cBus* bus) {
  if (!bus) return false;
  Detach();
  Impl& m = *impl_;
  struct Entry {
    uint8_t address8;
    I2cDevice* device;
  };
  const Entry direct[] = {{kTerrestrialTunerAddress, &m.module_tuner}, {kOfdmDemodAddress, &m.ofdm},
                          {kSatDemodAddress, &m.sat},
                          {kAf9013Address, m.af.get()},
                          {kIfDemodAddress, &m.ifd},
                          {kEepromAddress, &m.eeprom}};
  size_t done = 0;
  bool ok = true;
  for (const Entry& e : direct) {
    if (!bus->Attach(e.address8 >> 1, e.device)) {
      ok = false;
      break;
    }
    done++;
  }
  if (ok && !bus->AttachGated(kTerrestrialTunerAddress >> 1, &m.af_tuner, &m.af_gate)) ok = false;
  if (!ok) {
    for (size_t i = 0; i < done; i++) bus->Detach(direct[i].address8 >> 1);
    return false;
  }
  std::lock_guard<std::mutex> lock(m.mutex);
  m.bus = bus;
  return true;
}

bool FrontEnd::AttachSetModule(I2cBus* bus) {
  if (!bus) return false;
  DetachSetModule();
  Impl& m = *impl_;
  if (!bus->Attach(kSetOfdmDemodAddress >> 1, &m.set_ofdm)) return false;
  if (!bus->Attach(kSetPskDemodAddress >> 1, &m.set_psk)) {
    bus->Detach(kSetOfdmDemodAddress >> 1);
    return false;
  }
  std::lock_guard<std::mutex> lock(m.mutex);
  m.set_bus = bus;
  return true;
}

void FrontEnd::DetachSetModule() {
  I2cBus* bus;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    bus = impl_->set_bus;
    impl_->set_bus = nullptr;
  }
  if (!bus) return;
  bus->Detach(kSetOfdmDemodAddress >> 1);
  bus->Detach(kSetPskDemodAddress >> 1);
}

void FrontEnd::Detach() {
  DetachSetModule();
  I2cBus* bus;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    bus = impl_->bus;
    impl_->bus = nullptr;
  }
  if (!bus) return;
  const uint8_t addresses[] = {kTerrestrialTunerAddress, kOfdmDemodAddress, kSatDemodAddress,
                               kAf9013Address,          kIfDemodAddress,   kEepromAddress};
  for (uint8_t a : addresses) bus->Detach(a >> 1);
}

void FrontEnd::SetChannels(const ChannelMap& channels) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->af_channel = nullptr;
  impl_->channels = channels;
  impl_->Refresh();
}

bool FrontEnd::LoadChannels(const std::string& path, std::string* error) {
  ChannelMap c;
  if (!c.Load(path, error)) return false;
  SetChannels(c);
  return true;
}

void FrontEnd::ConnectDemux(DemuxModel* demux, TsSource::Pace pace) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->demux = demux;
  impl_->pace = pace;
  impl_->af_channel = nullptr;
  impl_->Refresh();
}

void FrontEnd::DisconnectDemux() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (Impl::PathState& p : impl_->paths) {
    if (p.source) p.source->Stop();
    p.source.reset();
  }
  impl_->demux = nullptr;
}

void FrontEnd::SelectMainInput(Path path) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->main_input == path) return;
  impl_->main_input = path;
  impl_->Refresh();
}

TsSource* FrontEnd::Source(Path path) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->paths[int(path)].source.get();
}

std::string FrontEnd::Receiving(Path path) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const Impl::PathState& p = impl_->paths[int(path)];
  return p.has ? p.channel.name : "";
}

std::vector<uint8_t> FrontEnd::TunerBytes(Tuner tuner) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->tuner_bytes[int(tuner)];
}

std::vector<std::pair<uint16_t, uint8_t>> FrontEnd::TakeWrites(uint8_t address8) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::deque<std::pair<uint16_t, uint8_t>>* log = address8 == kOfdmDemodAddress      ? &impl_->ofdm.writes
                                                  : address8 == kSatDemodAddress     ? &impl_->sat.writes
                                                  : address8 == kSetOfdmDemodAddress ? &impl_->set_ofdm.writes
                                                  : address8 == kSetPskDemodAddress  ? &impl_->set_psk.writes
                                                  : address8 == kAf9013Address       ? &impl_->af->writes
                                                                                     : nullptr;
  if (!log) return {};
  std::vector<std::pair<uint16_t, uint8_t>> out(log->begin(), log->end());
  log->clear();
  return out;
}

uint8_t FrontEnd::Af9013Register(uint16_t reg) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->af->regs[reg];
}

void FrontEnd::SetAf9013FirmwareStarts(bool starts) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->af->firmware_starts = starts;
}

void FrontEnd::SetAf9013Busy(bool busy) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->af->busy = busy;
}

void FrontEnd::SetIfDemodStatus(int status) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->ifd.forced = status;
}

I2cRegisterDevice& FrontEnd::Eeprom() { return impl_->eeprom; }

FrontEnd& BoardFrontEnd() {
  static FrontEnd* fe = new FrontEnd;
  return *fe;
}

}  // namespace sim
