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
// {bg rrggbb/alpha}, {bitmap}); a DRCS character is {DRCS} followed by U+3013 (〓) in the text.
// --json prints one JSON object a line instead: packet, time (seconds or null), data_group_id,
// management, controls, text. Presentations of management data are printed only when they drew
// text, unless --all. --png DIR writes each presentation's screen, composed by the simulated board,
// as DIR/<packet>.png; without it the simulated graphics engine takes every operation the renderer
// starts but writes no pixels (nothing would look at them). --drcs prints, after a presentation's
// line, each DRCS pattern it stored: "  DRCS-<set> <code> <width>x<height>" and one row of art a
// line, a dot as ' ', '░', '▓' or '█' for levels 0-3 (a one-bit pattern uses ' ' and '█'). The
// decoder's and renderer's own diagnostics go to standard error with --verbose and are dropped
// otherwise.
//
// The input is read in blocks and played as it comes, so a capture of any length, or a pipe (a
// named one whose name ends in .ts for a transport stream), takes bounded memory; lines are written
// as their presentations are drawn.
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
#include <string>
#include <vector>

#include "caption_player.h"
#include "platform/env.h"
#include "platform/files.h"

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

  // The input is read in blocks and each caption PES packet played as it is complete; the
  // presentations are printed as they come.
  plat::BlockReader in;
  if (!in.Open(file)) {
    std::fprintf(stderr, "captiondump: cannot read %s\n", file.c_str());
    return 1;
  }
  captiondump::TsDamage damage;
  const bool ts = EndsWith(file, ".ts") || EndsWith(file, ".m2ts");
  captiondump::PesReader reader(ts ? captiondump::PesReader::Kind::kTs : captiondump::PesReader::Kind::kEs, pid,
                                &damage);
  std::vector<captiondump::CaptionPes> packets;
  size_t played = 0;

  // At the first packet: the picture folder, the board, the output and the player. What fails
  // there is told after the input's own lines, as the stream was read to its end.
  std::string setup_failure;
  FILE* out = nullptr;
  int saved_error = -1;
  std::string temporary;
  captiondump::Player player;
  bool started = false;
  auto set_up = [&]() -> int {
    if (!options.png_dir.empty()) {
      struct stat st;
      if (mkdir(options.png_dir.c_str(), 0755) != 0 &&
          (errno != EEXIST || stat(options.png_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        setup_failure = "captiondump: cannot make the picture folder " + options.png_dir + ": " +
                        std::strerror(errno == EEXIST ? ENOTDIR : errno);
        return 0;
      }
    }
    // The board's files and queues: a folder and keys of this run unless the caller chose them.
    if (!plat::TakeOwnBoard("captiondump")) return 1;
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
    out = fdopen(dup(1), "w");
    saved_error = dup(2);
    if (!out || saved_error < 0 || !std::freopen("/dev/null", "w", stdout) ||
        (!verbose && !std::freopen("/dev/null", "w", stderr)) || (verbose && dup2(2, 1) < 0)) {
      std::fprintf(stderr, "captiondump: cannot set up the output\n");
      return 1;
    }
    started = player.Start(options);
    return -1;
  };
  auto play = [&]() -> int {
    for (const captiondump::CaptionPes& pes : packets) {
      const size_t index = played++;
      if (index == 0) {
        const int failed = set_up();
        if (failed >= 0 && setup_failure.empty()) return failed;
      }
      if (!started || !setup_failure.empty()) continue;
      std::vector<captiondump::Presentation> shown;
      player.Feed(index, pes, &shown);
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
    packets.clear();
    return -1;
  };

  constexpr size_t kBlock = size_t(1) << 20;
  int failed = -1;
  while (failed < 0 && !reader.Done()) {
    const size_t n = in.Read(reader.Space(kBlock), kBlock);
    reader.Take(n, &packets);
    failed = play();
    if (n < kBlock) break;
  }
  std::string error;
  bool whole = reader.End(&packets, &error);
  if (failed < 0) failed = play();
  if (failed >= 0) return failed;
  const bool read_failed = in.Failed();
  in.Close();
  if (started) player.Stop();
  if (out) std::fclose(out);
  // Our own lines on standard error as it was.
  std::fflush(stderr);
  if (saved_error >= 0) {
    dup2(saved_error, 2);
    close(saved_error);
  }
  if (read_failed) {
    std::fprintf(stderr, "captiondump: reading %s failed\n", file.c_str());
    whole = false;
  }
  if (!whole && !error.empty()) std::fprintf(stderr, "captiondump: %s: %s\n", file.c_str(), error.c_str());
  else if (played == 0) std::fprintf(stderr, "captiondump: %s: no caption packet in it\n", file.c_str());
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
  int status = whole ? 0 : 1;
  if (played == 0) return 1;
  if (!setup_failure.empty()) {
    std::fprintf(stderr, "%s\n", setup_failure.c_str());
    return 1;
  }
  if (!started) {
    std::fprintf(stderr, "captiondump: %s\n", player.error().c_str());
    status = 1;
  }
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
