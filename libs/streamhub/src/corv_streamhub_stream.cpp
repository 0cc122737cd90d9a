// Stream rings: the main CPU's side of the rings in two-CPU memory through which elementary-stream
// data passes to and from the decoders, with their optional ring of 32-byte piece headers.
#include <algorithm>
#include <cstdio>
#include <new>

#include "streamhub_internal.h"

using streamhub::LoadWord;
using streamhub::StoreWord;

namespace {

const char* kSrc = "corv_streamhub_stream";
// Five 32-bit words, by byte offset: 0 first address, 4 last address (inclusive), 8 write pointer,
// 12 read pointer, 16 mode.
const uint32_t kControlSize = 20;
const uint32_t kMaxRing = 64u << 20;  // larger rings are not the firmware's
const uint32_t kWaitMs = 200;
// Used for a timeout of -1: 50 waits of 200 ms, about 10 s.
const int kDefaultWaits = 50;
const uint32_t kEosPiece = 128;
// Bytes FindRoom keeps free beyond the piece itself, so the write pointer never catches up with
// the read pointer.
const uint32_t kVideoReserve = 1024;
const uint32_t kAudioReserve = 3;

// One ring: its control block and bytes, as this process sees them.
struct Ring {
  uint8_t* control = nullptr;
  uint8_t* base = nullptr;
  uint32_t start = 0;  // second-CPU address of the first byte
  uint32_t size = 0;

  bool present() const { return control != nullptr; }
  // The ring's pointers as offsets; false when the second CPU left one outside the ring.
  bool Offset(uint32_t word, uint32_t* out) const {
    const uint32_t address = LoadWord(control + word);
    // Unsigned, so one comparison catches both sides: an address just below `start` wraps to a
    // huge offset and is refused like one past the end.
    if (address - start >= size) return false;
    *out = address - start;
    return true;
  }
  void Set(uint32_t word, uint32_t offset) { StoreWord(control + word, start + offset); }
  uint32_t Mode() const { return LoadWord(control + 16); }
};

// Fills `ring` only after every check has passed, so a failed mapping leaves it not present.
// Success empties the ring, whatever it held. `unit` is the entry size the ring must hold whole.
bool MapRing(uint32_t control_address, Ring* ring, uint32_t unit) {
  if (control_address % 4) return false;
  auto* control = static_cast<uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(control_address, kControlSize));
  if (!control) return false;
  const uint32_t start = LoadWord(control), end = LoadWord(control + 4);
  // The order of the tests matters: with `end` below `start` the subtraction would wrap. The limit
  // also keeps the + 1 below from overflowing.
  if (end < start || end - start >= kMaxRing) return false;
  uint32_t size = end - start + 1;
  // A tail too short for a whole entry is left unused, so no entry runs over the end: 100 bytes
  // with a unit of 32 become 96.
  size -= size % unit;
  if (size == 0) return false;
  auto* base = static_cast<uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(start, size));
  if (!base) return false;
  ring->control = control;
  ring->base = base;
  ring->start = start;
  ring->size = size;
  ring->Set(8, 0);
  ring->Set(12, 0);
  return true;
}

}  // namespace

struct Corv_Streamhub_Stream {
  Ring data;
  Ring header;  // optional
  // Stays set until CancelWaitStatus clears it; meanwhile Wait returns at once and a call that
  // would have to wait fails instead.
  bool cancel = false;
  bool zero_copy = false;   // the room last handed out is the place of the next append
  uint32_t room_offset = 0;
  uint32_t reserve = kAudioReserve;
  uint32_t header_word = 0;
  bool eos = false;  // appending the end-of-stream piece
  std::mutex mutex;
  // Raised only by CancelWaitStatus. A second CPU that frees room does not raise it, which is why
  // waiters look at the pointers again after each 200 ms slice.
  plat::WaitPoint signal;
};

namespace {

enum class Room { kFound, kNone, kBroken };

// Room for `length` bytes in the data ring: its offset, and whether it runs over the end. kBroken
// when the second CPU left a pointer outside the ring (no room will ever come).
Room FindRoom(Corv_Streamhub_Stream* s, uint32_t length, uint32_t* offset, bool* wraps) {
  uint32_t w = 0, d = 0;
  if (!s->data.Offset(8, &w) || !s->data.Offset(12, &d)) {
    SH_TRACE(kSrc, -1, "stream ring pointers outside the ring (write %#x, read %#x)\n", LoadWord(s->data.control + 8),
             LoadWord(s->data.control + 12));
    return Room::kBroken;
  }
  // 64 bits wide, so a length near 2^32 cannot wrap into a small need.
  const uint64_t need = uint64_t(length) + s->reserve;
  const uint32_t size = s->data.size;
  *wraps = false;
  if (w < d) {
    // Strictly less than the gap, since equal pointers mean an empty ring. With w = 100, d = 2000
    // and a reserve of 1024, 875 bytes fit (1899 < 1900) and 876 do not.
    if (need >= d - w) return Room::kNone;
    *offset = w;
    return Room::kFound;
  }
  switch (s->data.Mode()) {
    case 3:
    case 4:
      // These modes let a piece run over the end. With size 4096, w = 3900, d = 1000 and a reserve
      // of 3, 300 bytes fit in the 1196 free, and the last 104 go to the ring's start.
      if (need >= size - (w - d)) return Room::kNone;
      *offset = w;
      *wraps = uint64_t(w) + length > size;
      return Room::kFound;
    case 0:
      // Mode 0 keeps a piece in one stretch. An exact fit is fine here: the reserve is part of
      // `need`, so the new write pointer still stops short of the end and cannot wrap onto a read
      // pointer at 0.
      if (size - w >= need) {
        *offset = w;
        return Room::kFound;
      }
      // The tail is too short, so the piece goes to the ring's start and the tail is skipped. With
      // w = d = 600, size 1000 and a reserve of 3, 500 bytes do not fit the 400 left but do fit
      // below 600.
      if (need < d) {
        *offset = 0;
        return Room::kFound;
      }
      return Room::kNone;
    default:
      return Room::kNone;
  }
}

// Waits `ms` on the stream's signal with its mutex held (released while waiting). True when
// signalled (or cancelled).
bool Wait(Corv_Streamhub_Stream* s, std::unique_lock<std::mutex>& lock, uint32_t ms) {
  // Taken before the flag is tested and with the mutex held. A cancel set earlier is seen in the
  // flag; a later one signals after this number was read, so it is not missed between the unlock
  // and the wait.
  const uint64_t seen = s->signal.Sequence();
  if (s->cancel) return true;
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(ms);
  lock.unlock();
  const bool signalled = clock.Wait(s->signal, seen, deadline) == plat::WaitResult::kSignalled;
  lock.lock();
  // The flag is read again under the mutex, so a cancel that lands just as the time runs out still
  // counts.
  return signalled || s->cancel;
}

// Whether a piece of `length` bytes can ever fit the data ring: with its reserve below the ring's
// size, or (a piece that stays in one place) filling an empty ring's tail exactly.
bool CanFit(const Corv_Streamhub_Stream* s, uint32_t length) {
  const uint64_t need = uint64_t(length) + s->reserve;
  return need < s->data.size || (need == s->data.size && s->data.Mode() == 0);
}

// Needs `offset` below the ring's size and `length` no larger than it. With size 100, offset 90
// and length 25, 10 bytes go to the tail and 15 to the start.
void CopyIn(Ring& r, uint32_t offset, const uint8_t* data, uint32_t length) {
  const uint32_t first = std::min(length, r.size - offset);
  std::memcpy(r.base + offset, data, first);
  if (length > first) std::memcpy(r.base, data + first, length - first);
}

void CopyOut(const Ring& r, uint32_t offset, uint8_t* out, uint32_t length) {
  const uint32_t first = std::min(length, r.size - offset);
  std::memcpy(out, r.base + offset, first);
  if (length > first) std::memcpy(out + first, r.base, length - first);
}

// Call with the mutex held. Equal pointers count as empty, and so do pointers outside the ring.
// With w = 10, d = 90 and size 100, 20 bytes are waiting.
int Remained(Corv_Streamhub_Stream* s) {
  uint32_t w = 0, d = 0;
  if (!s->data.Offset(8, &w) || !s->data.Offset(12, &d)) return 0;
  return static_cast<int>(w >= d ? w - d : s->data.size - (d - w));
}

// Result words 1 and 2 are the addresses of the data and header control blocks. Call zeroes the
// words first, so an address that was not filled in stays 0, and New refuses a data address of 0.
Corv_Streamhub_Stream* Configured(const char* routine, int buffer) {
  uint32_t r[CPUCOMM_RESULT_WORDS];
  if (streamhub::Call(routine, {static_cast<uint32_t>(buffer)}, r) != 0) return nullptr;
  return Corv_Streamhub_Stream_New(r[1], r[2]);
}

}  // namespace

extern "C" {

// The caller owns the result and gives it back with Corv_Streamhub_Stream_Free. A `headerControl`
// of 0 is allowed and gives a stream without piece headers; one that cannot be mapped fails the
// whole stream.
Corv_Streamhub_Stream* Corv_Streamhub_Stream_New(uint32_t dataControl, uint32_t headerControl) {
  if (dataControl == 0) return nullptr;  // the firmware has no such buffer
  auto* s = new (std::nothrow) Corv_Streamhub_Stream;
  if (!s) {
    std::printf("malloc error");
    return nullptr;
  }
  if (!MapRing(dataControl, &s->data, 1) || (headerControl && !MapRing(headerControl, &s->header, STREAMHUB_HEADER_ENTRY))) {
    SH_TRACE(kSrc, -1, "cannot map the stream rings (control blocks %#x, %#x)\n", dataControl, headerControl);
    delete s;
    return nullptr;
  }
  return s;
}

Corv_Streamhub_Stream* Corv_Streamhub_Stream_AudioNew(int buffer) {
  return Configured("Streamhub_ConfigureAudioInput", buffer);
}

Corv_Streamhub_Stream* Corv_Streamhub_Stream_VideoNew(int buffer) {
  Corv_Streamhub_Stream* s = Configured("Streamhub_ConfigureVideoInput", buffer);
  if (s) {
    s->reserve = kVideoReserve;
    // 481 is 0x000001E1; the other value holds the same four bytes in reverse order. Append stores
    // the word at the start of each header entry.
    s->header_word = Corv_Util_ChipID_Detect() == 1280 ? 0xE1010000u : 481u;
  }
  return s;
}

Corv_Streamhub_Stream* Corv_Streamhub_Stream_AudioOutputNew(int buffer) {
  return Configured("Streamhub_ConfigureAudioOutput", buffer);
}

// Only this process's object goes; the control blocks are left as they are. No other thread may
// still be using the stream, since its mutex and signal go too.
int Corv_Streamhub_Stream_Free(Corv_Streamhub_Stream* stream) {
  if (!stream) return -1;
  delete stream;
  return 0;
}

// Returns 1 when the piece is in the ring, otherwise 0. Waits for room without a time limit, until
// it comes, the pointers turn out broken or the wait is cancelled. The unnamed argument is
// ignored, and -1 in both PTS words means no time stamp.
int Corv_Streamhub_Stream_Append(Corv_Streamhub_Stream* s, const void* data, uint32_t length, int, int32_t ptsHigh,
                                 int32_t ptsLow) {
  if (!s || !s->data.present() || (!data && length)) return 0;
  // A piece the ring can never hold is refused: waiting for it would never end, and writing it
  // would run over data the decoder has not read.
  if (!CanFit(s, length)) {
    SH_TRACE(kSrc, -1, "a piece of %u bytes does not fit a ring of %u\n", length, s->data.size);
    return 0;
  }
  std::unique_lock<std::mutex> lock(s->mutex);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The caller filled the room from Getbuffer_Timeout and passes the same pointer back, so neither
  // a search nor a copy is needed. `length` is not compared with the room asked for and must not
  // exceed it.
  bool in_place = s->zero_copy && bytes == s->data.base + s->room_offset;
  uint32_t offset = s->room_offset;
  // The room is good for one append; appending other data gives it up.
  s->zero_copy = false;
  if (!in_place) {
    bool wraps = false;
    for (;;) {
      const Room room = FindRoom(s, length, &offset, &wraps);
      if (room == Room::kFound) break;
      if (room == Room::kBroken || Wait(s, lock, kWaitMs)) return 0;
    }
  }
  uint8_t* entry = nullptr;
  uint32_t header_offset = 0;
  if (s->header.present()) {
    for (;;) {
      uint32_t hw = 0, hr = 0;
      // The alignment test, with a ring size that is a multiple of the entry, guarantees that the
      // whole entry lies inside the ring.
      if (!s->header.Offset(8, &hw) || !s->header.Offset(12, &hr) || hw % STREAMHUB_HEADER_ENTRY) {
        SH_TRACE(kSrc, -1, "header ring pointers outside the ring\n");
        return 0;
      }
      // One entry stays unused, so that a full ring differs from an empty one: a ring of 4 entries
      // holds at most 3 pieces.
      const uint32_t next = (hw + STREAMHUB_HEADER_ENTRY) % s->header.size;
      if (next != hr) {
        header_offset = hw;
        break;
      }
      if (Wait(s, lock, kWaitMs)) return 0;
    }
    entry = s->header.base + header_offset;
    // Clears what an earlier piece left, so a missing time stamp or end mark reads as 0.
    std::memset(entry, 0, STREAMHUB_HEADER_ENTRY);
    StoreWord(entry + 16, length);
    if (s->eos) StoreWord(entry + 20, STREAMHUB_EOS_WORD);
    // The stamp has 33 bits: the low 32 go to word 8 and bit 0 of `ptsHigh` to the top bit of byte
    // 15. Byte 13 is set only when there is a stamp, which tells a stamp of 0 from none.
    if (!(ptsHigh == -1 && ptsLow == -1)) {
      StoreWord(entry + 8, static_cast<uint32_t>(ptsLow));
      entry[13] = 0x80;
      entry[15] = (ptsHigh & 1) ? 0x80 : 0;
    }
    StoreWord(entry + 4, offset);
    StoreWord(entry, s->header_word);
  }
  if (!in_place && length) CopyIn(s->data, offset, bytes, length);
  // The data pointer moves before the header pointer: a reader of headers never sees a piece
  // whose bytes are not there yet.
  s->data.Set(8, static_cast<uint32_t>((uint64_t(offset) + length) % s->data.size));
  if (entry) s->header.Set(8, (header_offset + STREAMHUB_HEADER_ENTRY) % s->header.size);
  return 1;
}

// Hands out room inside the ring for the caller to fill, with the part beyond the end in
// `secondPart`. The write pointer does not move until Append gets the returned pointer. Null means
// no room in time, a cancel, broken pointers or a piece that can never fit.
void* Corv_Streamhub_Stream_Getbuffer_Timeout(Corv_Streamhub_Stream* s, uint32_t length, void** secondPart,
                                              uint32_t* secondLength, int timeoutMs) {
  if (secondLength) *secondLength = 0;
  if (secondPart) *secondPart = nullptr;
  if (!s || !s->data.present() || !CanFit(s, length)) return nullptr;
  std::unique_lock<std::mutex> lock(s->mutex);
  // Whole slices of 200 ms only: 500 gives two waits, and anything below 200 except -1 gives a
  // single look without waiting.
  int waits = timeoutMs == -1 ? kDefaultWaits : timeoutMs / static_cast<int>(kWaitMs);
  for (;;) {
    uint32_t offset = 0;
    bool wraps = false;
    const Room room = FindRoom(s, length, &offset, &wraps);
    if (room == Room::kBroken) return nullptr;
    if (room == Room::kFound) {
      if (wraps) {
        // With size 4096, offset 3900 and length 300, the second part is 104 bytes.
        if (secondLength) *secondLength = offset + length - s->data.size;
        if (secondPart) *secondPart = s->data.base;
      }
      s->zero_copy = true;
      s->room_offset = offset;
      return s->data.base + offset;
    }
    if (waits <= 0 || s->cancel) return nullptr;
    if (Wait(s, lock, kWaitMs)) return nullptr;
    waits--;
  }
}

// Sends 128 zero bytes as a piece without a time stamp, written straight into the ring. The end
// mark itself goes into the header entry, so a stream without a header ring gets just the zeros.
int Corv_Streamhub_Stream_Append_EOS(Corv_Streamhub_Stream* s) {
  if (!s) return 0;
  void* second = nullptr;
  uint32_t second_length = 0;
  auto* room = static_cast<uint8_t*>(Corv_Streamhub_Stream_Getbuffer_Timeout(s, kEosPiece, &second, &second_length, -1));
  if (!room) return 0;
  std::memset(room, 0, kEosPiece - second_length);
  if (second_length) std::memset(second, 0, second_length);
  {
    // Held only for the flag: Append locks the same mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(s->mutex);
    s->eos = true;
  }
  const int result = Corv_Streamhub_Stream_Append(s, room, kEosPiece, 0, -1, -1);
  std::lock_guard<std::mutex> lock(s->mutex);
  // Cleared whether or not the append worked, or the next ordinary piece would carry the end mark.
  s->eos = false;
  return result;
}

int Corv_Streamhub_Stream_Available(Corv_Streamhub_Stream* s) {
  if (!s || !s->data.present()) return -1;
  std::lock_guard<std::mutex> lock(s->mutex);
  // The extra 1 matches FindRoom's strict comparison: size 4096 with 1000 waiting and a reserve of
  // 3 gives 3092. In mode 0 the free bytes may be split between tail and start, so a single piece
  // of that length may still not fit.
  const int64_t free = int64_t(s->data.size) - Remained(s) - s->reserve - 1;
  return free > 0 ? static_cast<int>(free) : 0;
}

// Without a header ring, returns up to `length` waiting bytes; with one, exactly one whole piece
// per call. 0 means nothing was delivered, -1 a bad argument or bad pointers. It does not take the
// mutex.
int Corv_Streamhub_Stream_Read(Corv_Streamhub_Stream* s, void* buffer, uint32_t length) {
  if (!s || !s->data.present() || !buffer) return -1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  Ring& data = s->data;
  if (!s->header.present()) {
    uint32_t w = 0, d = 0;
    if (!data.Offset(8, &w) || !data.Offset(12, &d)) return -1;
    const uint32_t waiting = w >= d ? w - d : data.size - (d - w);
    const uint32_t n = std::min(length, waiting);
    if (n == 0) return 0;
    CopyOut(data, d, out, n);
    // Moved only after the copy, because it frees the bytes for the writer.
    data.Set(12, static_cast<uint32_t>((uint64_t(d) + n) % data.size));
    return static_cast<int>(n);
  }
  Ring& header = s->header;
  uint32_t hw = 0, hr = 0;
  if (!header.Offset(8, &hw) || !header.Offset(12, &hr) || hr % STREAMHUB_HEADER_ENTRY) return -1;
  if (hw == hr) return 0;
  const uint8_t* entry = header.base + hr;
  const uint32_t offset = LoadWord(entry + 4), piece = LoadWord(entry + 16);
  const uint32_t next = (hr + STREAMHUB_HEADER_ENTRY) % header.size;
  // The entry is the other side's: a piece that leaves the ring is dropped, never copied.
  if (offset >= data.size || piece > data.size) {
    SH_TRACE(kSrc, -1, "piece of %u bytes at %u leaves the ring of %u: dropped\n", piece, offset, data.size);
    // Only the header pointer moves on; the data pointer is put right by the next good piece,
    // which sets it from its own offset.
    header.Set(12, next);
    return 0;
  }
  // The piece stays queued, so the caller can come back with a larger buffer. The result is the
  // same 0 as for an empty ring.
  if (length < piece) return 0;
  CopyOut(data, offset, out, piece);
  header.Set(12, next);
  // Counted from the piece's own offset rather than the old read pointer, which also steps over a
  // tail skipped in mode 0.
  data.Set(12, static_cast<uint32_t>((uint64_t(offset) + piece) % data.size));
  return static_cast<int>(piece);
}

int Corv_Streamhub_Stream_Remained(Corv_Streamhub_Stream* s) {
  if (!s || !s->data.present()) return -1;
  std::lock_guard<std::mutex> lock(s->mutex);
  return Remained(s);
}

int Corv_Streamhub_Stream_IsEmpty(Corv_Streamhub_Stream* s) {
  if (!s || !s->data.present()) return 1;
  return LoadWord(s->data.control + 8) == LoadWord(s->data.control + 12) ? 1 : 0;
}

// The end shows as a nonzero mode word in the header ring's control block, so a stream without a
// header ring never reports it.
int Corv_Streamhub_Stream_IsEos(Corv_Streamhub_Stream* s) {
  if (!s || !s->header.present()) return 0;
  return s->header.Mode() != 0 ? 1 : 0;
}

// Puts both pointers at the start without checking whether the other side is still reading; Flush
// does check. Room handed out earlier is forgotten, as its offset no longer matches the write
// pointer.
int Corv_Streamhub_Stream_Reset(Corv_Streamhub_Stream* s) {
  if (!s) return -1;
  std::lock_guard<std::mutex> lock(s->mutex);
  for (Ring* r : {&s->data, &s->header}) {
    if (!r->present()) continue;
    r->Set(8, 0);
    r->Set(12, 0);
  }
  s->zero_copy = false;
  return 0;
}

// Drops unread data once the read pointer has stood still between two looks 50 ms apart. Returns 1
// if it still moves after five looks. The mutex is held throughout, so an append can be held up
// for about 250 ms.
int Corv_Streamhub_Stream_Flush(Corv_Streamhub_Stream* s) {
  if (!s || !s->data.present()) return -1;
  std::lock_guard<std::mutex> lock(s->mutex);
  uint32_t read = LoadWord(s->data.control + 12);
  for (int look = 0; look < 5; look++) {
    streamhub::SleepMs(50);
    const uint32_t now = LoadWord(s->data.control + 12);
    if (now == read) {
      // The write pointer is pulled back to the read pointer, which belongs to the decoder and is
      // left alone. The header ring follows, or its entries would point at dropped bytes.
      StoreWord(s->data.control + 8, now);
      if (s->header.present()) StoreWord(s->header.control + 8, LoadWord(s->header.control + 12));
      s->zero_copy = false;
      return 0;
    }
    read = now;
  }
  std::printf("%s[%d]Error: The decoder cannot stop\n", "Corv_Streamhub_Stream_Flush", 321);
  return 1;
}

// Stored unchecked. FindRoom reads it on each search: 0 keeps pieces in one stretch, 3 and 4 let
// them wrap, and any other value finds no room.
int Corv_Streamhub_Stream_SetType(Corv_Streamhub_Stream* s, int mode) {
  if (!s || !s->data.present()) return 0;
  StoreWord(s->data.control + 16, static_cast<uint32_t>(mode));
  return 1;
}

int Corv_Streamhub_Stream_GetType(Corv_Streamhub_Stream* s, int* mode) {
  if (!s || !s->data.present() || !mode) return 0;
  *mode = static_cast<int>(s->data.Mode());
  return 1;
}

int Corv_Streamhub_Stream_CancelWaitStatus(Corv_Streamhub_Stream* s, int cancel) {
  if (!s) return 0;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    // Only the low byte counts, so 0x100 clears the flag. It is set before the signal, so a woken
    // waiter finds it.
    s->cancel = (cancel & 0xFF) != 0;
  }
  if (cancel & 0xFF) s->signal.Signal();
  return 0;
}

// Returns 0 when signalled or cancelled, 1 when the time ran out and -1 without a stream. A
// negative `ms` counts as 0.
int timeout_waiting(Corv_Streamhub_Stream* s, int ms) {
  if (!s) return -1;
  std::unique_lock<std::mutex> lock(s->mutex);
  return Wait(s, lock, ms > 0 ? static_cast<uint32_t>(ms) : 0) ? 0 : 1;
}

}  // extern "C"
