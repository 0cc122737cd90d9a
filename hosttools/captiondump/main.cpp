// captiondump: plays a caption stream through the real caption decoder and caption renderer on the
// simulated board and prints what each presentation drew, one a line.
//
//   captiondump [--json] [--drcs] [--language CODE] [--pid N] [--png DIR] [--all] [--verbose] FILE
//
// FILE is a transport stream (.ts, .m2ts: the caption PES of --pid, or of the first PID that carries
// captions) or a caption elementary stream (anything else: PES data laid end to end, as ts2es
// writes it). A line:
//
//   #<packet> <time> <data group id> | <controls and text>
//
// <time> is the PTS as h:mm:ss.mmm, "-" in an elementary stream (it has none). Controls stand in
// braces where they change before a character ({SWF n}{SDF w,h}{SDP x,y} screen and window,
// {APS row,column}, {ACPS x,y}, {APR}, {small}, {medium}, {normal}, {fg rrggbb/alpha},
// {bg rrggbb/alpha}, {bitmap}); a DRCS character is {DRCS} followed by U+3013 (〓) in the text. --json prints one JSON object a line instead: packet, time (seconds or null),
// data_group_id, management, controls, text. Presentations of management data are printed only
// when they drew text, unless --all. --png DIR writes each presentation's screen, composed by the
// simulated board, as DIR/<packet>.png. --drcs prints, after a presentation's line, each DRCS
// pattern it stored: "  DRCS-<set> <code> <width>x<height>" and one row of art a line, a dot as
// ' ', '░', '▓' or '█' for levels 0-3 (a one-bit pattern uses ' ' and '█'). The decoder's and renderer's own diagnostics go to
// standard error with --verbose and are dropped otherwise.
//
// A transport stream that loses its sync is read on from the next run of sync bytes 188 apart;
// the times, the bytes skipped and a cut last packet are told on standard error.
//
// Exit status: 0 when the whole stream was played, 1 when it could not be read or started, when
// part of it was damaged (what could be read is printed) or a picture could not be written, 2 for
// a bad command line. Every failure prints one line on standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "caption_player.h"
#include "platform/env.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: captiondump [--json] [--drcs] [--language CODE] [--pid N] [--png DIR] [--all] [--verbose] FILE\n");
  return 2;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string Time(int64_t pts) {
  if (pts < 0) return "-";
  const int64_t ms = pts / 90;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRId64 ":%02d:%02d.%03d", ms / 3600000, int(ms / 60000 % 60),
                int(ms / 1000 % 60), int(ms % 1000));
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false, all = false, verbose = false, drcs = false;
  int pid = -1;
  std::string file;
  captiondump::Player::Options options;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--json") json = true;
    else if (a == "--all") all = true;
    else if (a == "--drcs") drcs = true;
    else if (a == "--verbose") verbose = true;
    else if (a == "--language" && i + 1 < argc) options.language = argv[++i];
    else if (a == "--pid" && i + 1 < argc) pid = int(std::strtol(argv[++i], nullptr, 0));
    else if (a == "--png" && i + 1 < argc) options.png_dir = argv[++i];
    else if (!a.empty() && a[0] == '-') return Usage();
    else if (file.empty()) file = a;
    else return Usage();
  }
  if (file.empty() || pid > 0x1FFF) return Usage();

  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "captiondump: cannot read %s\n", file.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<captiondump::CaptionPes> packets;
  std::string error;
  captiondump::TsDamage damage;
  const bool ts = EndsWith(file, ".ts") || EndsWith(file, ".m2ts");
  bool whole = ts ? captiondump::ReadTs(bytes, pid, &packets, &error, &damage)
                  : captiondump::ReadEs(bytes, &packets, &error);
  if (!whole) std::fprintf(stderr, "captiondump: %s: %s\n", file.c_str(), error.c_str());
  else if (packets.empty()) std::fprintf(stderr, "captiondump: %s: no caption packet in it\n", file.c_str());
  if (damage.resyncs > 0) {
    std::fprintf(stderr, "captiondump: %s: sync lost %zu times, %zu bytes skipped\n", file.c_str(), damage.resyncs,
                 damage.skipped_bytes);
    whole = false;
  }
  if (damage.dropped_pes > 0) {
    std::fprintf(stderr, "captiondump: %s: %zu caption PES packets lost bytes to the damage and were dropped\n",
                 file.c_str(), damage.dropped_pes);
    whole = false;
  }
  if (damage.tail_bytes > 0) {
    std::fprintf(stderr, "captiondump: %s: the last packet is cut short (%zu bytes)\n", file.c_str(),
                 damage.tail_bytes);
    whole = false;
  }
  if (packets.empty()) return 1;
  if (!options.png_dir.empty()) {
    struct stat st;
    if (mkdir(options.png_dir.c_str(), 0755) != 0 &&
        (errno != EEXIST || stat(options.png_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      std::fprintf(stderr, "captiondump: cannot make the picture folder %s: %s\n", options.png_dir.c_str(),
                   std::strerror(errno == EEXIST ? ENOTDIR : errno));
      return 1;
    }
  }

  // The board's files and queues: a folder and keys of this run unless the caller chose them.
  if (!plat::TakeOwnBoard("captiondump")) return 1;
  std::string temporary;
  if (!std::getenv("TV_ROOT")) {
    char dir[] = "/tmp/captiondump-XXXXXX";
    if (!mkdtemp(dir)) {
      std::perror("captiondump: mkdtemp");
      return 1;
    }
    temporary = dir;
    setenv("TV_ROOT", dir, 1);
  }
  setenv("TV_NO_RT", "1", 0);

  // Our lines go to the standard output as it was; the libraries' diagnostics to standard error
  // (--verbose) or nowhere.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* out = fdopen(dup(1), "w");
  const int saved_error = dup(2);
  if (!out || saved_error < 0 || !std::freopen("/dev/null", "w", stdout) ||
      (!verbose && !std::freopen("/dev/null", "w", stderr)) || (verbose && dup2(2, 1) < 0)) {
    std::fprintf(stderr, "captiondump: cannot set up the output\n");
    return 1;
  }

  int status = whole ? 0 : 1;
  captiondump::Player player;
  const bool started = player.Start(options);
  if (!started) {
    status = 1;
  } else {
    for (size_t i = 0; i < packets.size(); i++) {
      std::vector<captiondump::Presentation> shown;
      player.Feed(i, packets[i], &shown);
      for (const captiondump::Presentation& p : shown) {
        if (p.management && p.text.empty() && !all && !(drcs && !p.drcs.empty())) continue;
        if (json) {
          std::fprintf(out, "{\"packet\":%zu,\"time\":", p.packet);
          if (p.pts >= 0) std::fprintf(out, "%.3f", double(p.pts) / 90000.0);
          else std::fprintf(out, "null");
          std::fprintf(out, ",\"data_group_id\":%u,\"management\":%s,\"controls\":\"%s\",\"text\":\"%s\"}\n",
                       p.data_group_id, p.management ? "true" : "false",
                       captiondump::JsonEscape(p.annotated).c_str(), captiondump::JsonEscape(p.text).c_str());
        } else {
          std::fprintf(out, "#%zu %s 0x%02X | %s\n", p.packet, Time(p.pts).c_str(), p.data_group_id,
                       p.annotated.c_str());
        }
        if (!drcs) continue;
        static const char* const kShade[4] = {" ", "\u2591", "\u2593", "\u2588"};
        for (const captiondump::DrcsPattern& d : p.drcs) {
          std::fprintf(out, "  DRCS-%d 0x%02X %dx%d\n", d.set, d.code, d.width, d.height);
          for (int row = 0; row < d.height; row++) {
            std::string art;
            for (int col = 0; col < d.width; col++) {
              const int v = d.dots[size_t(row * d.width + col)] - '0';
              art += kShade[d.depth == 1 ? v * 3 : v];
            }
            std::fprintf(out, "  %s\n", art.c_str());
          }
        }
      }
    }
    player.Stop();
  }
  std::fclose(out);
  // Our own lines on standard error as it was.
  std::fflush(stderr);
  dup2(saved_error, 2);
  close(saved_error);
  if (!started) std::fprintf(stderr, "captiondump: %s\n", player.error().c_str());
  if (player.refused() > 0)
    std::fprintf(stderr, "captiondump: %zu packets refused by the caption decoder\n", player.refused());
  if (player.bitmaps_refused() > 0)
    std::fprintf(stderr, "captiondump: %zu bitmaps could not be drawn\n", player.bitmaps_refused());
  if (player.pictures_failed() > 0) {
    std::fprintf(stderr, "captiondump: %zu pictures could not be written into %s\n", player.pictures_failed(),
                 options.png_dir.c_str());
    status = 1;
  }
  if (!temporary.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
  }
  return status;
}
