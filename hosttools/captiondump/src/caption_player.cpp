#include "caption_player.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "aribcc.h"
#include "blitter/blitter.h"
#include "cc_internal.h"
#include "corv_base.h"
#include "corv_base_cc.h"
#include "kshim/control.h"
#include "ozmo.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "simgfx/gfx.h"

namespace captiondump {
namespace {

// Never destroyed: the renderer's threads may wait on it up to the end of the process.
plat::JumpingClock* g_clock = nullptr;

// The A/V core's clock as the decoder reads it: a 90 kHz base set to each packet's PTS, so a
// statement is due as it arrives.
std::atomic<uint64_t> g_pcr_base{900000};

// What the current presentation drew (the scroll thread may add to it).
std::mutex g_mutex;
bool g_noting = false;
int g_drawing_bitmap = 0;
size_t g_bitmaps_refused = 0;
std::string g_annotated;
std::u16string g_text;
std::vector<DrcsPattern> g_drcs;

// Controls are noted as they are set and written out before the next character, each kind only
// when it differs from what this presentation showed last: a line reads as the viewer sees it.
enum Kind { kScreen, kPosition, kSize, kForeground, kBackground, kKinds };
std::string g_pending[kKinds], g_shown[kKinds];

void Note(Kind kind, const std::string& annotation) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_noting) return;
  if (kind == kScreen && !g_pending[kScreen].empty() && annotation.compare(0, 4, "{SWF") != 0)
    g_pending[kScreen] += annotation;  // window position and size after the format
  else g_pending[kind] = annotation;
}

// The controls waiting, before a character (g_mutex held).
void FlushControls() {
  for (int k = 0; k < kKinds; k++) {
    if (g_pending[k].empty()) continue;
    if (k == kPosition || g_pending[k] != g_shown[k]) g_annotated += g_pending[k];
    g_shown[k] = g_pending[k];
    g_pending[k].clear();
  }
}

void NoteEvent(const std::string& event) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_noting) return;
  FlushControls();
  g_annotated += event;
}

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    }
    AppendUtf8(&out, c);
  }
  return out;
}

void NoteCharacters(const char16_t* chars, size_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_noting) return;
  const std::u16string run(chars, count);
  FlushControls();
  g_text += run;
  g_annotated += Utf8(run);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string Format(const char* format, int a, int b = 0, int c = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// The caption PES of one elementary-stream unit: the unit is the PES data, without a PTS.
CaptionPes WrapUnit(const uint8_t* unit, size_t size) {
  CaptionPes pes;
  const size_t length = 3 + size;
  pes.packet = {0x00, 0x00, 0x01, 0xBD, uint8_t(length >> 8), uint8_t(length), 0x80, 0x00, 0x00};
  pes.packet.insert(pes.packet.end(), unit, unit + size);
  return pes;
}

int64_t PtsOf(const std::vector<uint8_t>& packet) {
  if (packet.size() < 14 || !(packet[7] & 0x80)) return -1;
  const uint8_t* p = packet.data() + 9;
  return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
         (int64_t(p[3]) << 7) | (p[4] >> 1);
}

}  // namespace

namespace {

// A whole input through the reader.
bool Read(PesReader::Kind kind, int pid, const std::vector<uint8_t>& bytes, std::vector<CaptionPes>* out,
          std::string* error, TsDamage* damage) {
  PesReader reader(kind, pid, damage);
  if (!bytes.empty()) {
    std::memcpy(reader.Space(bytes.size()), bytes.data(), bytes.size());
    reader.Take(bytes.size(), out);
  }
  return reader.End(out, error);
}

}  // namespace

bool ReadEs(const std::vector<uint8_t>& es, std::vector<CaptionPes>* out, std::string* error) {
  return Read(PesReader::Kind::kEs, -1, es, out, error, nullptr);
}

bool ReadTs(const std::vector<uint8_t>& ts, int pid, std::vector<CaptionPes>* out, std::string* error,
            TsDamage* damage) {
  return Read(PesReader::Kind::kTs, pid, ts, out, error, damage);
}

PesReader::PesReader(Kind kind, int pid, TsDamage* damage)
    : kind_(kind), pid_(pid), damage_(damage ? damage : &ignored_) {}

uint8_t* PesReader::Space(size_t size) {
  // The bytes not read through go to the front; the buffer grows only for a block larger than the
  // room left.
  const size_t drop = std::min(at_ - base_, end_);
  if (capacity_ - end_ < size && drop > 0) {
    std::memmove(buffer_.get(), buffer_.get() + drop, end_ - drop);
    base_ += drop;
    end_ -= drop;
  }
  if (capacity_ - end_ < size) {
    // With room for what a later block leaves unread, so that the next block fits.
    capacity_ = end_ + size + kSlack;
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity_]);
    if (end_) std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
  }
  return buffer_.get() + end_;
}

void PesReader::Take(size_t size, std::vector<CaptionPes>* out) {
  end_ += std::min(size, capacity_ - end_);
  Run(out);
}

bool PesReader::End(std::vector<CaptionPes>* out, std::string* error) {
  ended_ = true;
  Run(out);
  if (!error_.empty()) *error = error_;
  return error_.empty();
}

void PesReader::Run(std::vector<CaptionPes>* out) {
  if (kind_ == Kind::kEs) RunEs(out);
  else RunTs(out);
}

// A unit: data identifier 0x80, private stream id 0xFF, header length, the header, then one data
// group (five bytes of header, its data and CRC).
void PesReader::RunEs(std::vector<CaptionPes>* out) {
  while (!broken_) {
    const size_t have = Avail() - at_;
    if (have == 0) return;
    const uint8_t* unit = At(at_);
    const size_t head = have >= 3 ? 3u + (unit[2] & 0x0Fu) + 5u : 0;
    const size_t size = head && have >= head ? head + plat::LoadBe16(unit + head - 2) + 2u : 0;
    const bool bad = unit[0] != 0x80 || (have >= 2 && unit[1] != 0xFF) || size > 0xFFF0;
    if (!bad && (size == 0 || have < size)) {
      if (!ended_) return;  // the rest of the unit is still to come
    } else if (!bad) {
      out->push_back(WrapUnit(unit, size));
      found_++;
      at_ += size;
      continue;
    }
    error_ = "caption elementary stream broken at byte " + std::to_string(at_);
    broken_ = true;
  }
}

bool PesReader::IsStart(size_t at) const {
  const size_t size = Avail();
  return *At(at) == 0x47 && (at + 188 == size || (at + 188 < size && *At(at + 188) == 0x47));
}

bool PesReader::Incomplete() const {
  return collecting_ && (pes_.size() < 6 || pes_.size() < size_t(plat::LoadBe16(pes_.data() + 4)) + 6);
}

// A caption PES: stream id 0xBD, data identifier 0x80 after the header. One that lost bytes (a
// continuity gap, or sync lost before its end) is dropped, not played: the data group's CRC is not
// checked downstream.
void PesReader::Finish(std::vector<CaptionPes>* out) {
  if (collecting_ && pes_.size() >= 9 && pes_[3] == 0xBD && size_t(9) + pes_[8] < pes_.size() &&
      pes_[9 + pes_[8]] == 0x80) {
    if (pes_broken_ || Incomplete()) {
      damage_->dropped_pes++;
    } else {
      pes_.resize(size_t(plat::LoadBe16(pes_.data() + 4)) + 6);
      CaptionPes p;
      p.packet = pes_;
      p.pts = PtsOf(pes_);
      out->push_back(std::move(p));
      found_++;
    }
  }
  pes_.clear();
  collecting_ = false;
  pes_broken_ = false;
}

void PesReader::Packet(const uint8_t* p, std::vector<CaptionPes>* out) {
  const int this_pid = ((p[1] & 0x1F) << 8) | p[2];
  const bool start = p[1] & 0x40;
  const int adaptation = (p[3] >> 4) & 3;
  size_t offset = 4;
  last_ours_ = false;
  if (adaptation == 2 || adaptation == 0) return;
  if (adaptation == 3) offset += 1 + p[4];
  if (offset >= 188) return;
  if (pid_ < 0 && start && 188 - offset >= 9 && p[offset] == 0 && p[offset + 1] == 0 && p[offset + 2] == 1 &&
      p[offset + 3] == 0xBD && size_t(9) + p[offset + 8] < 188 - offset && p[offset + 9 + p[offset + 8]] == 0x80)
    pid_ = this_pid;
  last_ours_ = this_pid == pid_;
  if (!last_ours_) return;
  const int cc = p[3] & 0x0F;
  if (last_cc_ >= 0 && cc == last_cc_) return;  // a repeated packet
  if (last_cc_ >= 0 && cc != ((last_cc_ + 1) & 0x0F) && Incomplete()) pes_broken_ = true;
  last_cc_ = cc;
  if (start) {
    Finish(out);
    collecting_ = true;
  }
  if (collecting_) pes_.insert(pes_.end(), p + offset, p + 188);
}

// A packet start is a sync byte with another one 188 bytes on (or the end of the input there); the
// first is at the beginning or (a damaged beginning) the first such run. Where the sync is lost,
// the bytes up to the next start are skipped.
void PesReader::RunTs(std::vector<CaptionPes>* out) {
  for (;;) {
    switch (step_) {
      case Step::kFirst:
        for (; at_ < Avail(); at_++) {
          if (!Known(at_)) return;
          if (IsStart(at_)) break;
        }
        if (at_ >= Avail()) {
          if (!ended_) return;
          error_ = "not a transport stream (no run of sync bytes 188 apart)";
          step_ = Step::kEnded;
          return;
        }
        if (at_ > 0) {
          damage_->resyncs++;
          damage_->skipped_bytes += at_;
        }
        step_ = Step::kPackets;
        break;
      case Step::kPackets:
        for (; at_ + 188 <= Avail(); at_ += 188) {
          const uint8_t* p = At(at_);
          if (*p != 0x47) {
            lost_at_ = at_;
            at_++;
            step_ = Step::kResync;
            break;
          }
          Packet(p, out);
        }
        if (step_ == Step::kResync) break;
        if (!ended_) return;
        if (at_ < Avail()) damage_->tail_bytes = Avail() - at_;
        Finish(out);
        if (found_ == 0) error_ = "no caption PES packet in the transport stream";
        step_ = Step::kEnded;
        return;
      case Step::kResync:
        for (; at_ < Avail(); at_++) {
          if (!Known(at_)) return;
          if (IsStart(at_)) break;
        }
        if (at_ >= Avail() && !ended_) return;
        damage_->resyncs++;
        damage_->skipped_bytes += at_ - lost_at_;
        // The packet before the loss may itself hold bytes of the damage.
        if (Incomplete() || (collecting_ && last_ours_)) pes_broken_ = true;
        step_ = Step::kPackets;
        break;
      case Step::kEnded:
        return;
    }
  }
}

std::string JsonEscape(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(char(c));
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

bool Player::Start(const Options& options) {
  options_ = options;
  if (!g_clock) g_clock = new plat::JumpingClock;
  plat::SetClock(g_clock);
  if (!simgfx::AttachGraphics() || (!kshim::ModuleLoaded("blitter") && kshim::Insmod(kshim_module_blitter()) != 0)) {
    error_ = "the simulated graphics could not be started";
    return false;
  }
  if (COM_Arib_Initilze_msg() != ARIB_SUCCESS) {
    error_ = "the caption queues could not be created";
    return false;
  }
  // The caption start-up: languages, both types' decoder state and the renderer on OSD plane 9.
  CCCom_Arib_InitializeCaption(9, 0, 0, options.width, options.height);
  uint32_t language = kCcLanguages;
  for (uint32_t i = 0; i < kCcLanguages; i++)
    if (options.language == gLanguageTable[i].code) language = gLanguageTable[i].id;
  if (language == kCcLanguages) {
    error_ = "unknown language \"" + options.language + "\"";
    COM_Arib_Free_message(ARIB_QUEUE_COUNT);
    return false;
  }
  gCaptionLanguage[CC_TYPE_CAPTION] = language;
  CCCom_Arib_InitializePESPtr(CC_TYPE_CAPTION, CC_PES_POOL_SIZE);
  CCCom_Arib_ClearTimer(CC_TYPE_CAPTION);
  CcDispReset(CC_TYPE_CAPTION);
  // Without pictures nobody looks at the planes: the engine takes every operation the renderer
  // starts, and writes no pixels.
  simgfx::SetEngineDrawing(!options.png_dir.empty());
  started_ = true;
  return true;
}

size_t Player::bitmaps_refused() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_bitmaps_refused;
}

void Player::Stop() {
  if (!started_) return;
  started_ = false;
  CCCom_Arib_ClearTimer(CC_TYPE_CAPTION);
  CCCom_Arib_FinalizePESPtr(CC_TYPE_CAPTION);
  CCCom_Arib_FinalizeCaption();
  // The caption start-up started the renderer; its end (scroll and sound threads joined) is ours.
  CC_Arib_text_stop();
  COM_Arib_Free_message(ARIB_QUEUE_COUNT);
  simgfx::SetEngineDrawing(true);
}

bool Player::WritePng(size_t index) const {
  simgfx::Scene scene;
  scene.width = options_.width;
  scene.height = options_.height;
  scene.video_rgb = options_.video_rgb;
  char name[32];
  std::snprintf(name, sizeof name, "/%06zu.png", index);
  return simgfx::WritePng(options_.png_dir + name, simgfx::Compose(scene));
}

void Player::Feed(size_t index, const CaptionPes& pes, std::vector<Presentation>* out) {
  const uint32_t type = CC_TYPE_CAPTION;
  const uint8_t* packet = pes.packet.data();
  const uint32_t size = uint32_t(pes.packet.size());
  uint64_t pts = 0;
  const uint8_t* group = nullptr;
  // The SI hand-over's checks, then the decode thread's step, on this thread.
  if (pes.pts >= 0) g_pcr_base = uint64_t(pes.pts);
  if (_Si_Arib_CheckCCPESHeader(type, packet, size, &pts, &group) != CC_RESULT_OK) {
    refused_++;
    return;
  }
  const uint32_t end = std::min<uint32_t>(size, plat::LoadBe16(packet + 4) + 6u);
  const uint32_t group_offset = uint32_t(group - packet);
  uint64_t time = 0;
  const uint8_t* data = nullptr;
  int result = _SI_Arib_CheckCCPESDataGroup(type, group, end - group_offset, &time, &data, size);
  if (result == CC_ERR_SAME_MANAGEMENT || result == CC_ERR_OTHER_LANGUAGE || result == CC_ERR_NO_MANAGEMENT) return;
  if (result != CC_RESULT_OK) {
    refused_++;
    return;
  }
  // Without a PTS the statement is due now: the clock's own base is the time.
  const uint64_t when = pes.pts >= 0 ? pts : g_pcr_base.load();
  result = _CCDec_Arib_DecodeDataGroup(type, group, plat::LoadBe16(group + 3) + 5u, when);
  if (result != CC_RESULT_OK && result != CC_ERR_SAME_MANAGEMENT && result != CC_ERR_OTHER_LANGUAGE &&
      result != CC_ERR_NO_MANAGEMENT)
    refused_++;
  g_clock->AdvanceMs(1);
  CCCom_Arib_TimerCheck(int(type));
  uint8_t message[ARIB_MSG_MAX_DATA];
  for (;;) {
    int32_t kind = 0, length = sizeof message;
    if (Arib_MessageReceive_Async(CCDISP_MS_QID, &kind, message, &length) != ARIB_SUCCESS) break;
    if (kind == MSGTYPE_CC_DISP_CLEAR) {
      CC_Arib_text_hold();
      CC_Arib_text_clearscreen(int(type));
      CC_Arib_text_show(int(type));
      CC_Arib_text_release();
      continue;
    }
    if (kind != MSGTYPE_CC_DISP_PARSE || length != 8) continue;
    uint32_t words[2];
    std::memcpy(words, message, sizeof words);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_noting = true;
      g_annotated.clear();
      g_text.clear();
      for (int k = 0; k < kKinds; k++) g_pending[k].clear(), g_shown[k].clear();
      g_drcs.clear();
    }
    // The whole presentation under one hold of the renderer (one engine batch); its waits for the
    // scroll thread give the hold up.
    CC_Arib_text_hold();
    _CCDisp_Arib_Message_Parse(type, words);
    CC_Arib_text_release();
    Presentation p;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_noting = false;
      p.annotated = g_annotated;
      p.text = Utf8(g_text);
      p.drcs.swap(g_drcs);
    }
    p.packet = index;
    p.data_group_id = group[0] >> 2;
    p.pts = pes.pts;
    p.management = words[0] != 0;
    // The display thread's PARSE_ACK: the decode thread gives the block back.
    void* block = nullptr;
    uint32_t block_size = 0;
    if (CCCom_Arib_GetPESPtr(type, words[1], &block, &block_size) == CC_RESULT_OK)
      CCCom_Arib_FreePESPtr(type, block);
    if (!options_.png_dir.empty() && !WritePng(index)) pictures_failed_++;
    out->push_back(std::move(p));
  }
}

}  // namespace captiondump

using captiondump::Format;
using captiondump::Next;
using captiondump::Note;
using captiondump::NoteEvent;

// ------------------------------------------------------------------ taps
// Defined in the program, so the decoder (linked in) and libcaptiondraw (bound by name) reach these
// first; each notes the call and hands it on.

extern "C" {

int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 300ull * captiondump::g_pcr_base.load();
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
int Peer_GetCCLanguage(uint32_t) { return 0; }

int Corv_Ozmo_TextOut_Ext_2(int context, __dev_info* surface, int x, int y, int encoding, const void* text,
                            int bytelen, int spaceWidth) {
  static const auto real = Next<decltype(&Corv_Ozmo_TextOut_Ext_2)>("Corv_Ozmo_TextOut_Ext_2");
  if (encoding == 1 && text && bytelen > 0)
    captiondump::NoteCharacters(static_cast<const char16_t*>(text), size_t(bytelen) / 2);
  return real(context, surface, x, y, encoding, text, bytelen, spaceWidth);
}

int Corv_Ozmo_ShmToDevCopy(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                           __dev_info* target, int x, int y) {
  static const auto real = Next<decltype(&Corv_Ozmo_ShmToDevCopy)>("Corv_Ozmo_ShmToDevCopy");
  bool bitmap;
  {
    std::lock_guard<std::mutex> lock(captiondump::g_mutex);
    bitmap = captiondump::g_drawing_bitmap > 0;
  }
  if (!bitmap) {
    // A copy while text is drawn is a DRCS pattern.
    const char16_t placeholder = captiondump::kDrcsPlaceholder;
    NoteEvent("{DRCS}");
    captiondump::NoteCharacters(&placeholder, 1);
  }
  return real(pixels, width, height, bitsPerPixel, pitch, target, x, y);
}

int CC_Arib_text_draw_bitmap(int type, const CC_Arib_bitmap* bitmap) {
  static const auto real = Next<decltype(&CC_Arib_text_draw_bitmap)>("CC_Arib_text_draw_bitmap");
  {
    std::lock_guard<std::mutex> lock(captiondump::g_mutex);
    captiondump::g_drawing_bitmap++;
  }
  const int result = real(type, bitmap);
  {
    std::lock_guard<std::mutex> lock(captiondump::g_mutex);
    captiondump::g_drawing_bitmap--;
  }
  if (result != 0) {
    std::lock_guard<std::mutex> lock(captiondump::g_mutex);
    captiondump::g_bitmaps_refused++;
  }
  NoteEvent(result == 0 ? "{bitmap}" : "{bitmap refused}");
  return result;
}

void CC_Arib_text_drcs_entry(int type, int group, int kind, int code1, int code2, int depth, int width, int height,
                             const uint8_t* pattern) {
  static const auto real = Next<decltype(&CC_Arib_text_drcs_entry)>("CC_Arib_text_drcs_entry");
  {
    std::lock_guard<std::mutex> lock(captiondump::g_mutex);
    if (captiondump::g_noting && pattern && depth >= 1 && depth <= 2 && width > 0 && height > 0) {
      captiondump::DrcsPattern p;
      p.group = group;
      p.set = kind == 2 ? 0 : code1 - 0x40;
      p.code = kind == 2 ? (code1 << 8) | code2 : code2;
      p.width = width, p.height = height, p.depth = depth;
      for (size_t bit = 0; bit < size_t(width) * size_t(height) * size_t(depth); bit += size_t(depth)) {
        int v = 0;
        for (int k = 0; k < depth; k++) v = (v << 1) | ((pattern[(bit + k) / 8] >> (7 - (bit + k) % 8)) & 1);
        p.dots.push_back(char('0' + v));
      }
      captiondump::g_drcs.push_back(std::move(p));
    }
  }
  real(type, group, kind, code1, code2, depth, width, height, pattern);
}

void CC_Arib_text_position_control(int type, int kind, int count, int count2, int x, int y) {
  static const auto real = Next<decltype(&CC_Arib_text_position_control)>("CC_Arib_text_position_control");
  if (kind == 7) Note(captiondump::kPosition, Format("{APS %d,%d}", count, count2));
  else if (kind == 8) Note(captiondump::kPosition, Format("{ACPS %d,%d}", x, y));
  else if (kind == 6) Note(captiondump::kPosition, "{APR}");
  real(type, kind, count, count2, x, y);
}

void CC_Arib_text_set_size(int type, int size) {
  static const auto real = Next<decltype(&CC_Arib_text_set_size)>("CC_Arib_text_set_size");
  static const char* const kNames[] = {"normal", "small", "medium", "double height", "double width", "double size"};
  Note(captiondump::kSize, size >= 0 && size <= 5 ? std::string("{") + kNames[size] + "}" : Format("{size %d}", size));
  real(type, size);
}

void CC_Arib_text_set_txtcolor(int type, int which, int red, int green, int blue, int alpha) {
  static const auto real = Next<decltype(&CC_Arib_text_set_txtcolor)>("CC_Arib_text_set_txtcolor");
  static const char* const kWhich[] = {"fg", "half fg", "bg", "half bg"};
  if (which == 0 || which == 2) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "{%s %02x%02x%02x/%d}", kWhich[which], red & 0xFF, green & 0xFF,
                  blue & 0xFF, alpha);
    Note(which == 0 ? captiondump::kForeground : captiondump::kBackground, buffer);
  }
  real(type, which, red, green, blue, alpha);
}

void CC_Arib_text_swf(int type, int format) {
  static const auto real = Next<decltype(&CC_Arib_text_swf)>("CC_Arib_text_swf");
  Note(captiondump::kScreen, Format("{SWF %d}", format));
  real(type, format);
}

int CC_Arib_window_set_uposition(int type, int x, int y) {
  static const auto real = Next<decltype(&CC_Arib_window_set_uposition)>("CC_Arib_window_set_uposition");
  Note(captiondump::kScreen, Format("{SDP %d,%d}", x, y));
  return real(type, x, y);
}

void CC_Arib_window_set_usize(int type, int width, int height) {
  static const auto real = Next<decltype(&CC_Arib_window_set_usize)>("CC_Arib_window_set_usize");
  Note(captiondump::kScreen, Format("{SDF %d,%d}", width, height));
  real(type, width, height);
}

}  // extern "C"
