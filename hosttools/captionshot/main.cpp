// captionshot: draws caption lines with the caption renderer on the simulated board and writes
// the screen (the OSD planes over a video layer) as a PNG file.
//
//   captionshot [--full-hd] [--vertical] [--flash] [--phase 0|1] [--video RRGGBB] out.png [line ...]
//
// Each line (UTF-8) becomes one caption line: Japanese text through the Kanji set, ASCII through
// the alphanumeric set, spaces as the space control. --flash makes the second line flash; --phase
// picks the flash phase shown. Without TV_ROOT the board lives in a temporary folder. Exit status
// 0 when the picture was written, 1 on failure, 2 for a bad command line.
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "aribcc.h"
#include "blitter/blitter.h"
#include "kshim/control.h"
#include "platform/env.h"
#include "simgfx/gfx.h"

namespace {

struct Options {
  bool full_hd = false, vertical = false, flash = false;
  int phase = 0;
  uint32_t video = 0x406080;
  std::string out;
  std::vector<std::string> lines;
};

int Usage() {
  std::fprintf(stderr,
               "usage: captionshot [--full-hd] [--vertical] [--flash] [--phase 0|1] [--video RRGGBB] out.png [line ...]\n");
  return 2;
}

// UTF-8 to EUC-JP; empty when the text cannot be converted.
std::string ToEucJp(const std::string& utf8) {
  iconv_t cd = iconv_open("EUC-JP", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1)) return {};
  out.resize(out.size() - ol);
  return out;
}

// Draws one line: runs of Kanji (GL, normal size) and alphanumeric (GR, middle size: half width)
// bytes, spaces as the space control.
void DrawLine(const std::string& euc) {
  std::vector<uint8_t> run;
  int size = 0;
  auto flush = [&] {
    if (!run.empty()) {
      CC_Arib_text_set_size(1, size);
      CC_Arib_text_draw_text(1, run.data(), int(run.size()));
    }
    run.clear();
  };
  auto kind = [&](int wanted) {
    if (wanted != size) flush();
    size = wanted;
  };
  for (size_t i = 0; i < euc.size();) {
    const uint8_t b = uint8_t(euc[i]);
    if (b == ' ') {
      flush();
      CC_Arib_text_set_size(1, 2);
      CC_Arib_text_special(1, 0);
      i++;
    } else if (b < 0x80) {
      kind(2);
      if (b > 0x20 && b < 0x7F) run.push_back(uint8_t(b | 0x80));
      i++;
    } else if (b == 0x8E) {
      i += 2;  // half-width katakana: not drawn here
    } else if (b == 0x8F) {
      i += 3;  // JIS X 0212: not in the caption sets
    } else if (i + 1 < euc.size()) {
      kind(0);
      run.push_back(uint8_t(b & 0x7F));
      run.push_back(uint8_t(euc[i + 1] & 0x7F));
      i += 2;
    } else {
      i++;
    }
  }
  flush();
  CC_Arib_text_set_size(1, 0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--full-hd") o.full_hd = true;
    else if (a == "--vertical") o.vertical = true;
    else if (a == "--flash") o.flash = true;
    else if (a == "--phase" && i + 1 < argc) o.phase = std::atoi(argv[++i]) ? 1 : 0;
    else if (a == "--video" && i + 1 < argc) o.video = uint32_t(std::strtoul(argv[++i], nullptr, 16));
    else if (!a.empty() && a[0] == '-') return Usage();
    else if (o.out.empty()) o.out = a;
    else o.lines.push_back(a);
  }
  if (o.out.empty()) return Usage();
  if (o.lines.empty()) o.lines = {"字幕の表示テスト", "Captions on the simulated board"};

  // The graphics engine's semaphores and the board's files: this run's own unless the caller chose.
  if (!plat::TakeOwnBoard("captionshot")) return 1;
  std::string temporary;
  if (!std::getenv("TV_ROOT")) {
    char dir[] = "/tmp/captionshot-XXXXXX";
    if (!mkdtemp(dir)) {
      std::perror("captionshot: mkdtemp");
      return 1;
    }
    temporary = dir;
    setenv("TV_ROOT", dir, 1);
  }
  setenv("TV_NO_RT", "1", 0);
  const int width = o.full_hd ? 1920 : 960, height = o.full_hd ? 1080 : 540;
  int status = 1;
  if (!simgfx::AttachGraphics() || kshim::Insmod(kshim_module_blitter()) != 0) {
    std::fprintf(stderr, "captionshot: the simulated graphics could not be started\n");
  } else {
    // The renderer's diagnostics go to standard output; keep them out of the way.
    std::fflush(stdout);
    const int saved = dup(1);
    if (FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
    CC_Arib_text_init(9, 0, 0, width, height);
    CC_Arib_text_swf(1, o.vertical ? 1 : 0);
    const int lines = int(o.lines.size());
    if (o.vertical) {
      CC_Arib_window_set_uposition(1, 960 - 80 - 36 * lines, 40);
      CC_Arib_window_set_usize(1, 36 * lines + 12, 460);
    } else {
      CC_Arib_window_set_uposition(1, 80, 500 - 36 * lines);
      CC_Arib_window_set_usize(1, 800, 36 * lines + 12);
    }
    const uint8_t sets[4] = {1, 2, 3, 4}, invoke[2] = {1, 0};  // Kanji in GL, alphanumerics in GR
    CC_Arib_text_switch_control(1, sets, invoke);
    CC_Arib_text_ssm(1, 30);
    CC_Arib_text_shs(1, 2);
    CC_Arib_text_svs(1, 6);
    for (int i = 0; i < lines; i++) {
      CC_Arib_text_position_control(1, 7, i, 0, 0, 0);
      CC_Arib_text_flc(1, o.flash && i == 1 ? 1 : 0);
      if (i == 1) CC_Arib_text_set_txtcolor(1, 0, 255, 255, 0, 255);
      else CC_Arib_text_set_txtcolor(1, 0, 255, 255, 255, 255);
      DrawLine(ToEucJp(o.lines[size_t(i)]));
    }
    CC_Arib_text_show(1);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    simgfx::Scene scene;
    scene.width = width;
    scene.height = height;
    scene.video_rgb = o.video;
    scene.flash_phase = o.phase;
    if (simgfx::WritePng(o.out, simgfx::Compose(scene))) {
      std::fprintf(stderr, "captionshot: wrote %s (%d x %d)\n", o.out.c_str(), width, height);
      status = 0;
    } else {
      std::fprintf(stderr, "captionshot: cannot write %s\n", o.out.c_str());
    }
    CC_Arib_text_stop();
  }
  if (!temporary.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
  }
  return status;
}
