// The firmware model's decoders: the shared information entries, the stream rings and their
// drain, the transport clocks, the timer, the print ring, and the sinks of what is played.
#include "sim/slave_av.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/crc.h"
#include "platform/env.h"
#include "sim/physmem.h"
#include "sim/slave_names.h"

namespace sim {

namespace {

// Ten milliseconds. The drain thread waits at least this long between two rounds, and again after
// a batch of dump notices before it sends the next batch.
const uint64_t kRoundNs = 10 * 1000 * 1000;
// Size of one entry in a header ring. Header read pointers must lie on a multiple of it, counted
// from the start of the ring.
const uint32_t kEntry = 32;
const uint32_t kControlSize = 20;
// Indexed by audio path, gives the decoder (0-2) whose format, frame count and shared record that
// path uses. Paths 3 and 7 both map to decoder 1, for instance, so they share one record.
const int kPathDecoder[SlaveAv::kPaths + 1] = {0, 1, 2, 1, 1, 0, 0, 1, 0};
// Byte offsets in "AudioSharedInfo" of the four settings blocks. They lie end to end: 7 words from
// 0 reach 28, 25 words reach 128, 15 reach 188, and 11 reach 232, where the video time stamp
// begins.
const uint32_t kSettingsOffset[] = {0, 28, 128, 188};

// Words of the board's memory in the host's byte order; null-safe for addresses outside it.
uint8_t* Mem(uint32_t phys, uint32_t length) {
  // A length of 0 is checked as one byte, so an address outside memory gives null even when
  // nothing is to be read.
  if (!RegionCovers(phys, length ? length : 1, RegionKind::kMemory)) return nullptr;
  return static_cast<uint8_t*>(PhysToVirt(phys, length ? length : 1));
}
// Copied with memcpy because the offset need not be aligned for a 32-bit load.
uint32_t Word(const uint8_t* p, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}
void SetWord(uint8_t* p, uint32_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

// Word 0 of an argument block is the number of arguments that follow. An argument the caller did
// not pass reads as 0.
uint32_t Arg(const uint32_t* args, uint32_t i) { return i <= args[0] ? args[i] : 0; }

enum class Kind { kVideo, kAudio, kOutput };

// A ring in the arena and what the model keeps about it. The control block holds five words:
// start, address of the last byte, write pointer, read pointer and one more word. The pointers
// live there and not here, because the other side moves its own pointer in that memory.
struct Ring {
  bool made = false;
  uint32_t control = 0;  // physical address of the data ring's control block
  uint32_t start = 0;
  uint32_t size = 0;
  uint32_t header_control = 0;  // 0: none
  uint32_t header_start = 0;
  uint32_t header_size = 0;
  // Bytes the paced drain may still move. RoundLocked adds to it and caps it at the ring size.
  uint64_t budget = 0;
};

// Used alike for the video stream, each audio path and the clock stream.
struct Stream {
  bool running = false;
  uint32_t type = 0;
  uint32_t pid = 0;
};

struct PcmFormat {
  uint32_t channels = 2, bits = 16, rate = 48000;
};

struct WavSink {
  FILE* file = nullptr;
  uint32_t data_bytes = 0;
  // Set once the 44-byte header is in the file. From then on just its two size fields are
  // rewritten.
  bool header = false;
};

struct Entry {
  const char* name;
  uint32_t size;
};
// The entries PublishLocked looks up or appends, with their least size in bytes.
const Entry kEntries[] = {{"SlaveTaskState", 112}, {"AudioLocked", 4}, {"VideoLocked", 4},   {"VideoCount", 4},
                          {"Audio0Count", 4},      {"VideoFormat", 92}, {"AudioSharedInfo", 432}};

// Byte by byte, so that WAV files and output frames are little-endian on any host.
void Le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

class SlaveAv::Impl {
 public:
  Impl(std::function<void()> take, std::function<void()> release, CallMaster call_master)
      : take_lock_(std::move(take)), release_lock_(std::move(release)), call_master_(std::move(call_master)) {}

  ~Impl() {
    // The drain thread writes to the sinks, so it has to be joined before their files are closed.
    StopThread();
    for (WavSink& s : sinks_)
      if (s.file) std::fclose(s.file);
  }

  // --- memory of the firmware ---

  uint32_t Allocate(uint32_t size) {
    // Rounds up to 32 bytes, so a 20-byte control block takes 32 and what follows stays aligned
    // relative to the arena base.
    const uint32_t need = (size + 31) & ~31u;
    // Compared against what is left rather than as a sum, which could wrap for a huge size. An
    // answer of 0 means the arena is full; space is given back just by callers that restore
    // arena_used_.
    if (need > kArenaSize - arena_used_) return 0;
    const uint32_t at = kArenaBase + arena_used_;
    arena_used_ += need;
    std::memset(Mem(at, need), 0, need);
    return at;
  }

  // Makes (once) and resets ring `buffer` of `kind`. False when the arena is used up.
  bool Configure(Kind kind, uint32_t buffer, Ring** out) {
    // The caller has checked that buffer is below kBuffers. A ring keeps its addresses once made,
    // so configuring it again just empties it.
    Ring& r = rings_[static_cast<int>(kind)][buffer];
    if (!r.made) {
      const uint32_t size = kind == Kind::kVideo ? kVideoRingSize : kind == Kind::kAudio ? kAudioRingSize : kOutputRingSize;
      const uint32_t headers = kind == Kind::kVideo ? kVideoHeaders : kind == Kind::kAudio ? kAudioHeaders : 0;
      // Remembered so that a ring that fits in part can give back everything it took.
      const uint32_t used = arena_used_;
      r.control = Allocate(kControlSize);
      r.start = Allocate(size);
      r.size = size;
      if (headers) {
        r.header_control = Allocate(kControlSize);
        r.header_start = Allocate(headers * kEntry);
        r.header_size = headers * kEntry;
      }
      // A ring counts as made when all its parts are there. Otherwise the arena goes back to where
      // it was and the Ring is blank, so a later call tries again from the start.
      if (!r.control || !r.start || (headers && (!r.header_control || !r.header_start))) {
        arena_used_ = used;
        r = Ring();
        return false;
      }
      r.made = true;
    }
    uint8_t* c = Mem(r.control, kControlSize);
    SetWord(c, 0, r.start);
    // The end is the address of the last byte, not the one after it.
    SetWord(c, 4, r.start + r.size - 1);
    // Equal write and read pointers mean an empty ring.
    SetWord(c, 8, r.start);
    SetWord(c, 12, r.start);
    SetWord(c, 16, kind == Kind::kVideo ? 0 : 3);
    if (r.header_control) {
      uint8_t* h = Mem(r.header_control, kControlSize);
      SetWord(h, 0, r.header_start);
      SetWord(h, 4, r.header_start + r.header_size - 1);
      SetWord(h, 8, r.header_start);
      SetWord(h, 12, r.header_start);
      SetWord(h, 16, 0);
    }
    r.budget = 0;
    *out = &r;
    return true;
  }

  // --- the shared information area ---

  // The data address of entry `name` (at least `size` bytes), appending it when `create`; 0 when
  // it is not there or cannot be.
  uint32_t FindEntry(const char* name, uint32_t size, bool create, uint32_t* stored_size = nullptr) {
    // The area is a list of entries, each an id word, a size word and then the data. An id of 0
    // ends the list.
    if (!area_ || area_length_ < 8) return 0;
    uint8_t* a = Mem(area_, area_length_);
    if (!a) return 0;
    const uint32_t id = SlaveNameId(name);
    // Kept in 64 bits so that a wild size word cannot wrap the offset round to the front and make
    // the walk endless.
    uint64_t o = 0;
    while (o + 8 <= area_length_) {
      const uint32_t entry = Word(a, uint32_t(o));
      if (entry == 0) break;
      const uint32_t entry_size = Word(a, uint32_t(o) + 4);
      if (entry == id) {
        // An entry that runs past the area or is smaller than asked for fails here, instead of a
        // second entry with the same id being appended.
        if (o + 8 + entry_size > area_length_ || entry_size < size) return 0;
        if (stored_size) *stored_size = entry_size;
        return area_ + uint32_t(o) + 8;
      }
      o += 8 + uint64_t(entry_size);
    }
    // Sizes are stored in whole words: 5 bytes become 8, while 92 stays 92. That keeps the next
    // entry's header aligned relative to the area.
    const uint32_t stored = (size + 3) & ~3u;
    if (!create || o + 8 + stored > area_length_) return 0;
    SetWord(a, uint32_t(o), id);
    SetWord(a, uint32_t(o) + 4, stored);
    std::memset(a + o + 8, 0, stored);
    // Ends the list after the new entry, since the bytes there may hold anything. When no word
    // fits, the length test of the walk ends it instead.
    if (o + 8 + stored + 4 <= area_length_) SetWord(a, uint32_t(o + 8 + stored), 0);
    if (stored_size) *stored_size = stored;
    return area_ + uint32_t(o) + 8;
  }

  // Called with mu_ held. The shared lock is held across both the search and the append, so that
  // nobody who takes that lock can append at the same spot in between.
  void PublishLocked() {
    take_lock_();
    // The addresses are kept so that later updates need not walk the list. An entry that did not
    // fit is kept as 0, and EntryData then gives null for it.
    for (const Entry& e : kEntries) entry_[e.name] = FindEntry(e.name, e.size, true);
    release_lock_();
    published_ = true;
    // What the firmware already knows goes in at once.
    for (int t = 0; t < kTasks; t++) SetEntryWord("SlaveTaskState", 16u * t + 4, 1);
    for (int d = 0; d < 3; d++) WriteDecoderRecord(d);
  }

  // Null before the entries are published or when this one is missing. The writers below then do
  // nothing, so callers need not ask first.
  uint8_t* EntryData(const char* name, uint32_t size) {
    auto it = entry_.find(name);
    if (it == entry_.end() || !it->second) return nullptr;
    return Mem(it->second, size);
  }
  void SetEntryWord(const char* name, uint32_t offset, uint32_t v) {
    if (uint8_t* p = EntryData(name, offset + 4)) SetWord(p, offset, v);
  }
  void AddEntryWord(const char* name, uint32_t offset, uint32_t n) {
    if (uint8_t* p = EntryData(name, offset + 4)) SetWord(p, offset, Word(p, offset) + n);
  }

  // The decoder record `d` (0-2) of "AudioSharedInfo" from the paths of that decoder.
  void WriteDecoderRecord(int d) {
    uint8_t* p = EntryData("AudioSharedInfo", 432);
    if (!p) return;
    // The three records start at 248, 296 and 344. Each call writes the first 28 bytes of one,
    // which leaves the audio time stamp at 280 alone.
    const uint32_t base = 248 + 48u * d;
    // Stays blank when no path of this decoder runs, so the record then shows running, type and
    // pid as 0.
    Stream s;
    // The running path with the lowest number wins when several share the decoder.
    for (int path = 0; path < kPaths; path++)
      if (kPathDecoder[path] == d && audio_[path].running) {
        s = audio_[path];
        break;
      }
    SetWord(p, base, s.running ? 1 : 0);
    SetWord(p, base + 4, s.type);
    SetWord(p, base + 8, s.pid);
    SetWord(p, base + 12, pcm_[d].rate);
    SetWord(p, base + 16, pcm_[d].channels);
    SetWord(p, base + 20, pcm_[d].bits);
    SetWord(p, base + 24, frames_[d]);
  }

  // --- rings and their drain ---

  // The audio path that reads input buffer `buffer` now, or -1.
  int ReaderOf(uint32_t buffer) {
    if (buffer == 4) return audio_[5].running ? 5 : -1;
    // Path 7 goes before path 3 when both run. Buffers other than 3 and 4 have no reader, so they
    // are not drained.
    if (buffer == 3) return audio_[7].running ? 7 : audio_[3].running ? 3 : -1;
    return -1;
  }

  // The subtraction comes after the comparison, so a range that ends at the top of the address
  // space does not wrap.
  static bool Inside(uint32_t addr, uint32_t start, uint32_t size) { return addr >= start && addr - start < size; }

  // Takes whole pieces of an input ring while the budget lasts (`unlimited`: all of them).
  void DrainInput(Ring& r, bool video, int path, bool unlimited) {
    uint8_t* c = Mem(r.control, kControlSize);
    uint8_t* h = Mem(r.header_control, kControlSize);
    uint8_t* data = Mem(r.start, r.size);
    uint8_t* headers = Mem(r.header_start, r.header_size);
    if (!c || !h || !data || !headers) return;
    for (;;) {
      // Both pointers are read anew for each piece, so entries the writer adds during the drain
      // are taken too.
      const uint32_t hw = Word(h, 8), hr = Word(h, 12);
      if (hw == hr) return;
      // The read pointer must lie on a whole entry, because the entry is read from there. For the
      // write pointer it is enough to lie inside the ring.
      if (!Inside(hr, r.header_start, r.header_size) || (hr - r.header_start) % kEntry ||
          !Inside(hw, r.header_start, r.header_size)) {
        bad_entries_++;
        SetWord(h, 12, hw);  // the pointers make no sense: start again where the writer is
        return;
      }
      const uint8_t* e = headers + (hr - r.header_start);
      // Entry layout as used here: data offset at 4, low time stamp word at 8, flag and top bit in
      // bytes 13 and 15, length at 16, and the end-of-stream word at 20.
      const uint32_t offset = Word(e, 4), length = Word(e, 16);
      const bool eos = Word(e, 20) == kEosWord;
      uint32_t next = hr + kEntry;
      if (next - r.header_start >= r.header_size) next = r.header_start;
      // Skips this one entry and leaves the data read pointer where it was. Past this test, offset
      // and length are both in range for the copy below.
      if (offset >= r.size || length > r.size) {
        bad_entries_++;
        SetWord(h, 12, next);
        continue;
      }
      // A piece is not split: it stays in the ring until enough budget has gathered. This cannot
      // block for good while the rate is high enough to add bytes, since the budget may grow to
      // the ring size and no length above that gets here. A rate of 0 means no limit.
      if (!eos && !unlimited && rate_ && r.budget < length) return;
      if (!eos && !unlimited && rate_) r.budget -= length;
      if (eos) {
        // Marks the end of the stream in the header control block for the main CPU. The entry is
        // consumed, but no data goes to a decoder.
        SetWord(h, 16, 1);
      } else {
        piece_.resize(length);
        // A piece may run over the end of the ring. With a ring of 1000 bytes, offset 900 and
        // length 300, 100 bytes come from the end and 200 from the start.
        const uint32_t first = std::min(length, r.size - offset);
        std::memcpy(piece_.data(), data + offset, first);
        std::memcpy(piece_.data() + first, data, length - first);
        const bool has_pts = (e[13] & 0x80) != 0;
        // Time stamps have 33 bits: the low 32 are in the word at 8, and bit 32 is the top bit of
        // byte 15.
        const uint64_t pts = (uint64_t(e[15] >> 7) << 32) | Word(e, 8);
        if (video) {
          TakeVideoPiece(has_pts, pts);
        } else {
          TakeAudioPiece(path, has_pts, pts);
        }
      }
      // The space is released after the piece has been copied out, as the writer may fill it at
      // once. In the example above the pointer lands at offset 200.
      SetWord(c, 12, r.start + (offset + length) % r.size);
      SetWord(h, 12, next);
    }
  }

  // Works on the bytes DrainInput left in piece_. Nothing is decoded to pixels: a piece becomes
  // one mid-grey picture with the size, byte count and checksum of the data.
  void TakeVideoPiece(bool has_pts, uint64_t pts) {
    SlavePicture pic;
    pic.width = 720;
    pic.height = 480;
    // Looks for an MPEG sequence header, 00 00 01 B3, followed by 12 bits of width and 12 of
    // height. The bytes 2D 01 E0 give 0x2D0 by 0x1E0, or 720 by 480. The bound i + 7 keeps the
    // last byte read inside the piece; without such a header the default size stays.
    for (size_t i = 0; i + 7 <= piece_.size(); i++) {
      if (piece_[i] == 0 && piece_[i + 1] == 0 && piece_[i + 2] == 1 && piece_[i + 3] == 0xB3) {
        pic.width = (uint32_t(piece_[i + 4]) << 4) | (piece_[i + 5] >> 4);
        pic.height = (uint32_t(piece_[i + 5] & 0x0F) << 8) | piece_[i + 6];
        break;
      }
    }
    pic.y = 0x80;
    pic.cb = 0x80;
    pic.cr = 0x80;
    pic.bytes = static_cast<uint32_t>(piece_.size());
    pic.crc = plat::Crc32(0, piece_.data(), piece_.size());
    pictures_.push_back(pic);
    // Keeps the newest 64, so a long run does not grow without end.
    if (pictures_.size() > 64) pictures_.erase(pictures_.begin());
    AddEntryWord("VideoCount", 0, 1);
    SetEntryWord("VideoLocked", 0, 1);
    if (uint8_t* f = EntryData("VideoFormat", 92)) {
      std::memset(f, 0, 92);
      // Width and height come from the piece; the other four words are the same for every picture.
      const uint32_t words[6] = {pic.width, pic.height, 2, 30000, 1001, 0};
      std::memcpy(f, words, sizeof words);
    }
    if (has_pts) {
      // High word first, then the low word. A piece without a time stamp leaves the last one
      // standing.
      SetEntryWord("AudioSharedInfo", 232, uint32_t(pts >> 32));
      SetEntryWord("AudioSharedInfo", 236, uint32_t(pts));
    }
  }

  void TakeAudioPiece(int path, bool has_pts, uint64_t pts) {
    path_bytes_[path] += piece_.size();
    const int d = kPathDecoder[path];
    // Counted before the record is written, so that the record shows the new count.
    frames_[d]++;
    WriteDecoderRecord(d);
    if (has_pts) {
      SetEntryWord("AudioSharedInfo", 280, uint32_t(pts >> 32));
      SetEntryWord("AudioSharedInfo", 284, uint32_t(pts));
    }
    // Other types, and paths without a file, are counted but not written.
    if (audio_[path].type != 10 || !sinks_[path].file) return;
    // The buffered input reversed the bytes of each word: turn them back.
    const size_t words = piece_.size() / 4;
    for (size_t i = 0; i < words; i++) {
      uint8_t* w = &piece_[i * 4];
      std::swap(w[0], w[3]);
      std::swap(w[1], w[2]);
    }
    WriteWav(path, piece_.data(), piece_.size());
  }

  void WriteWav(int path, const uint8_t* data, size_t length) {
    WavSink& s = sinks_[path];
    // The format is read when the header is written, at the first piece. A later Streamhub_SetPCM
    // does not change a header already in the file.
    const PcmFormat& f = pcm_[kPathDecoder[path]];
    uint8_t head[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
    if (!s.header) {
      Le16(head + 22, f.channels);
      Le32(head + 24, f.rate);
      // Bytes per second: 48000 Hz with 2 channels of 16 bits gives 192000, and the 4 bytes of one
      // frame go in the field at 32.
      Le32(head + 28, f.rate * f.channels * f.bits / 8);
      Le16(head + 32, f.channels * f.bits / 8);
      Le16(head + 34, f.bits);
      std::memcpy(head + 36, "data", 4);
      std::fseek(s.file, 0, SEEK_SET);
      std::fwrite(head, 1, sizeof head, s.file);
      s.header = true;
    }
    // The last call left the file position just after the header, so without this seek the new
    // samples would overwrite the first ones.
    std::fseek(s.file, 0, SEEK_END);
    std::fwrite(data, 1, length, s.file);
    s.data_bytes += static_cast<uint32_t>(length);
    uint8_t size[4];
    // The RIFF size counts everything after its own field, hence 36 header bytes plus the data.
    // Both sizes are patched after each piece, and the flush below makes the file readable while
    // it still grows.
    Le32(size, 36 + s.data_bytes);
    std::fseek(s.file, 4, SEEK_SET);
    std::fwrite(size, 1, 4, s.file);
    Le32(size, s.data_bytes);
    std::fseek(s.file, 40, SEEK_SET);
    std::fwrite(size, 1, 4, s.file);
    std::fflush(s.file);
  }

  // Writes decoded audio frames into an output ring while the budget lasts.
  void FillOutput(Ring& r, bool unlimited) {
    uint8_t* c = Mem(r.control, kControlSize);
    uint8_t* data = Mem(r.start, r.size);
    if (!c || !data) return;
    const uint32_t w = Word(c, 8), rd = Word(c, 12);
    if (!Inside(w, r.start, r.size) || !Inside(rd, r.start, r.size)) {
      // Unlike DrainInput, this leaves the pointers alone and writes nothing until they lie inside
      // the ring again.
      bad_entries_++;
      return;
    }
    const uint32_t wo = w - r.start, ro = rd - r.start;
    // With a ring of 1000 bytes, write offset 100 and read offset 900, 200 bytes are in use.
    const uint32_t used = wo >= ro ? wo - ro : r.size - (ro - wo);
    // One byte always stays free, as a full ring would otherwise look empty. The example leaves
    // 799 bytes, cut to 796 below so that only whole 4-byte frames are written.
    uint64_t room = r.size - used - 1;
    if (!unlimited && rate_) room = std::min<uint64_t>(room, r.budget);
    room &= ~uint64_t(3);
    uint32_t at = wo;
    for (uint64_t i = 0; i < room; i += 4) {
      uint8_t frame[4];
      // The samples are a running counter and its complement, so a lost or repeated frame shows in
      // the data. Frame 1 is 01 00 FE FF. All output rings draw on the same counter.
      Le16(frame, uint16_t(output_frame_));
      Le16(frame + 2, uint16_t(~output_frame_));
      output_frame_++;
      // Wrapped per byte, because the ring may end in the middle of a frame.
      for (int b = 0; b < 4; b++) {
        data[at] = frame[b];
        at = at + 1 == r.size ? 0 : at + 1;
      }
    }
    if (!unlimited && rate_) r.budget -= room;
    // Stored after the samples, so a reader that follows the pointer does not get bytes not yet
    // written.
    SetWord(c, 8, r.start + at);
  }

  void RoundLocked(bool unlimited, uint64_t elapsed_ns) {
    // A rate of 1000000 bytes a second over 10 ms adds 10000 bytes.
    const uint64_t add = rate_ ? rate_ * elapsed_ns / 1000000000ull : 0;
    // Each ring gets the whole rate for itself. The cap at the ring size keeps an idle ring from
    // saving up more than one ringful.
    for (int k = 0; k < 3; k++)
      for (Ring& r : rings_[k])
        if (r.made) r.budget = std::min<uint64_t>(r.budget + add, r.size);
    for (uint32_t b = 0; b < kBuffers; b++) {
      Ring& v = rings_[static_cast<int>(Kind::kVideo)][b];
      if (v.made && video_.running) DrainInput(v, true, -1, unlimited);
      Ring& a = rings_[static_cast<int>(Kind::kAudio)][b];
      const int path = ReaderOf(b);
      if (a.made && path >= 0) DrainInput(a, false, path, unlimited);
      Ring& o = rings_[static_cast<int>(Kind::kOutput)][b];
      if (o.made && audio_[0].running) FillOutput(o, unlimited);
    }
    // A stalled task's count stands still while the others move on, which is how it looks hung to
    // whoever watches the counts.
    if (published_)
      for (int t = 0; t < kTasks; t++)
        if (!stalled_[t]) AddEntryWord("SlaveTaskState", 16u * t, 1);
    // Rounds forced by DrainNow count as well and also wake WaitRounds.
    rounds_++;
    rounds_cv_.notify_all();
  }

  void Loop() {
    plat::NameThread("SlaveAvDrain");
    plat::Clock& clock = plat::GetClock();
    uint64_t last = clock.MonotonicNs();
    uint64_t told_at = 0;
    for (;;) {
      // Taken before stop_ is tested and then handed to Wait, so that a signal sent between the
      // test and the wait is not missed.
      const uint64_t seen = wake_.Sequence();
      if (stop_) return;
      const uint64_t now = clock.MonotonicNs();
      if (now >= last + kRoundNs) {
        {
          std::lock_guard<std::mutex> lock(mu_);
          // Gets the time that really passed, so a late round earns a larger budget and the
          // average rate holds.
          if (auto_drain_) RoundLocked(false, now - last);
          // Runs even when automatic draining is off.
          PlayRound();
        }
        // A round's notices go one after another; the next round's leave at least a round after
        // the last of them arrived, however long the main CPU took.
        if (now >= told_at + kRoundNs && TellDump()) told_at = clock.MonotonicNs();
        // Set to now rather than moved on by one round: missed rounds are not made up one by one,
        // their time goes into the next budget.
        last = now;
        continue;
      }
      clock.Wait(wake_, seen, last + kRoundNs);
    }
  }

  void StartThread() {
    // A second start while the thread exists does nothing.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
  }
  void StopThread() {
    // The flag has to be set before the signal, or the thread could wake, find it clear and go
    // back to waiting. Not to be called with mu_ held or from the drain thread itself, since the
    // join waits for a round that needs mu_.
    stop_ = true;
    wake_.Signal();
    if (thread_.joinable()) thread_.join();
  }

  // --- recording ---

  struct DumpState {
    bool running = false;
    bool unit192 = false;
    bool all = false;
    std::vector<uint32_t> pids;
    uint32_t piece = 0;      // bytes of one notice: the notice size in whole units
    uint32_t write = 0;      // offset of the next unit
    uint32_t told_end = 0;   // offset of the first byte not told
    uint32_t pending = 0;    // bytes in the ring not told yet
    uint32_t in_flight = 0;  // notices taken by the drain thread and not yet delivered
    uint64_t generation = 0;  // moves on with every start: notices of an earlier dump count there
    SlaveAv::DumpCounts counts;
  };

  bool MakeDumpRing() {
    // Made on first use and kept, so the address the main CPU was given stays good from one dump
    // to the next.
    if (!dump_ring_) dump_ring_ = Allocate(kDumpRingSize);
    return dump_ring_ != 0;
  }

  void StartDump(const uint8_t* request, uint32_t* r) {
    // Request layout: byte 0 is 1 for 192-byte units, byte 3 is 1 to take all packets, and the
    // notice size is at 8. From 12 on come 32 pairs of a pid word and a word whose first byte is 1
    // when the pid is in use.
    const uint32_t notice = Word(request, 8);
    if (!MakeDumpRing() || notice == 0 || notice > kDumpRingSize / 2) {
      r[1] = 0;
      return;
    }
    DumpState d;
    d.unit192 = request[0] == 1;
    d.all = request[3] == 1;
    for (uint32_t i = 0; i < 32; i++)
      if (request[16 + 8 * i] == 1) d.pids.push_back(Word(request, 12 + 8 * i) & 0x1FFF);
    const uint32_t unit = d.unit192 ? 192 : 188;
    // Cut down to whole units, but at least one. A notice size of 1000 with 188-byte units gives
    // 940, and a size of 100 gives 188.
    d.piece = std::max(unit, notice / unit * unit);
    d.running = true;
    // The one value carried over from the dump before. Offsets, pending bytes and counts start
    // again at zero with the new state.
    d.generation = dump_.generation + 1;
    dump_ = d;
    dump_cv_.notify_all();
  }

  void StopDump() {
    dump_.running = false;
    // Bytes not yet told are given up, but the counts stay readable until the next start.
    dump_.pending = 0;
    dump_cv_.notify_all();
  }

  // Puts packet `p` of `pid` into the dump ring when the dump selects it.
  void DumpPacket(const uint8_t* p, uint32_t pid) {
    DumpState& d = dump_;
    if (!d.running) return;
    if (!d.all && std::find(d.pids.begin(), d.pids.end(), pid) == d.pids.end()) return;
    const uint32_t unit = d.unit192 ? 192 : 188;
    // Keeps one piece free beyond the pending bytes. The piece told last lies just before
    // told_end, so it is not overwritten while the main CPU may still be copying it. Units that do
    // not fit are dropped and counted.
    if (d.pending + unit > kDumpRingSize - d.piece) {
      d.counts.dropped++;
      return;
    }
    uint8_t* ring = Mem(dump_ring_, kDumpRingSize);
    if (!ring) return;
    uint8_t bytes[192];
    uint32_t at = 0;
    if (d.unit192) {
      // The 4 bytes before the packet hold a 27 MHz arrival time, high byte first and cut to 30
      // bits. One millisecond is 27000 ticks.
      const uint32_t code = uint32_t(plat::GetClock().MonotonicNs() * 27 / 1000) & 0x3FFFFFFFu;
      for (int i = 0; i < 4; i++) bytes[i] = uint8_t(code >> (24 - 8 * i));
      at = 4;
    }
    std::memcpy(bytes + at, p, 188);
    // The ring size need not be a multiple of the unit, so a unit may be split over the end.
    const uint32_t first = std::min(unit, kDumpRingSize - d.write);
    std::memcpy(ring + d.write, bytes, first);
    std::memcpy(ring, bytes + first, unit - first);
    d.write = (d.write + unit) % kDumpRingSize;
    d.pending += unit;
    d.counts.units++;
  }

  // Tells the main CPU of every whole piece the dump holds; on the drain thread, never under mu_
  // (the main CPU's routine may call the firmware). False when there was nothing to tell.
  bool TellDump() {
    std::vector<std::array<uint32_t, 4>> notices;
    uint64_t generation;
    {
      // The notices are collected under the lock and delivered after it is released. The
      // generation is noted too, to see later whether the dump was started anew meanwhile.
      std::lock_guard<std::mutex> lock(mu_);
      DumpState& d = dump_;
      generation = d.generation;
      while (d.running && d.pending >= d.piece) {
        // Laid out as an argument block: three arguments, namely 0, the byte count and the offset
        // in the ring.
        notices.push_back({3, 0, d.piece, d.told_end});
        d.told_end = (d.told_end + d.piece) % kDumpRingSize;
        d.pending -= d.piece;
      }
      // The pending bytes were already taken off above, so without this WaitDumpTold would return
      // before the calls are done.
      d.in_flight = static_cast<uint32_t>(notices.size());
    }
    if (notices.empty()) return false;
    uint64_t told = 0;
    for (const auto& n : notices) {
      uint32_t results[11] = {};
      if (call_master_ && call_master_("Corv_Demux_PVRDumpIntDispatch", n.data(), results)) told += n[2];
    }
    std::lock_guard<std::mutex> lock(mu_);
    dump_.in_flight = 0;
    // A dump started during the calls has fresh counts, and bytes of the old one must not be added
    // to them.
    if (dump_.generation == generation) dump_.counts.told += told;
    dump_cv_.notify_all();
    return true;
  }

  // --- time-shift playback ---

  struct PlayState {
    bool reading = false;
    bool paused = false;  // commands 0 (pause) and 3 (hold) until 1 (play)
    bool unit188 = true;
    SlaveAv::PlayCounts counts;
  };

  bool MakePlayRing() {
    if (play_ring_) return true;
    // Control block and ring are made together or not at all: if the ring does not fit, the
    // control block's space is given back.
    const uint32_t used = arena_used_;
    play_control_ = Allocate(16);
    play_ring_ = play_control_ ? Allocate(kPlayRingSize) : 0;
    if (!play_ring_) {
      arena_used_ = used;
      play_control_ = 0;
      return false;
    }
    ResetPlayRing();
    return true;
  }

  // Empties the play ring: what the reader put in before a stop is not played.
  void ResetPlayRing() {
    uint8_t* c = Mem(play_control_, 16);
    if (!c) return;
    SetWord(c, 0, play_ring_);
    SetWord(c, 4, play_ring_ + kPlayRingSize - 1);
    SetWord(c, 8, play_ring_);
    SetWord(c, 12, play_ring_);
  }

  // Plays the whole units the play ring holds, each packet through the decoders as a packet of
  // the transport input.
  void PlayRound() {
    PlayState& ps = play_;
    // While paused, the read pointer stays put, so what the reader has put in waits for the play
    // command.
    if (!ps.reading || ps.paused) return;
    uint8_t* c = Mem(play_control_, 16);
    uint8_t* data = Mem(play_ring_, kPlayRingSize);
    if (!c || !data) return;
    const uint32_t w = Word(c, 8), rd = Word(c, 12);
    if (!Inside(w, play_ring_, kPlayRingSize) || !Inside(rd, play_ring_, kPlayRingSize)) {
      bad_entries_++;
      return;
    }
    const uint32_t unit = ps.unit188 ? 188 : 192;
    uint32_t at = rd - play_ring_;
    // The ring size is added before the subtraction so the value does not go below zero. With 1000
    // bytes, write offset 100 and read offset 900, 200 bytes are held.
    uint32_t held = (w - play_ring_ + kPlayRingSize - at) % kPlayRingSize;
    uint8_t bytes[192];
    for (; held >= unit; held -= unit) {
      const uint32_t first = std::min(unit, kPlayRingSize - at);
      std::memcpy(bytes, data + at, first);
      std::memcpy(bytes + first, data, unit - first);
      at = (at + unit) % kPlayRingSize;
      // Steps over the 4 bytes in front of the packet in a 192-byte unit; for 188-byte units the
      // step is 0.
      const uint8_t* p = bytes + (unit - 188);
      // A unit without the sync byte is counted and skipped whole. There is no search for the next
      // sync byte, so the data must stay in step with the unit size.
      if (p[0] != 0x47) {
        ps.counts.bad++;
        continue;
      }
      ps.counts.packets++;
      ps.counts.crc = plat::Crc32(ps.counts.crc, p, 188);
      // Calls DecodePacket and not TakePacket: mu_ is already held here, and played packets are
      // not recorded by a running dump.
      DecodePacket(p, ((p[1] & 0x1Fu) << 8) | p[2]);
    }
    // A part of a unit at the end stays in the ring until the rest of it arrives.
    SetWord(c, 12, play_ring_ + at);
  }

  // --- transport ---

  void TakePacket(const uint8_t* p, size_t n) {
    // Anything but one whole packet with its sync byte is ignored.
    if (n != 188 || p[0] != 0x47) return;
    const uint32_t pid = ((p[1] & 0x1Fu) << 8) | p[2];
    std::lock_guard<std::mutex> lock(mu_);
    DumpPacket(p, pid);
    DecodePacket(p, pid);
  }

  // Called with mu_ held, for live packets as well as played ones.
  void DecodePacket(const uint8_t* p, uint32_t pid) {
    const bool start = (p[1] & 0x40) != 0;
    const bool adaptation = (p[3] & 0x20) != 0;
    // The clock sits in the adaptation field: it must be at least 7 bytes long, one of flags and
    // six of clock, and have its PCR flag set.
    if (pcr_.running && pid == pcr_.pid && adaptation && p[4] >= 7 && (p[5] & 0x10)) {
      const uint64_t base = (uint64_t(p[6]) << 25) | (uint64_t(p[7]) << 17) | (uint64_t(p[8]) << 9) |
                            (uint64_t(p[9]) << 1) | (p[10] >> 7);
      // A 33-bit base at 90 kHz and a 9-bit extension make a 27 MHz count. A base of 90000 with
      // extension 0 is 27000000, one second.
      pcr_value_ = base * 300 + ((uint64_t(p[10] & 1) << 8) | p[11]);
      pcr_ns_ = plat::GetClock().MonotonicNs();
      have_pcr_ = true;
    }
    // Counts just the packets that carry payload and start a new unit, so the counts follow units,
    // not packets.
    if (!start || !(p[3] & 0x10)) return;
    if (video_.running && pid == video_.pid) {
      AddEntryWord("VideoCount", 0, 1);
      SetEntryWord("VideoLocked", 0, 1);
    }
    // Path 0 is fed straight from the transport; the other paths get nothing here.
    if (audio_[0].running && pid == audio_[0].pid) {
      AddEntryWord("Audio0Count", 0, 1);
      SetEntryWord("AudioLocked", 0, 1);
      frames_[0]++;
      WriteDecoderRecord(0);
    }
  }

  // --- timer ---

  uint32_t TimerNow() {
    // Paused, or at a speed of zero or below, the timer stands at its base.
    if (timer_paused_ || timer_speed_ <= 0) return timer_base_;
    const uint64_t ms = (plat::GetClock().MonotonicNs() - timer_base_ns_) / 1000000u;
    // The base plus elapsed milliseconds times the speed: base 1000, speed 2 and 500 ms give 2000.
    // The result wraps at 32 bits.
    return timer_base_ + static_cast<uint32_t>(ms * uint64_t(timer_speed_));
  }
  // Folds the time run so far into the base. It must come before a change of speed or pause, or
  // the new setting would apply to the time already past. The base is computed first because
  // TimerNow still needs the old start time.
  void TimerRebase() {
    timer_base_ = TimerNow();
    timer_base_ns_ = plat::GetClock().MonotonicNs();
  }
  // Reply of five words: 1 for success, then the value one byte per word, high byte first.
  // 0x01020304 gives 1, 2, 3, 4.
  static void Bytes4(uint32_t* r, uint32_t v) {
    r[0] = 5;
    r[1] = 1;
    for (int i = 0; i < 4; i++) r[2 + i] = (v >> (24 - 8 * i)) & 0xFF;
  }

  // --- settings ---

  void TakeSettings(const char* routine, uint32_t offset, uint32_t words, uint32_t* r) {
    // The settings do not come as arguments: the main CPU puts them in the shared entry and the
    // call just says they are there. When the entry is missing, the reply says 0.
    uint8_t* p = EntryData("AudioSharedInfo", 432);
    if (!p) {
      r[1] = 0;
      return;
    }
    std::vector<uint32_t>& kept = settings_[routine];
    kept.resize(words);
    for (uint32_t i = 0; i < words; i++) kept[i] = Word(p, offset + 4 * i);
  }

  std::vector<SlaveRoutineEntry> Routines() {
    std::vector<SlaveRoutineEntry> t;
    auto add = [&](const char* name, std::function<void(const uint32_t*, uint32_t*)> fn) {
      // Every routine runs with mu_ held, so a handler must not lock it again or call the public
      // methods that do. The entries hold this object's address and must not be used after it is
      // gone.
      t.push_back({name, [this, fn](const uint32_t* a, uint32_t* r) {
                     std::lock_guard<std::mutex> lock(mu_);
                     fn(a, r);
                   }});
    };
    add("Streamhub_SetShareBuf", [this](const uint32_t* a, uint32_t*) {
      area_ = Arg(a, 1);
      area_length_ = Arg(a, 2);
      // Addresses in the old area no longer hold, so they are dropped before anything is published
      // in the new one.
      entry_.clear();
      published_ = false;
      if (!Mem(area_, area_length_)) area_ = area_length_ = 0;
      if (publish_) PublishLocked();
    });
    auto configure = [this](Kind kind, const uint32_t* a, uint32_t* r) {
      // The reply is prepared as two zero addresses, which is what a bad buffer number or a full
      // arena gives. For an output ring the second stays 0, as it has no headers.
      r[0] = 2;
      r[1] = r[2] = 0;
      Ring* ring = nullptr;
      const uint32_t buffer = Arg(a, 1);
      if (buffer >= kBuffers || !Configure(kind, buffer, &ring)) return;
      r[1] = ring->control;
      r[2] = ring->header_control;
    };
    add("Streamhub_ConfigureVideoInput", [configure](const uint32_t* a, uint32_t* r) { configure(Kind::kVideo, a, r); });
    add("Streamhub_ConfigureAudioInput", [configure](const uint32_t* a, uint32_t* r) { configure(Kind::kAudio, a, r); });
    add("Streamhub_ConfigureAudioOutput",
        [configure](const uint32_t* a, uint32_t* r) { configure(Kind::kOutput, a, r); });
    add("Streamhub_StartVideo", [this](const uint32_t* a, uint32_t*) { video_ = {true, Arg(a, 1), Arg(a, 2)}; });
    add("Streamhub_StopVideo", [this](const uint32_t*, uint32_t*) { video_.running = false; });
    add("Streamhub_StartAudio", [this](const uint32_t* a, uint32_t*) {
      const uint32_t path = Arg(a, 3);
      if (path >= kPaths) return;
      audio_[path] = {true, Arg(a, 1), Arg(a, 2)};
      // The decoder's record is rewritten at once, so the main CPU does not have to wait for the
      // first piece to see the change.
      WriteDecoderRecord(kPathDecoder[path]);
    });
    add("Streamhub_StopAudio", [this](const uint32_t* a, uint32_t*) {
      const uint32_t path = Arg(a, 1);
      if (path >= kPaths) return;
      // Just the flag is cleared. The record then shows another running path of the same decoder,
      // if there is one.
      audio_[path].running = false;
      WriteDecoderRecord(kPathDecoder[path]);
    });
    add("Streamhub_StartPCR", [this](const uint32_t* a, uint32_t*) {
      pcr_ = {true, 0, Arg(a, 1)};
      // Forgets the clock of the stream before, so the queries report nothing until a PCR of the
      // new pid arrives.
      have_pcr_ = false;
    });
    add("Streamhub_StopPCR", [this](const uint32_t*, uint32_t*) {
      pcr_.running = false;
      have_pcr_ = false;
    });
    auto clock = [this](bool stc, uint32_t* r) {
      r[0] = 3;
      r[1] = r[2] = r[3] = 0;
      if (!pcr_.running || !have_pcr_) return;
      uint64_t v = pcr_value_;
      // The STC is the last PCR moved on by the local time since it arrived, in 27 MHz ticks:
      // 1000000 ns add 27000. The PCR query gives the received value as it is.
      if (stc) v += (plat::GetClock().MonotonicNs() - pcr_ns_) * 27 / 1000;
      r[1] = 1;
      r[2] = uint32_t(v >> 32);
      r[3] = uint32_t(v);
    };
    add("Demux_GetHWPCR", [clock](const uint32_t*, uint32_t* r) { clock(false, r); });
    add("Demux_GetHWSTC", [clock](const uint32_t*, uint32_t* r) { clock(true, r); });
    add("Streamhub_UpdateMfvdWp", [this](const uint32_t*, uint32_t* r) {
      r[0] = 1;
      r[1] = 1;
      if (!video_.running) return;
      // Takes everything within the call, whatever the budget and even with automatic draining
      // off.
      for (Ring& v : rings_[static_cast<int>(Kind::kVideo)])
        if (v.made) DrainInput(v, true, -1, true);
    });
    add("Demux_GetPVRAddr", [this](const uint32_t* a, uint32_t* r) {
      r[0] = 1;
      r[1] = 0;
      if (Arg(a, 1) != 0 || !MakeDumpRing()) return;
      r[0] = 3;
      r[1] = 1;
      r[2] = dump_ring_;
      r[3] = dump_ring_ + kDumpRingSize - 1;
    });
    add("Demux_StartPVRDump", [this](const uint32_t* a, uint32_t* r) {
      r[0] = 1;
      r[1] = 1;
      // 268 bytes are 12 of header and 32 pid entries of 8, so StartDump can read the whole
      // request without further checks.
      const uint8_t* request = Mem(Arg(a, 1), 268);
      if (!request) {
        r[1] = 0;
        return;
      }
      StartDump(request, r);
    });
    add("Demux_StopPVRDump", [this](const uint32_t*, uint32_t* r) {
      r[0] = 1;
      r[1] = 1;
      StopDump();
    });
    add("Demux_GetPVRRingBufferInfo", [this](const uint32_t* a, uint32_t* r) {
      r[0] = 1;
      r[1] = 0;
      if (Arg(a, 1) != 2 || !MakePlayRing()) return;
      r[0] = 4;
      r[1] = 1;
      r[2] = play_ring_;
      r[3] = play_ring_ + kPlayRingSize - 1;
      r[4] = play_control_;
    });
    add("Demux_StartPVRRead", [this](const uint32_t* a, uint32_t* r) {
      r[0] = 1;
      r[1] = 0;
      const uint8_t* start = Mem(Arg(a, 1), 12);
      if (!start || !MakePlayRing()) return;
      r[1] = 1;
      play_.reading = true;
      play_.paused = false;
      // Byte 4 of the request chooses the unit: 1 means 188 bytes, any other value 192.
      play_.unit188 = start[4] == 1;
    });
    add("Demux_StopPVRRead", [this](const uint32_t*, uint32_t* r) {
      r[0] = 1;
      r[1] = 1;
      // Stopped before the ring is emptied; what was in it is lost, as the next start begins with
      // equal pointers.
      play_.reading = false;
      ResetPlayRing();
    });
    add("Demux_SendPVRCommand", [this](const uint32_t* a, uint32_t* r) {
      r[0] = 1;
      r[1] = 1;
      const uint32_t command = Arg(a, 1) & 0xFF;
      if (command == 1) {
        play_.paused = false;
      } else if (command == 0 || command == 3) {
        play_.paused = true;
      } else {
        // Unknown commands are answered with 0 and change nothing.
        r[1] = 0;
      }
    });
    add("Streamhub_SetPCM", [this](const uint32_t* a, uint32_t* r) {
      const uint32_t d = Arg(a, 1);
      if (d > 2) {
        r[1] = 0;
        return;
      }
      pcm_[d] = {Arg(a, 2), Arg(a, 3), Arg(a, 4)};
      WriteDecoderRecord(static_cast<int>(d));
    });
    add("Streamhub_StartSlavePrint", [this](const uint32_t* a, uint32_t*) {
      print_ring_ = Arg(a, 1);
      print_length_ = Arg(a, 2);
      // The ring needs at least its 20 bytes of control words. Otherwise there is no ring, and
      // Print answers false.
      if (!Mem(print_ring_, print_length_) || print_length_ < 20) print_ring_ = print_length_ = 0;
    });
    add("Streamhub_LipSyncIOBufferGet", [this](const uint32_t* a, uint32_t* r) {
      r[0] = 5;
      if (Arg(a, 1) != 0) {
        r[1] = 0;
        return;
      }
      // Both buffers are made on the first call and the same addresses are given from then on. The
      // answer is 1 only when the second one fitted too.
      if (!lipsync_in_) {
        lipsync_in_ = Allocate(kLipSyncBufferSize);
        lipsync_out_ = lipsync_in_ ? Allocate(kLipSyncBufferSize) : 0;
      }
      r[1] = lipsync_out_ ? 1 : 0;
      r[2] = lipsync_in_;
      r[3] = kLipSyncBufferSize;
      r[4] = lipsync_out_;
      r[5] = kLipSyncBufferSize;
    });
    add("Timer_SetSpeed", [this](const uint32_t* a, uint32_t*) {
      TimerRebase();
      timer_speed_ = static_cast<int32_t>(Arg(a, 1));
    });
    add("Timer_Pause", [this](const uint32_t*, uint32_t*) {
      TimerRebase();
      timer_paused_ = true;
    });
    add("Timer_Unpause", [this](const uint32_t*, uint32_t*) {
      TimerRebase();
      timer_paused_ = false;
    });
    add("Timer_ToUnpause", [this](const uint32_t*, uint32_t*) {
      TimerRebase();
      timer_paused_ = false;
    });
    add("Timer_SetTime", [this](const uint32_t* a, uint32_t*) {
      // Four arguments, one byte each and high byte first, in the order Timer_GetTime gives them
      // back.
      timer_base_ = (Arg(a, 1) & 0xFF) << 24 | (Arg(a, 2) & 0xFF) << 16 | (Arg(a, 3) & 0xFF) << 8 | (Arg(a, 4) & 0xFF);
      timer_base_ns_ = plat::GetClock().MonotonicNs();
    });
    add("Timer_SetMode", [this](const uint32_t* a, uint32_t*) { timer_mode_ = Arg(a, 1); });
    add("Timer_GetTime", [this](const uint32_t*, uint32_t* r) { Bytes4(r, TimerNow()); });
    add("Timer_GetSysTime", [](const uint32_t*, uint32_t* r) {
      // Reads the clock directly, so timer speed, pause and set time have no effect on it.
      Bytes4(r, static_cast<uint32_t>(plat::GetClock().MonotonicMs()));
    });
    const struct {
      const char* name;
      uint32_t offset, words;
    } blocks[] = {{"Streamhub_SetAudioBBEArgs", kSettingsOffset[0], 7},
                  {"Streamhub_SetAudioSRSArgs", kSettingsOffset[1], 25},
                  {"Streamhub_SetAudioEQArgs", kSettingsOffset[2], 15},
                  {"Streamhub_SetAudioSRSTruVolArgs", kSettingsOffset[3], 11}};
    // Name, offset and word count are copied into the handler, because blocks is gone once
    // Routines returns.
    for (const auto& b : blocks) {
      const char* name = b.name;
      const uint32_t offset = b.offset, words = b.words;
      add(name, [this, name, offset, words](const uint32_t*, uint32_t* r) { TakeSettings(name, offset, words, r); });
    }
    add("Streamhub_SRSTruDialogTest", [this](const uint32_t* a, uint32_t* r) {
      // Here the argument is the address of eight words, unlike the blocks above that come from
      // the shared entry.
      const uint8_t* p = Mem(Arg(a, 1), 32);
      if (!p) {
        r[1] = 0;
        return;
      }
      std::vector<uint32_t>& kept = settings_["Streamhub_SRSTruDialogTest"];
      kept.resize(8);
      for (uint32_t i = 0; i < 8; i++) kept[i] = Word(p, 4 * i);
    });
    return t;
  }

  std::function<void()> take_lock_, release_lock_;
  CallMaster call_master_;
  // Guards the state below and the dump and play state. It is released while call_master_ runs but
  // held while the shared area's lock is taken, so the order is this one first, then that one.
  std::mutex mu_;
  // Notified when a dump starts or stops and after each batch of notices.
  std::condition_variable dump_cv_;
  uint32_t dump_ring_ = 0;
  DumpState dump_;
  uint32_t play_ring_ = 0, play_control_ = 0;
  PlayState play_;
  std::condition_variable rounds_cv_;
  std::thread thread_;
  // Atomic because StopThread sets it without holding mu_.
  std::atomic<bool> stop_{true};
  plat::WaitPoint wake_;

  uint32_t arena_used_ = 0;
  Ring rings_[3][kBuffers];
  // Bytes per second for each ring; 0 lifts the limit.
  uint64_t rate_ = kDefaultRate;
  bool auto_drain_ = true;
  uint64_t rounds_ = 0;
  uint64_t bad_entries_ = 0;
  // Scratch for the piece in hand, reused to save allocations. It holds good just until the next
  // piece is copied.
  std::vector<uint8_t> piece_;

  uint32_t area_ = 0, area_length_ = 0;
  bool publish_ = true;
  bool published_ = false;
  std::map<std::string, uint32_t> entry_;
  bool stalled_[kTasks] = {};

  Stream video_;
  Stream audio_[kPaths];
  Stream pcr_;
  bool have_pcr_ = false;
  // The last PCR in 27 MHz ticks and the local time it arrived. They are set together, and
  // have_pcr_ tells whether they mean anything.
  uint64_t pcr_value_ = 0, pcr_ns_ = 0;
  PcmFormat pcm_[3];
  uint32_t frames_[3] = {};
  uint64_t path_bytes_[kPaths] = {};
  WavSink sinks_[kPaths];
  uint32_t output_frame_ = 0;
  std::vector<SlavePicture> pictures_;
  std::map<std::string, std::vector<uint32_t>> settings_;

  uint32_t print_ring_ = 0, print_length_ = 0;
  uint32_t lipsync_in_ = 0, lipsync_out_ = 0;

  // The timer's value at the moment timer_base_ns_. The two must be changed together.
  uint32_t timer_base_ = 0;
  uint64_t timer_base_ns_ = 0;
  int32_t timer_speed_ = 1;
  bool timer_paused_ = false;
  uint32_t timer_mode_ = 0;
};

// --- the public face ---

SlaveAv::SlaveAv(std::function<void()> take_lock, std::function<void()> release_lock, CallMaster call_master)
    : impl_(new Impl(std::move(take_lock), std::move(release_lock), std::move(call_master))) {}
// Defined here, where Impl is complete.
SlaveAv::~SlaveAv() = default;

std::vector<SlaveRoutineEntry> SlaveAv::Routines() { return impl_->Routines(); }
void SlaveAv::Start() { impl_->StartThread(); }
void SlaveAv::Stop() { impl_->StopThread(); }

void SlaveAv::SetRate(uint64_t bytes_per_second) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  impl_->rate_ = bytes_per_second;
}

// Switching it off stops the paced rounds. Time-shift playback and dump notices go on, and
// DrainNow still works.
void SlaveAv::SetAutoDrain(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  impl_->auto_drain_ = on;
}

void SlaveAv::DrainNow() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  // No time is added to the budgets, since an unlimited round does not use them.
  impl_->RoundLocked(true, 0);
}

uint64_t SlaveAv::Rounds() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return impl_->rounds_;
}

// The count is a total since the object was made, not a number of further rounds: to wait for two
// more, pass Rounds() + 2. False when the time runs out first.
bool SlaveAv::WaitRounds(uint64_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(impl_->mu_);
  return impl_->rounds_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                    [&] { return impl_->rounds_ >= count; });
}

// Takes effect at the next Streamhub_SetShareBuf; entries already published stay.
void SlaveAv::SetPublishInfo(bool publish) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  impl_->publish_ = publish;
}

bool SlaveAv::PublishInfo() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  if (!impl_->area_) return false;
  // May be called again, as entries already there are found and not added twice.
  impl_->PublishLocked();
  return true;
}

uint8_t* SlaveAv::InfoEntry(const char* name, uint32_t* size) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  // A size of 0 accepts an entry of any length, and nothing is created. When the entry is missing,
  // the caller's size is left as it was.
  const uint32_t at = impl_->FindEntry(name, 0, false, size);
  return at ? Mem(at, 1) : nullptr;
}

void SlaveAv::StallTask(int task, bool stalled) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  if (task >= 0 && task < kTasks) impl_->stalled_[task] = stalled;
}

bool SlaveAv::SetWavSink(int path, const std::string& file) {
  if (path < 0 || path >= kPaths) return false;
  std::lock_guard<std::mutex> lock(impl_->mu_);
  WavSink& s = impl_->sinks_[path];
  if (s.file) std::fclose(s.file);
  // Clears the header flag and byte count, so the next file gets a header of its own.
  s = WavSink();
  // An empty name just closes the sink.
  if (file.empty()) return true;
  s.file = std::fopen(file.c_str(), "w+b");
  return s.file != nullptr;
}

uint64_t SlaveAv::PathBytes(int path) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return path >= 0 && path < kPaths ? impl_->path_bytes_[path] : 0;
}

uint64_t SlaveAv::BadEntries() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  return impl_->bad_entries_;
}

void SlaveAv::TakePacket(const uint8_t* packet, size_t length, int) {
  if (packet) impl_->TakePacket(packet, length);
}

SlaveAv::DumpCounts SlaveAv::Dump() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  DumpCounts c = impl_->dump_.counts;
  c.running = impl_->dump_.running;
  return c;
}

bool SlaveAv::WaitDumpTold(int timeout_ms) {
  std::unique_lock<std::mutex> lock(impl_->mu_);
  return impl_->dump_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    const Impl::DumpState& d = impl_->dump_;
    // Told means that no notice is on its way and less than one piece is left. A remainder below a
    // piece does not hold up the wait, and neither do the pending bytes of a stopped dump.
    return d.in_flight == 0 && (!d.running || d.pending < d.piece);
  });
}

SlaveAv::PlayCounts SlaveAv::Played() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  PlayCounts c = impl_->play_.counts;
  c.reading = impl_->play_.reading;
  c.paused = impl_->play_.paused;
  return c;
}

bool SlaveAv::WaitDumpRunning(int timeout_ms) {
  std::unique_lock<std::mutex> lock(impl_->mu_);
  return impl_->dump_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return impl_->dump_.running; });
}

bool SlaveAv::Print(const std::string& line) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  uint8_t* ring = Mem(impl_->print_ring_, impl_->print_length_);
  // The word at 0 switches printing on. While it is 0, the line is not written and the caller is
  // told so.
  if (!ring || Word(ring, 0) == 0) return false;
  const uint32_t lines = Word(ring, 8);
  // Summed in 64 bits so that a huge line count cannot wrap and pass. Refusing 0 lines also
  // protects the remainder below.
  if (lines == 0 || 20 + uint64_t(lines) * 256 > impl_->print_length_) return false;
  const uint32_t write = Word(ring, 16);
  // Slots of 256 bytes follow the 20 bytes of control words. With 4 lines and a write count of 5,
  // the text goes to slot 1.
  uint8_t* at = ring + 20 + (write % lines) * 256;
  // Longer lines are cut to 255 bytes, leaving room for the closing zero.
  const size_t n = std::min<size_t>(line.size(), 255);
  std::memcpy(at, line.data(), n);
  at[n] = 0;
  // Moved on after the text is in place. The count is not wrapped to the number of lines, so a
  // reader can tell how many lines have been written.
  SetWord(ring, 16, write + 1);
  return true;
}

std::vector<SlavePicture> SlaveAv::Pictures() {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  // A copy, so the caller can go through it while the drain thread adds more.
  return impl_->pictures_;
}

std::vector<uint32_t> SlaveAv::Settings(const std::string& routine) {
  std::lock_guard<std::mutex> lock(impl_->mu_);
  auto it = impl_->settings_.find(routine);
  return it == impl_->settings_.end() ? std::vector<uint32_t>() : it->second;
}

}  // namespace sim
