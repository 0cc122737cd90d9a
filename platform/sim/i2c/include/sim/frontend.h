// The simulated board's tuner front ends: the chips on I2C bus 0 and what they receive.
//
// Chips (8-bit addresses as the tools write them; the bus takes address >> 1):
//   0xC2  terrestrial tuner of the tuner module: five bytes N high, N low, control, band, auxiliary
//         (four for analog). Control 0xC1 (bit 6 set): digital, N = (RF + 57 MHz) / 142.857 kHz;
//         control bit 6 clear: analog, N = (picture carrier + 58.75 MHz) / 31.25 kHz. Reading one
//         byte gives its status: bit 6 the synthesiser is locked (after any programming), bits 0-2
//         the AFC window, 2 when an analog picture carrier of the channel map is within 250 kHz.
//   0x30  ISDB-T demodulator: 256 byte registers; writing register 0xFE relays the rest of the
//         message to the tuner whose address is its first byte (0xC2). Registers set by the model:
//         0x80 lock (bit 3 set: not locked; bit 7 set: retries over), 0x82 signal strength,
//         0x8B-0x8D C/N figure, 0x9D-0xAB error and packet counts of layers A, B, C, 0xB3/0xB4/0xB6
//         layer modulations (A QPSK, B 64QAM, C absent while locked; all absent otherwise).
//   0x32  BS/CS demodulator: the same, relaying to the satellite tuner 0xC0 (reachable only through
//         it). Registers set by the model: 0xBA signal strength, 0xBC-0xBD C/N figure, 0xC3 lock
//         (bit 6 set: not locked, bit 4 set: no TMCC), 0xCE-0xDD the transport stream ids carried
//         (high byte first, 0xFFFF after the last), 0xEB-0xEF error and packet counts.
//   0xC0  satellite tuner: register-addressed; registers 2 and 3 hold N >> 7 and (N << 1) & 0xFF,
//         N the frequency in MHz.
//   0x38  AF9013 demodulator: 16-bit registers reached by messages register high, register low,
//         command, data (command 0x01 one byte, ((n - 1) << 2) | 3 for n bytes, with 0x40 the
//         firmware memory, 0x80 the last piece); a message register high, register low, 0x00 sets
//         where the next read starts. Busy bit 0xC913 bit 2 is clear. Firmware: the header at 0x50FC
//         (checksum, length, high bytes first) and the image from 0x5100; setting 0xE205 bit 0 runs
//         it: 0x98BE reads 0x0C when the 16-bit sum of the image matches the header, 0x04 when not.
//         0xD607 bit 2 opens the gate to its tuner. Writing 0xFFFF starts an acquisition: TPS lock
//         0xD330 bit 3 (writing 1 clears it), MPEG lock 0xD507 bit 6, no signal 0x9BC2 bit 0, the
//         AGC levels 0xD07C/0xD07D. While locked the error counters are ready (0xD391 bit 4 set):
//         errors 0xD387-0xD389 over the period 0xD385/0xD386 (10000 packets at power-on), counted
//         again at once when the driver writes bit 4; without lock bit 4 is clear.
//   0xC2  (behind the AF9013's gate) its tuner: five bytes; control 0x98: digital,
//         N = (RF + 36.25 MHz) / 166.67 kHz; control 0x8A: analog, N = (carrier + IF) / 50 kHz.
//   0x86  analog IF demodulator: takes four-byte settings (0x00, B, C, E; B 0x86 selects the
//         33.9 MHz IF); reading one byte gives its status: bit 6 signal, bit 7 AFC valid, bits 1-4
//         the AFC step (0 on the carrier).
//   0xA0  EEPROM: 256 byte registers.
//
// The set's own tuner module, on a bus of its own (the set's /dev/i2c-1, AttachSetModule):
//   0x20  OFDM demodulator and 0x22 PSK (BS/CS) demodulator: 256 byte registers as 0x30 and 0x32
//         above. Writing register 0xFE relays the rest to the tuner named by its first byte (0xC2
//         behind 0x20, 0xC0 behind 0x22); reading with the sub-address 0xFE, tuner | 1 gives that
//         tuner's status (bit 6 locked, bits 0-2 the AFC window, 2 on an analog carrier of the map).
//   0xC2  its terrestrial tuner: N high (7 bits), N low, control, band, auxiliary. Control 0xC1:
//         digital, N = (RF + 57 MHz) / 142.857 kHz; control 0xC3 (bit 1 set): analog,
//         N = (picture carrier + 58.75 MHz) / 50 kHz.
//   0xC0  its satellite tuner: a frequency message 0x40 | N >> 3, (N & 7) << 5 | R, control, band
//         byte gives the IF P N + R MHz, P 16 when the band byte has bit 4 set (below 1073 MHz),
//         else 32; messages starting with a byte of bit 7 set are settings without effect here.
//   Figures (the set's scale): strength S = 200 - level (dBuV), lower is stronger: 0x82 holds S,
//   0xBA holds 0x80 | S / 2. The OFDM C/N figure is that of 0x30; the PSK one V at 0xBC-0xBD reads
//   back as C/N = 28.7 - 0.14 sqrt(V - 3000) (28.7 dB at most). Lock at 0x80 and 0xC3, error counts
//   at 0x9D-0x9F and 0xEB-0xED over the packets at 0xA6-0xA7 and 0xEE-0xEF, as above.
//   Both modules share the two paths: the chip tuned last decides what a path plays.
//
// Reception follows the channel map (sim/channel_map.h): a tuner tuned within 250 kHz
// (terrestrial, analog) or 2 MHz (satellite) of a channel of its kind receives it; the demodulator
// then reports lock, the map's level as its strength figure, C/N figures that read back as the
// map's C/N, and error counts of a bit error rate of 10^(-(C/N - 5) / 2.5) (none at 28 dB and up).
// Anything else is no signal. The AF9013's strength comes from its AGC level (higher level, lower
// gain).
//
// Streams: with a demultiplexer connected, each locked path plays its channel's file into the
// demultiplexer, looping: the terrestrial path (the ISDB-T demodulator or the AF9013) on input 0,
// the satellite path on input 1. A new tune stops the old stream; losing lock stops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/demux.h"
#include "sim/channel_map.h"
#include "sim/i2c.h"
#include "sim/ts_source.h"

namespace sim {

constexpr uint8_t kOfdmDemodAddress = 0x30;
constexpr uint8_t kSatDemodAddress = 0x32;
constexpr uint8_t kTerrestrialTunerAddress = 0xC2;
constexpr uint8_t kSatTunerAddress = 0xC0;
constexpr uint8_t kSetOfdmDemodAddress = 0x20;
constexpr uint8_t kSetPskDemodAddress = 0x22;
constexpr uint8_t kAf9013Address = 0x38;
constexpr uint8_t kIfDemodAddress = 0x86;
constexpr uint8_t kEepromAddress = 0xA0;

class FrontEnd {
 public:
  enum class Path { kTerrestrial, kSatellite };
  enum class Tuner { kModuleTerrestrial, kModuleSatellite, kAf9013, kSetTerrestrial, kSetSatellite };

  FrontEnd();
  ~FrontEnd();  // detaches, stops the streams
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // Puts the chips on a bus. False when an address is taken.
  bool Attach(I2cBus* bus);
  void Detach();  // both modules
  // Puts the set's own tuner module (0x20, 0x22 and their tuners) on a bus. False when taken.
  bool AttachSetModule(I2cBus* bus);
  void DetachSetModule();

  void SetChannels(const ChannelMap& channels);
  // Reads a channel map; on failure the channels stay as they were.
  bool LoadChannels(const std::string& path, std::string* error);

  // Streams go to `demux` from now on. kStepped: nothing plays on its own; the caller steps Source().
  void ConnectDemux(DemuxModel* demux, TsSource::Pace pace);
  void DisconnectDemux();
  // The path's source while it plays a stream (null otherwise). Valid until the next tune.
  TsSource* Source(Path path);
  // The chip's TS input select: the demultiplexer's main input (0) takes the stream of `path`, the
  // other path goes to its second input (1). The terrestrial path at first. A change starts both
  // paths' streams again on their new inputs.
  void SelectMainInput(Path path);

  // What a path receives now (the channel's name, "" for none).
  std::string Receiving(Path path);
  // The bytes last written to a tuner (the set's satellite tuner: its last frequency message).
  std::vector<uint8_t> TunerBytes(Tuner tuner);
  // Register writes a demodulator saw (register, value), taken out.
  std::vector<std::pair<uint16_t, uint8_t>> TakeWrites(uint8_t address8);
  // An AF9013 register as the chip holds it.
  uint8_t Af9013Register(uint16_t reg);

  // Faults of the AF9013: its firmware never starts; it stays busy.
  void SetAf9013FirmwareStarts(bool starts);
  void SetAf9013Busy(bool busy);
  // The analog IF demodulator's status byte given by the test (-1: the model's own again).
  void SetIfDemodStatus(int status);

  I2cRegisterDevice& Eeprom();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The board's own front end (one per process), not attached.
FrontEnd& BoardFrontEnd();

}  // namespace sim
