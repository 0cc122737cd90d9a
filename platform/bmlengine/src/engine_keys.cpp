// The stand-in engine's focus, counter, halt and control scenario steps (see engine_keys.h).
#include "engine_keys.h"

#include <cstdio>
#include <cstring>

#include "draw.h"
#include "engine_lines.h"

namespace bmlengine {
namespace {

// Entry 7 of ColourTable, the full-level white.
constexpr int32_t kFocusIndex = 7;
// Counts all elements, paragraphs included, so it can index DocumentElements directly; -1 means no
// focus.
int32_t g_focus = -1;  // the document index of the focused box; the browser task's alone

// Reads a signed 16-bit value at a byte offset, in the machine's own byte order. The memcpy avoids
// reading the event's words through a pointer of another type.
int16_t Half(const SlimDtvEvent& e, int offset) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(e.fBody) + offset, sizeof v);
  return v;
}

std::string Hex(const uint8_t* bytes, int32_t length) {
  std::string out;
  // Two digits and the terminating zero that snprintf writes.
  char two[3];
  for (int32_t i = 0; i < length; i++) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// Hex text to bytes: false for an odd length or a character that is no hex digit.
bool FromHex(const std::string& text, std::vector<uint8_t>* out) {
  // Empty text passes and gives no bytes.
  if (text.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned v;
    if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

}  // namespace

// Networks 1 and 2 have categories of their own; any other value, a negative one included, falls
// to category 10.
CounterPlace CounterPlaceOf(int32_t originalNetwork) {
  if (originalNetwork == 1) return {2, 0};
  if (originalNetwork == 2) return {4, 0};
  return {10, 0};
}

// Runs in the order read, draw, write, with the memory closed between the read and the write
// because each opens it in a different mode. The 64-bit result holds the whole unsigned 32-bit
// range beside the -1 for an unreadable memory.
int64_t KeepCounter() {
  const CounterPlace place = CounterPlaceOf(dtvControl_GetOriginalNetworkPeer());
  uint8_t bytes[4] = {};
  dtvNVRAM_OpenPeer(SLIM_DTV_NVRAM_MODE_READ);
  const int32_t read = dtvNVRAM_ReadBinaryPeer(place.category, place.id, 0, 0, bytes, 4);
  dtvNVRAM_ClosePeer();
  // Zero bytes or the uninitialized error mean that nothing is stored yet, and the count starts at
  // 0. Any other short read or error returns before drawing and writing, so a stored counter that
  // could not be read is not overwritten.
  if (read != 4 && read != SLIM_E_DTV_UNINITIALIZED && read != 0) {
    Line("counter: memory %d unreadable (%d)", place.category, read);
    return -1;
  }
  // Drops whatever the host may have left in the buffer when nothing was stored.
  if (read != 4) std::memset(bytes, 0, sizeof bytes);
  // High byte first: 00 00 01 02 gives 258.
  const uint32_t value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  // The background stays at -1, so DrawElement writes the digits without filling the box.
  Element box;
  box.paragraph = true;
  box.left = kCounterLeft, box.top = kCounterTop, box.width = kCounterWidth, box.height = kCounterHeight;
  box.colour = 7;
  box.text = std::to_string(value);
  DrawElement(box);
  // Unsigned arithmetic, so 4294967295 is followed by 0.
  const uint32_t next = value + 1;
  const uint8_t out[4] = {static_cast<uint8_t>(next >> 24), static_cast<uint8_t>(next >> 16),
                          static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next)};
  dtvNVRAM_OpenPeer(SLIM_DTV_NVRAM_MODE_READWRITE);
  const int32_t written = dtvNVRAM_WriteBinaryPeer(place.category, place.id, 0, 0, out, 4);
  dtvNVRAM_ClosePeer();
  // A failed write only changes the log line. The value was already drawn and is returned just the
  // same.
  if (written != 4)
    Line("counter %u (memory %d not written: %d)", value, place.category, written);
  else
    Line("counter %u", value);
  return value;
}

void ResetFocus() { g_focus = -1; }

// Looks for the next <div> after the focus, gives the old box its colour back and fills the new
// one. Events other than a press return before anything is logged; a press is logged even when the
// document has no box to move to.
int32_t OnKey(const SlimDtvEvent& event) {
  if (event.fBody[0] != SLIM_DTV_EVENT_KEYDOWN) return -1;
  const std::vector<Element>& elements = DocumentElements();
  const int32_t count = static_cast<int32_t>(elements.size());
  int32_t next = -1;
  // Runs up to count itself, so the focused box is the last candidate: with a single <div> the
  // focus stays there and the box is redrawn. An empty document skips the loop, and with it the
  // division by zero.
  for (int32_t step = 1; step <= count; step++) {
    // Adding count keeps the sum from being negative. With no focus (-1) and 3 elements, step 1
    // gives (-1 + 1 + 3) % 3 = 0, the first element.
    const int32_t i = (g_focus + step + count) % count;
    if (!elements[static_cast<size_t>(i)].paragraph) {
      next = i;
      break;
    }
  }
  Line("key 0x%x", static_cast<unsigned>(event.fBody[1]));
  if (next < 0) return -1;
  // The upper bound guards against a focus index beyond the current list. When the focus stays on
  // the same box, restoring its colour would only be painted over below.
  if (g_focus >= 0 && g_focus < count && g_focus != next) {
    const Element& left = elements[static_cast<size_t>(g_focus)];
    // A box without a background of its own is filled with entry 8, the transparent one.
    DrawBox(left, left.background >= 0 ? left.background : 8);
  }
  g_focus = next;
  DrawBox(elements[static_cast<size_t>(next)], kFocusIndex);
  return next;
}

void OnHalt(const SlimDtvEvent& event) {
  // The status is a signed half word at byte 4, while the reason is the whole third word.
  const int32_t status = Half(event, 4);
  const int32_t reason = event.fBody[2];
  // A reason outside printable ASCII is logged as '?'; the host still gets the unchanged number.
  Line("halt %d '%c'", status, reason >= 0x20 && reason < 0x7F ? static_cast<char>(reason) : '?');
  dtvControl_NotifyHaltPeer(status, reason);
  ResetFocus();
}

// Here `n` is read at the same positions as `args`, so it must hold an entry for each numeric
// argument. Each branch checks the argument count before it indexes either one.
bool RunControlStep(const std::string& call, const std::vector<std::string>& args, const std::vector<int32_t>& n,
                    std::string* result) {
  const size_t k = args.size();
  if (call == "dtvNVRAM_OpenPeer" && k == 1) {
    *result = std::to_string(dtvNVRAM_OpenPeer(n[0]));
  } else if (call == "dtvNVRAM_ClosePeer" && k == 0) {
    *result = std::to_string(dtvNVRAM_ClosePeer());
  } else if (call == "dtvNVRAM_ReadBinaryPeer" && k == 5 && n[4] >= 0 && n[4] <= 256) {
    // The result: the bytes read in hex, or the error.
    uint8_t bytes[256];
    // The branch condition limits the length to 0-256, which keeps the read inside the buffer.
    const int32_t r = dtvNVRAM_ReadBinaryPeer(n[0], n[1], n[2], n[3], bytes, n[4]);
    *result = r > 0 ? Hex(bytes, r) : std::to_string(r);
  } else if (call == "dtvNVRAM_WriteBinaryPeer" && k == 5) {
    std::vector<uint8_t> bytes;
    // Text that FromHex refuses makes the step one that does not fit, and nothing is written to
    // the memory.
    if (!FromHex(args[4], &bytes)) return false;
    *result = std::to_string(
        dtvNVRAM_WriteBinaryPeer(n[0], n[1], n[2], n[3], bytes.data(), static_cast<int32_t>(bytes.size())));
  } else if (call == "dtvControl_GetBrowserSupportPeer" && k >= 2) {
    std::vector<const char*> info;
    // The pointers refer to the strings in `args`, so they hold as long as the caller's vector is
    // unchanged.
    for (size_t i = 2; i < k; i++) info.push_back(args[i].c_str());
    *result = std::to_string(dtvControl_GetBrowserSupportPeer(args[0].c_str(), args[1].c_str(), info.data(),
                                                               static_cast<int32_t>(info.size())));
  } else if (call == "dtvControl_GetOriginalNetworkPeer" && k == 0) {
    *result = std::to_string(dtvControl_GetOriginalNetworkPeer());
  } else if (call == "dtvControl_GetEventIDPeer" && k == 0) {
    *result = std::to_string(dtvControl_GetEventIDPeer());
  } else if (call == "dtvControl_GetProgramRelativeTimePeer" && k == 0) {
    *result = std::to_string(dtvControl_GetProgramRelativeTimePeer());
  } else if (call == "dtvControl_NotifyHaltPeer" && k == 2) {
    dtvControl_NotifyHaltPeer(n[0], n[1]);
    *result = "0";
  } else if (call == "dtvControl_PlayRomSoundPeer" && k == 1) {
    *result = std::to_string(dtvControl_PlayRomSoundPeer(args[0].c_str()));
  } else if (call == "dtvAudio_OpenPeer" && k == 3 && n[0] >= 0 && n[0] <= SLIM_DTV_AUDIO_CLIP_MAX) {
    // A clip of `size` bytes of silence: size, type, play now.
    const std::vector<uint8_t> clip(static_cast<size_t>(n[0]) + 1, 0);
    *result = std::to_string(dtvAudio_OpenPeer(clip.data(), n[0], n[1], n[2], nullptr, 0));
  } else if (call == "dtvAudio_SetStatusPeer" && k == 2) {
    *result = std::to_string(dtvAudio_SetStatusPeer(n[0], n[1]));
  } else if (call == "dtvAudio_GetStatusPeer" && k == 1) {
    *result = std::to_string(dtvAudio_GetStatusPeer(n[0]));
  } else if (call == "dtvAudio_ClosePeer" && k == 1) {
    dtvAudio_ClosePeer(n[0]);
    *result = "0";
  } else if (call == "dtvVideoStream_UpdatePeer" && k == 6) {
    // The rectangle is the second to fifth argument; the first and the sixth are passed
    // separately.
    const int32_t rect[4] = {n[1], n[2], n[3], n[4]};
    *result = std::to_string(dtvVideoStream_UpdatePeer(n[0], rect, n[5], 0));
  } else {
    // Reached for an unknown name and also for a known one with the wrong number or range of
    // arguments; `result` is left as it was.
    return false;
  }
  return true;
}

}  // namespace bmlengine
