/*
 * Takes a decoder test from bytes to comparable pixels: a picture is written to a file and opened,
 * its drawn rows are recorded, and the output of outside programs is parsed into 8-bit samples to
 * hold against them. The draw callback has no context argument, so it finds its recorder through a
 * global pointer. A recorder therefore has to exist before drawing starts and outlive the decode.
 * The memory figures are global too and stay in force until UseHostMeminfo.
 */
#include "raster_testing.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "raster/format_decoders.h"
#include "tvtest/tvtest.h"

namespace rt {

std::string WriteTestFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = tvtest::Root() + "/" + name;
  tvtest::WriteFile(path, bytes.data(), bytes.size());
  return path;
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<uint8_t> RunCommand(const std::string& command, int* status) {
  std::vector<uint8_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  const int rc = pclose(pipe);
  // This is the wait status from pclose, not the bare exit code, and for a pipeline it reflects
  // the last program only. A failure earlier in the pipe shows up as missing output.
  if (status) *status = rc;
  return out;
}

namespace {

// Next header token of a PNM file (comments skipped).
bool Token(const std::vector<uint8_t>& b, size_t& at, long* value) {
  while (at < b.size()) {
    if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n') at++;
    } else if (b[at] == ' ' || b[at] == '\n' || b[at] == '\r' || b[at] == '\t') {
      at++;
    } else {
      break;
    }
  }
  // A sign, a letter or the end of the data is a failure, so values are never negative. On success
  // the position is left just after the last digit.
  if (at >= b.size() || b[at] < '0' || b[at] > '9') return false;
  *value = 0;
  while (at < b.size() && b[at] >= '0' && b[at] <= '9') *value = *value * 10 + (b[at++] - '0');
  return true;
}

}  // namespace

bool ParsePnm(const std::vector<uint8_t>& bytes, Pnm* out, int index) {
  size_t at = 0;
  // The loop has no end of its own: it returns when the wanted picture is reached or when no
  // complete one follows. The output is written only on success.
  for (int image = 0;; image++) {
    if (at + 2 > bytes.size() || bytes[at] != 'P' || (bytes[at + 1] != '5' && bytes[at + 1] != '6')) return false;
    const int channels = bytes[at + 1] == '6' ? 3 : 1;
    at += 2;
    long w, h, maxval;
    if (!Token(bytes, at, &w) || !Token(bytes, at, &h) || !Token(bytes, at, &maxval) || maxval <= 0) return false;
    // Exactly one byte, because the samples start right after it and may themselves have the value
    // of a space or newline.
    at++;  // one white-space byte
    const size_t bytes_per = maxval > 255 ? 2 : 1;
    const size_t size = size_t(w) * h * channels * bytes_per;
    if (at + size > bytes.size()) return false;
    if (image == index) {
      out->width = int(w);
      out->height = int(h);
      out->channels = channels;
      out->samples.resize(size_t(w) * h * channels);
      for (size_t i = 0; i < out->samples.size(); i++) {
        // Two-byte samples are big-endian, so 0x12 0x34 becomes 0x1234 and is kept as 0x12. A
        // smaller maximum is stretched to 255: value 2 of 3 gives 2 * 255 / 3 = 170.
        long v = bytes_per == 2 ? (bytes[at + 2 * i] << 8 | bytes[at + 2 * i + 1]) : bytes[at + i];
        // 16-bit samples keep their high byte (as a decoder's reduction to 8 bits does).
        out->samples[i] = uint8_t(maxval == 65535 ? v >> 8 : v * 255 / maxval);
      }
      return true;
    }
    at += size;
    while (at < bytes.size() && bytes[at] != 'P') at++;
  }
}

int OpenPicture(const std::string& path, int reqWidth, int reqHeight, int attr, uint32_t background, int* format) {
  // The decoder is given a bare pointer to the name. A deque does not move its elements on
  // push_back, so earlier pointers stay valid, and nothing is removed from it.
  static std::deque<std::string> names;
  names.push_back(path);
  ImageDecOpenParam param{};
  param.fileName = names.back().c_str();
  param.reqWidth = reqWidth;
  param.reqHeight = reqHeight;
  param.dispAttr = attr;
  param.background = background;
  const int id = Corv_ImageDec_Init(&param);
  if (format) *format = param.format;
  return id;
}

void WriteMeminfo(uint64_t free_kb) {
  // The other free-memory counts are 0, so a reader that adds them up still gets free_kb.
  const std::string text = "MemTotal:        262144 kB\nMemFree:         " + std::to_string(free_kb) +
                           " kB\nMemAvailable:    0 kB\nBuffers:         0 kB\nCached:          0 kB\n";
  const std::string path = tvtest::Root() + "/meminfo";
  tvtest::WriteFile(path, text);
  set_meminfo_file(path.c_str());
}

void UseHostMeminfo() { set_meminfo_file(nullptr); }

// ------------------------------------------------------------------ recorder

namespace {
std::mutex g_recorder_mutex;
DrawRecorder* g_recorder = nullptr;
}  // namespace

DrawRecorder::DrawRecorder() {
  std::lock_guard<std::mutex> lock(g_recorder_mutex);
  g_recorder = this;
}

DrawRecorder::~DrawRecorder() {
  std::lock_guard<std::mutex> lock(g_recorder_mutex);
  // A newer recorder may have taken over, and it must stay registered. An older one does not
  // become current again when the newer one goes.
  if (g_recorder == this) g_recorder = nullptr;
}

int DrawRecorder::Draw(uint32_t* row, int first, uint16_t x, uint16_t y, uint16_t count, uint16_t width, int attr) {
  DrawRecorder* r;
  {
    // The lock covers just the pointer, so on_draw runs without it and may call back into the
    // decoder.
    std::lock_guard<std::mutex> lock(g_recorder_mutex);
    r = g_recorder;
  }
  if (!r) return 0;
  // Words in the row: 13 pixels take 7 in format 2 (two a word, rounded up), 39 in format 4 and 13
  // otherwise.
  const size_t words = attr == 2 ? (size_t(width) + 1) / 2 : (attr == 4 ? 3 * size_t(width) : size_t(width));
  DrawCall call{first, x, y, count, width, attr, std::vector<uint32_t>(row, row + words)};
  r->calls_.push_back(call);
  if (r->on_draw) r->on_draw(r->calls_.back());
  return 0;
}

std::vector<std::vector<uint32_t>> DrawRecorder::Rows() const {
  size_t from = 0;
  for (size_t i = 0; i < calls_.size(); i++) {
    if (calls_[i].first) from = i;
  }
  std::vector<std::vector<uint32_t>> rows;
  int previous = 0;
  for (size_t i = from; i < calls_.size(); i++) {
    const DrawCall& c = calls_[i];
    if (c.count < previous) break;  // the next picture began
    // A call whose count rises from 3 to 5 stands for two equal rows, so its words are added
    // twice.
    for (int k = previous; k < c.count; k++) rows.push_back(c.words);
    previous = c.count;
  }
  return rows;
}

int DrawRecorder::Pictures() const {
  int n = 0;
  for (const DrawCall& c : calls_) n += c.first ? 1 : 0;
  return n;
}

}  // namespace rt
