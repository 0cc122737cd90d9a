// The decoder side of the firmware model (sim/slave_cpu.h): what the A/V core and the recording
// and picture libraries see of the second CPU's decoders. It decodes nothing; it keeps the rings,
// the status entries and the clocks moving as the firmware does, and hands what the set would
// play to places a test can read.
//
// Reached as SlaveCpu::Av(). Its routines run on the model's thread ("SlaveCpu") after the
// built-in ones of the same name (so SlaveCpu::State() still tells what was started); the drain
// runs on its own thread ("SlaveAvDrain", started by Attach, joined by Stop) every 10 ms of the
// platform clock, or on the caller's thread with DrainNow().
//
// Shared information area. "Streamhub_SetShareBuf" (physical address, length) tells the firmware
// where the area is. The firmware then finds or appends its entries (under the hardware lock, as
// the driver does for the main CPU's), sizes as the A/V core reads them:
//   "SlaveTaskState" 112  seven task records {counter, state 1, 0, 0}; each drain round moves the
//                         counter of every task not stalled (StallTask)
//   "AudioLocked", "VideoLocked" 4   1 once the decoder found its stream
//   "VideoCount", "Audio0Count"  4   frames decoded (PES starts of the PID, or pieces of a ring)
//   "VideoFormat"        92  23 words: width, height, aspect code, frame rate, frame rate scale,
//                            progressive, then 0; written for each decoded picture
//   "AudioSharedInfo"   432  the settings blocks (BBE at 0, SRS at 28, equaliser at 128,
//                            TruVolume at 188, taken over by their routines), video PTS at 232,
//                            video free run at 240, decoder records at 248 + 48 * n: seven words
//                            {running, stream type, PID, sample rate, channels, bits, frames},
//                            decoder 0's audio PTS at 280, its free run at 288
// SetPublishInfo(false) holds the entries back (a firmware not ready yet); PublishInfo() makes them.
//
// Stream rings. "Streamhub_ConfigureVideoInput", "...AudioInput" and "...AudioOutput" (buffer
// number 0-4) answer {2, data ring's control block, header ring's control block} with physical
// addresses, 0 for a buffer number out of range. Each ring is made at its first configuration in
// the firmware's memory (kArenaBase) and keeps its place; a configuration puts its pointers back
// to the start. Control block: start, end (last byte), write, read, mode (words, host byte order);
// header entries of 32 bytes as the A/V core writes them. Data modes: video input 0 (a piece stays
// in one place), audio input and output 3 (a piece may wrap).
//   video input   kVideoRingSize bytes, kVideoHeaders entries; read by the video decoder while
//                 video runs, and at once by "Streamhub_UpdateMfvdWp"
//   audio input   kAudioRingSize bytes, kAudioHeaders entries; buffer 4 is read by audio path 5,
//                 buffer 3 by path 7 or path 3 (the first of them running)
//   audio output  kOutputRingSize bytes, no header ring; written with decoded audio while audio
//                 path 0 runs: 16-bit stereo frames n = 0, 1, 2 ... with left n and right ~n
// A drain round takes whole pieces (header entries) while its byte budget lasts (SetRate bytes a
// second of platform time; 0: everything there is); an entry whose offset or length leaves the
// ring is dropped and counted (BadEntries). The end-of-stream entry (word 5 = 0x454F5300) sets the
// header ring's mode word to 1. Pieces with a time stamp move the decoder's PTS in
// "AudioSharedInfo" (audio path 3, 5 or 7: decoder 0's; video: the video PTS).
//
// What is played. A piece of an audio path counts toward PathBytes(path). For PCM (stream type
// 10) the A/V core's buffered input reverses the bytes of every 32-bit word; the decoder turns
// them back and writes the samples to the path's WAV sink (SetWavSink): 16-bit little-endian
// PCM in the format "Streamhub_SetPCM" gave the path's decoder (path to decoder: 0, 1, 2, 1, 1, 0,
// 0, 1, 0; default 2 channels, 16 bits, 48000 Hz), header sizes kept current after every write.
// A video piece decodes to a flat picture (Pictures()): the size of an MPEG-2 sequence header in
// the piece (00 00 01 B3), else 720 x 480; mid grey; with the CRC-32 of the piece's bytes.
//
// Transport. TakePacket() sees every packet the board's transport source plays (connect it with
// TsSource::SetPacketTap). The PCR of the PID given to "Streamhub_StartPCR" is captured;
// "Demux_GetHWPCR" answers the last one and "Demux_GetHWSTC" that value moved on by the platform
// clock since it came, as the 27 MHz count {3, 1, high, low}; status 0 while no PCR was captured
// since the PCR was started. PES starts on the PID of the running video or audio path 0 count as
// frames and lock the decoder.
//
// Recording. "Demux_GetPVRAddr" (ring 0) answers {3, 1, first byte, last byte} of the dump ring
// (kDumpRingSize bytes in the firmware's memory, made at the first call); other rings status 0.
// "Demux_StartPVRDump" (address of the 268-byte dump request) starts the dump at the ring's start:
// byte 0 set gives 192-byte units (a 4-byte time code, the low 30 bits of the 27 MHz platform clock
// most significant byte first, before each packet), byte 3 set takes every packet, otherwise the
// packets of the used PIDs of the list (entries at 12 + 8 i, used flag at 16 + 8 i); word 8 is the
// notice size. Status 0 for a request outside the board's memory or a notice size of 0 or above
// half the ring. Every packet of the transport source that the dump selects goes into the ring as
// it comes (TakePacket, on the feeding thread); the drain thread tells the main CPU, through its
// "Corv_Demux_PVRDumpIntDispatch" {3, skip 0, size, offset in the ring}, of each piece of the
// notice size rounded down to whole units, in the order of the ring: in a round, all the whole
// pieces there are, one after another, and a round at least 10 ms after the last notice of the
// round before was taken (the platform clock), so the rate check sees the pace of the stream
// rather than of the main CPU. The offset of a dump's
// second notice is also the amount between its first two (what the bit-rate check measures). The
// firmware does not know how far the main CPU has written: a unit that would leave less than
// one piece between the data not yet told and the ring's end of room (ring size less one piece)
// is dropped and counted (DumpDropped), as the hardware's overflow does. "Demux_StopPVRDump" ends
// the dump and forgets what was not told.
//
// Time-shift playback. "Demux_GetPVRRingBufferInfo" (ring 2) answers {4, 1, first byte, last
// byte, control block} of the play ring (kPlayRingSize bytes and a control block {start, end,
// write, read} in the firmware's memory, made at the first call); other rings status 0.
// "Demux_StartPVRRead" (address of the three-word start record; byte 0 of word 1: 1 for 188-byte
// packets, else 192 with the time code first) starts playing; "Demux_SendPVRCommand" 0 (pause) and
// 3 (hold) stop taking from the ring, 1 (play) goes on, others status 0; "Demux_StopPVRRead" ends
// playing and empties the ring (its read pointer to the write pointer's place at the start). While
// playing, each drain round takes every whole unit the ring holds and plays its packet through the
// decoders as a packet of the transport input (PCR, frame counts: see Transport), counting it with
// the CRC-32 of the packets played (Played()); a unit without a sync byte is counted as bad.
//
// Other routines with state: "Streamhub_StartSlavePrint" (address, length of the print ring;
// Print() writes a line while its enable word is set), the timer ("Timer_*": time in ms, running
// at `speed` ms per ms while the speed is positive and it is not paused; "Timer_SetTime" takes the
// four bytes most significant first, "Timer_GetTime" and "Timer_GetSysTime" answer {5, 1, four
// bytes}), "Streamhub_LipSyncIOBufferGet" (path flag 0: {5, 1, input start, size, output start,
// size}; other flags status 0), "Streamhub_SetPCM", and the settings routines, whose blocks are
// kept as taken (Settings()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/slave_cpu.h"

namespace sim {

struct SlavePicture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t y = 0, cb = 0, cr = 0;  // the flat colour
  uint32_t bytes = 0;             // the coded piece
  uint32_t crc = 0;               // CRC-32 of the coded piece
};

class SlaveAv {
 public:
  static constexpr uint32_t kArenaBase = 0x03900000;
  static constexpr uint32_t kArenaSize = 0x00300000;
  static constexpr uint32_t kBuffers = 5;
  static constexpr uint32_t kVideoRingSize = 384 * 1024;
  static constexpr uint32_t kVideoHeaders = 64;
  static constexpr uint32_t kAudioRingSize = 64 * 1024;
  static constexpr uint32_t kAudioHeaders = 128;
  static constexpr uint32_t kOutputRingSize = 64 * 1024;
  static constexpr uint32_t kLipSyncBufferSize = 16 * 1024;
  static constexpr uint32_t kDumpRingSize = 0x60000;
  static constexpr uint32_t kPlayRingSize = 0x80000;
  static constexpr uint32_t kEosWord = 0x454F5300;
  static constexpr uint64_t kDefaultRate = 192000;  // 48 kHz stereo 16-bit
  static constexpr int kPaths = 8;
  static constexpr int kTasks = 7;

  // Calls routine `name` of the main CPU and waits for its return; false when it did not run.
  using CallMaster = std::function<bool(const char* name, const uint32_t* args, uint32_t* results)>;
  // The firmware's hardware lock and its way to the main CPU, as the SlaveCpu gives them.
  SlaveAv(std::function<void()> take_lock, std::function<void()> release_lock, CallMaster call_master = nullptr);
  ~SlaveAv();
  SlaveAv(const SlaveAv&) = delete;
  SlaveAv& operator=(const SlaveAv&) = delete;

  // The routines; the SlaveCpu runs each after the built-in routine of its name.
  std::vector<SlaveRoutineEntry> Routines();

  // The drain thread (SlaveCpu's Attach and Stop call these).
  void Start();
  void Stop();

  // Bytes a second each ring is read or written at (0: everything there is each round).
  void SetRate(uint64_t bytes_per_second);
  // Rounds on the thread: on (default) or off (a test then drains with DrainNow).
  void SetAutoDrain(bool on);
  // One round now, taking everything there is.
  void DrainNow();
  // Rounds run so far, and waits (real time) until `count` have run.
  uint64_t Rounds();
  bool WaitRounds(uint64_t count, int timeout_ms = 10000);

  void SetPublishInfo(bool publish);
  bool PublishInfo();
  // An entry of the shared information area (found by its name), or null.
  uint8_t* InfoEntry(const char* name, uint32_t* size = nullptr);
  // Task `task` (0-6) stops or starts moving its counter.
  void StallTask(int task, bool stalled);

  // Where path `path` writes its PCM ("" stops); false for a path out of range or a file that
  // cannot be made.
  bool SetWavSink(int path, const std::string& file);
  uint64_t PathBytes(int path);
  uint64_t BadEntries();

  // A transport packet the board plays (input 0 or 1).
  void TakePacket(const uint8_t* packet, size_t length, int input);

  // Recording: the units put into the dump ring since the dump started, the bytes told to the
  // main CPU, the units dropped, and a wait (real time) until the dump has told all whole pieces
  // it holds (less than one piece is left) and `ready` (when given) returns true; false on time-out.
  struct DumpCounts {
    uint64_t units = 0;
    uint64_t told = 0;
    uint64_t dropped = 0;
    bool running = false;
  };
  DumpCounts Dump();
  bool WaitDumpTold(int timeout_ms = 20000);
  // Waits (real time) until a dump runs; false on time-out.
  bool WaitDumpRunning(int timeout_ms = 20000);

  // Time-shift playback: packets played from the play ring since the model began, their CRC-32
  // (platform/crc.h Crc32 chained from 0), units without a sync byte.
  struct PlayCounts {
    uint64_t packets = 0;
    uint32_t crc = 0;
    uint64_t bad = 0;
    bool reading = false;
    bool paused = false;
  };
  PlayCounts Played();

  // Writes a line into the print ring; false when printing is not enabled.
  bool Print(const std::string& line);

  std::vector<SlavePicture> Pictures();
  // The words the firmware took with a settings routine ("Streamhub_SetAudioEQArgs" ...); empty
  // when it was not called.
  std::vector<uint32_t> Settings(const std::string& routine);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
