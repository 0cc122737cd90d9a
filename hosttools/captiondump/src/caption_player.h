// The caption player of captiondump: caption PES packets through the real caption decoder and the
// real caption renderer on the simulated board, one presentation at a time, with what the renderer
// handed the graphics engine noted per presentation.
//
// The player runs the decoder's steps on the calling thread in the order its threads run them:
// the PES header and data group checks of the SI hand-over, the data group decode into a unit group
// of the pool, the display timer, then the display side's walk of each due unit group and the
// unit group given back. The platform clock is a manual one that jumps to each deadline a wait
// sets, so TIME waits and the renderer's settle and scroll steps pass at once.
//
// What a presentation drew is taken where the renderer meets the graphics engine: the characters of
// every Corv_Ozmo_TextOut_Ext_2 call, a DRCS pattern copied while text is drawn as the placeholder
// kDrcsPlaceholder, a bitmap as "{bitmap}". Controls are noted at the renderer's entry points
// (positions, character sizes, foreground and background colours, screen format and window) and
// written before the next character where they changed. The program
// that links the player must export its symbols (ENABLE_EXPORTS), so libcaptiondraw binds the
// engine functions noted here.
//
// Horizontal scroll (SCR 1 and 2) draws on the renderer's scroll thread after the presentation
// ended: such characters are noted with the presentation that is current when they are drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace captiondump {

// U+3013 GETA MARK, the broadcasters' own mark for a character that cannot be shown.
constexpr char16_t kDrcsPlaceholder = u'\u3013';

// One caption PES packet of the stream, whole (start code to the end of its data).
struct CaptionPes {
  std::vector<uint8_t> packet;
  int64_t pts = -1;  // 90 kHz; -1 when the packet has none
};

// Splits a caption elementary stream (PES data laid end to end: data identifier 0x80, private
// stream id 0xFF, header length, one data group with its CRC) into PES packets without PTS.
// False with a line in *error where the stream breaks; the units before it are kept.
bool ReadEs(const std::vector<uint8_t>& es, std::vector<CaptionPes>* out, std::string* error);
// Damage met while reading a transport stream. A packet start is a sync byte with another one 188
// bytes on (or the end of the stream there); where the sync is lost, the bytes up to the next
// start are skipped. A caption PES that lost bytes on the way (sync lost or a continuity gap before
// its end, or the stream's end) is dropped.
struct TsDamage {
  size_t resyncs = 0;        // times the sync was lost and found again
  size_t skipped_bytes = 0;  // bytes skipped on the way
  size_t tail_bytes = 0;     // bytes of a packet cut short at the end
  size_t dropped_pes = 0;    // caption PES packets that lost bytes to the damage, not played
};

// The caption PES packets (stream id 0xBD, data identifier 0x80) of a transport stream: of `pid`,
// or of the first PID that carries one when pid < 0. False with a line in *error when the stream
// is no transport stream or holds no caption packet. Lost sync and a cut last packet are read
// past and noted in *damage (when given).
bool ReadTs(const std::vector<uint8_t>& ts, int pid, std::vector<CaptionPes>* out, std::string* error,
            TsDamage* damage = nullptr);

// The same two readings of an input that comes in pieces (a long capture, a pipe): the bytes are
// written into Space() as they are read and handed over with Take(), which appends every caption
// PES packet completed so far; End() when the input ended. The packets and the damage are those of
// ReadEs and ReadTs on the whole input, which use it. Only the bytes not yet read through are
// kept: a unit of the elementary stream, a packet's worth of the transport stream, and the block
// being taken.
class PesReader {
 public:
  enum class Kind { kEs, kTs };
  // kTs: of `pid`, or of the first PID that carries a caption PES when pid < 0.
  PesReader(Kind kind, int pid, TsDamage* damage = nullptr);
  // Room for `size` more bytes (not cleared).
  uint8_t* Space(size_t size);
  void Take(size_t size, std::vector<CaptionPes>* out);
  // Whether the rest of the input can change nothing (an elementary stream broken before it).
  bool Done() const { return broken_; }
  // False with the line of ReadEs or ReadTs in *error.
  bool End(std::vector<CaptionPes>* out, std::string* error);

 private:
  size_t Avail() const { return base_ + end_; }  // the input's offset of the end of what was taken
  const uint8_t* At(size_t offset) const { return buffer_.get() + (offset - base_); }
  // Whether a packet starts at `offset` can be told yet; whether it does.
  bool Known(size_t offset) const { return ended_ || offset + 188 < Avail(); }
  bool IsStart(size_t offset) const;
  void Run(std::vector<CaptionPes>* out);
  void RunEs(std::vector<CaptionPes>* out);
  void RunTs(std::vector<CaptionPes>* out);
  void Packet(const uint8_t* p, std::vector<CaptionPes>* out);
  bool Incomplete() const;
  void Finish(std::vector<CaptionPes>* out);

  static constexpr size_t kSlack = size_t(1) << 17;  // more than a unit of the elementary stream
  Kind kind_;
  int pid_;
  TsDamage ignored_;
  TsDamage* damage_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_ = 0;
  size_t base_ = 0;  // the input's offset of buffer_[0]
  size_t end_ = 0;   // bytes in buffer_
  bool ended_ = false;
  bool broken_ = false;
  std::string error_;
  size_t found_ = 0;  // caption PES packets completed
  // The transport stream: where the read is (the input's offsets) and the PES being gathered.
  enum class Step { kFirst, kPackets, kResync, kEnded } step_ = Step::kFirst;
  size_t at_ = 0, lost_at_ = 0;
  std::vector<uint8_t> pes_;
  bool collecting_ = false, pes_broken_ = false, last_ours_ = false;
  int last_cc_ = -1;
};

// A DRCS pattern the decoder stored in the renderer: one digit 0-3 a dot, rows back to back.
struct DrcsPattern {
  int group = 0;  // 1 management data, 2 statement data
  int set = 0;    // DRCS-0 to DRCS-15
  int code = 0;   // character code (two bytes for DRCS-0)
  int width = 0, height = 0, depth = 0;
  std::string dots;
};

// What one presentation drew.
struct Presentation {
  size_t packet = 0;          // index of the PES packet that brought it
  uint8_t data_group_id = 0;  // of that packet's data group
  int64_t pts = -1;
  bool management = false;    // caption management data
  std::string annotated;      // controls in braces and the text, UTF-8
  std::string text;           // the characters only, UTF-8
  std::vector<DrcsPattern> drcs;  // patterns stored on the way
};

class Player {
 public:
  struct Options {
    int width = 960, height = 540;  // the OSD plane
    std::string language = "jpn";   // ISO 639-2 code of the language to present
    std::string png_dir;            // when set, each presentation's screen as <packet>.png;
                                    // unset, the engine model draws nothing (SetEngineDrawing)
    uint32_t video_rgb = 0x406080;  // behind the caption plane in the pictures
  };
  // Starts the simulated board, the decoder's queues and pool and the renderer. False with the
  // reason in error() when something could not start.
  bool Start(const Options& options);
  const std::string& error() const { return error_; }
  // One PES packet: decoded, and every presentation now due walked and noted.
  void Feed(size_t index, const CaptionPes& pes, std::vector<Presentation>* out);
  // Ends the renderer and the decoder's queues; idempotent.
  void Stop();
  ~Player() { Stop(); }
  // Packets the decoder refused (a damaged header or data group).
  size_t refused() const { return refused_; }
  // Bitmap data units the renderer refused (a picture it cannot decode, or no window to draw in).
  size_t bitmaps_refused() const;
  // Pictures (--png) that could not be written.
  size_t pictures_failed() const { return pictures_failed_; }

 private:
  bool WritePng(size_t index) const;
  Options options_;
  bool started_ = false;
  size_t refused_ = 0;
  size_t pictures_failed_ = 0;
  std::string error_;
};

// The contents of a JSON string holding the UTF-8 text: quotes, backslashes and control
// characters escaped.
std::string JsonEscape(const std::string& utf8);

}  // namespace captiondump
