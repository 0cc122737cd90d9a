// stillmake's description reader and frame writer.
#include "stillmake.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace stillmake {
namespace {

constexpr size_t kMaxLine = 1024;
constexpr size_t kMaxFrames = 16;  // held until the description has been read whole

// The limits apply before rounding, so the cast cannot wrap: 255.5 gives 255, -3 gives 0, and
// 84.97 rounds to 85.
int Clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(std::lround(v)); }

// Takes plain digits only, so a sign is refused and no value is negative. Six digits at most
// (999999) keep atoi, and later the sum of two values, within an int.
bool ParseInt(const std::string& text, int* out) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::atoi(text.c_str());
  return true;
}

bool ParseColour(const std::string& text, Ycc* out) {
  if (text.size() != 7 || text[0] != '#') return false;
  unsigned v[3];
  for (int i = 0; i < 3; i++) {
    unsigned n = 0;
    for (int k = 0; k < 2; k++) {
      // Channel i has its two digits at 1 + 2i and 2 + 2i; "1A" goes 1, then 16 + 10 = 26.
      const char c = text[size_t(1 + 2 * i + k)];
      n <<= 4;
      if (c >= '0' && c <= '9') n |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') n |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') n |= unsigned(c - 'A' + 10);
      else return false;
    }
    v[i] = n;
  }
  *out = FromRgb(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
  return true;
}

// The part before .yuv has at least one character and can hold no slash or dot, so the file joined
// to the output folder's path stays directly inside that folder.
bool GoodName(const std::string& name) {
  if (name.size() < 5 || name.size() > 64 || name.compare(name.size() - 4, 4, ".yuv") != 0) return false;
  for (char c : name.substr(0, name.size() - 4))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

// Writes the frame beside its final name and renames it there: a reader (or a second copy of the
// tool) sees the old file or the new one, never a part.
bool WriteFrame(const std::string& path, const Frame& frame, std::string* why) {
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *why = temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(frame.Bytes().data(), 1, frame.Bytes().size(), f) == frame.Bytes().size();
  // Buffered bytes may reach the disk only at the close, so its result counts as much as fwrite's.
  // The file is closed even after a short write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    *why = path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Pure red (255, 0, 0) gives y 76 and cb 85; its cr comes to 255.5, which Clamp holds at 255.
// Greys get 128 for both cb and cr.
Ycc FromRgb(uint8_t r, uint8_t g, uint8_t b) {
  return Ycc{uint8_t(Clamp(0.299 * r + 0.587 * g + 0.114 * b)),
             uint8_t(Clamp(-0.168736 * r - 0.331264 * g + 0.5 * b + 128)),
             uint8_t(Clamp(0.5 * r - 0.418688 * g - 0.081312 * b + 128))};
}

Frame::Frame() : bytes_(kFrameBytes, 0) {}

// Each step writes four bytes, two pixels sharing one cb and cr. An odd x would put luma where
// chroma belongs, and an odd width would colour one pixel too many. Pixel (2, 1) starts at byte
// (680 + 2) * 2 = 1364. A zero width or height draws nothing.
void Frame::Rect(int x, int y, int width, int height, Ycc c) {
  for (int row = y; row < y + height; row++) {
    uint8_t* p = bytes_.data() + (size_t(row) * kWidth + size_t(x)) * 2;
    for (int col = 0; col < width; col += 2, p += 4) {
      p[0] = c.y;
      p[1] = c.cb;
      p[2] = c.y;
      p[3] = c.cr;
    }
  }
}

// Reads line by line, with in_frame telling which commands are allowed, and starts writing only
// after the whole description has passed, so a refused description creates no file. If a write
// fails, frames written before it stay in the folder.
int Build(std::FILE* in, const std::string& source, const std::string& out_dir, std::string* error) {
  int line_number = 0;
  // Captures line_number by reference, so a message names the line being read, or the last one
  // read once the loop has ended.
  auto fail = [&](const std::string& what) {
    *error = "stillmake: " + source + ": line " + std::to_string(line_number) + ": " + what;
    return -1;
  };
  const bool draw = !out_dir.empty();
  std::set<std::string> names;
  std::vector<std::string> frame_names;
  std::vector<Frame> frames;  // drawn, written once the whole description is read
  bool in_frame = false;
  char buffer[kMaxLine + 2];
  while (std::fgets(buffer, sizeof buffer, in)) {
    line_number++;
    const size_t length = std::strlen(buffer);
    if (length > kMaxLine || (length == kMaxLine + 1 && buffer[length - 1] != '\n'))
      return fail("line longer than " + std::to_string(kMaxLine) + " characters");
    std::string text(buffer, length);
    // '#' starts a comment unless it starts a colour word (#RRGGBB).
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;) {
      // "#FF00" has too few digits for a colour and starts a comment, so "fill #FF00" is left with
      // one word and is refused below.
      if (word[0] == '#' && !(word.size() == 7 && std::strspn(word.c_str() + 1, "0123456789abcdefABCDEF") == 6)) break;
      w.push_back(word);
    }
    if (w.empty()) continue;
    const std::string& command = w[0];
    if (command == "frame") {
      if (in_frame) return fail("frame inside a frame (missing end)");
      if (w.size() != 2 || !GoodName(w[1])) return fail("frame takes one file name: letters, digits, _ or -, then .yuv");
      if (!names.insert(w[1]).second) return fail("frame " + w[1] + " twice");
      if (frame_names.size() == kMaxFrames) return fail("more than " + std::to_string(kMaxFrames) + " frames");
      frame_names.push_back(w[1]);
      // Grows in step with frame_names, so index i means the same frame in both when writing. When
      // only checking, it stays empty and the writing loop does nothing.
      if (draw) frames.emplace_back();
      in_frame = true;
    } else if (command == "end") {
      if (!in_frame || w.size() != 1) return fail("end without a frame");
      in_frame = false;
    } else if (command == "fill") {
      Ycc c;
      // This test also guarantees that frames.back() exists when drawing.
      if (!in_frame) return fail("fill outside a frame");
      if (w.size() != 2 || !ParseColour(w[1], &c)) return fail("fill takes one colour #RRGGBB");
      if (draw) frames.back().Fill(c);
    } else if (command == "rect") {
      Ycc c;
      int x, y, width, height;
      if (!in_frame) return fail("rect outside a frame");
      if (w.size() != 6 || !ParseInt(w[1], &x) || !ParseInt(w[2], &y) || !ParseInt(w[3], &width) ||
          !ParseInt(w[4], &height) || !ParseColour(w[5], &c))
        return fail("rect takes X Y WIDTH HEIGHT #RRGGBB");
      if (x % 2 || width % 2) return fail("rect: X and WIDTH must be even (two pixels share their colour)");
      // Frame::Rect does no bounds check and relies on this one. X 678 with WIDTH 2 just fits; X
      // 680 with WIDTH 2 does not.
      if (x + width > kWidth || y + height > kHeight) return fail("rect leaves the 680 x 384 frame");
      if (draw) frames.back().Rect(x, y, width, height, c);
    } else {
      return fail("unknown command " + command);
    }
  }
  // fgets returns null for a read error as well as at the end; without this test a description cut
  // short could pass as complete.
  if (std::ferror(in)) return fail(std::string("read error: ") + std::strerror(errno));
  if (in_frame) return fail("end of description inside frame " + frame_names.back());
  for (size_t i = 0; i < frames.size(); i++) {
    std::string why;
    if (!WriteFrame(out_dir + "/" + frame_names[i], frames[i], &why)) {
      *error = "stillmake: " + why;
      return -1;
    }
  }
  return int(frame_names.size());
}

}  // namespace stillmake
