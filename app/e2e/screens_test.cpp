// The set's screens through scripts/run: the first start tunes the first service of the generated
// network and shows its banner; MENU, LIST and GUIDE open the picture and sound menu, the channel
// list and the programme guide, the same key again closes them, and INFO shows the banner again.
// `shot NAME` writes each screen to <root>/log/NAME.png with osdshot, and each matches its golden
// picture in app/e2e/golden/ within tvtest::kNear.
//
// Time: the set's clock comes from the generated network's TOT (its streams start at 2026-12-14
// 09:00:00 Japan time and loop every 61 s), so the banner's programme (and the guide's page) are
// the same on every run; only a running clock moves. Its rectangle on each screen (the Screen
// records below) is painted black in the picture before it is compared, and so in the golden
// picture too.
//
// The golden pictures are made by this test itself:
//   TV_UPDATE_GOLDEN=1 build/check/app/e2e/tvshell_e2e_tests
//       --gtest_filter=RunScreensE2E.TheBannerMenuListAndGuideMatchTheirGoldenPictures
// then looked at and checked in.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "run_script.h"
#include "simgfx/gfx.h"
#include "tvtest/graphics_board.h"
#include "tvtest/tvtest.h"

namespace {

using e2e::PidsIn;
using e2e::ReadText;
using e2e::RunScript;

// A rectangle of osdshot's 1920x1080 picture.
struct Rect {
  int x, y, width, height;
};

struct Screen {
  const char* name;          // the golden picture app/e2e/golden/<name>.png
  std::vector<Rect> moving;  // what changes with the running time: masked
};

// The running clocks. The description lays its screens out on 960x540; the board shows that OSD as
// 1366x770 at (152, 24) of the 1920x1080 screen, so a description rectangle (x, y, w, h) lies at
// about (152 + x * 1366 / 960, 24 + y * 770 / 540) here. The banner's clock (description 740,420
// 160x28) and the guide's current time (620,60 300x28) are masked a few pixels wider.
const Screen kBanner = {"banner", {{1200, 618, 240, 50}}};
const Screen kMenu = {"menu", {}};
const Screen kGuide = {"guide", {{1030, 104, 440, 48}}};
const Screen kList = {"list", {}};
// The banner again on INFO, once the programme on air has come with the broadcast's tables.
const Screen kInfo = {"info", {{1200, 618, 240, 50}}};

std::string GoldenPath(const Screen& screen) {
  return std::string(TV_SOURCE_DIR "/app/e2e/golden/") + screen.name + ".png";
}

bool Same(const simgfx::Image& a, const simgfx::Image& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// Takes pictures of the running set with scripts/run's shot command.
class Camera {
 public:
  Camera(RunScript& run, const std::string& root) : run_(run), root_(root) {}

  // One picture, named <prefix>-<n> in the run's log folder, its moving parts painted black. False
  // when the script did not write it.
  bool Shoot(const std::string& prefix, const std::vector<Rect>& moving, simgfx::Image* out) {
    const std::string name = prefix + "-" + std::to_string(count_++);
    run_.Send("shot " + name);
    const std::string path = root_ + "/log/" + name + ".png";
    if (!run_.WaitForLine("run: shot " + name + ": " + path, 60)) return false;
    if (!simgfx::ReadPng(path, out)) return false;
    for (const Rect& r : moving)
      for (int y = r.y; y < r.y + r.height && y < out->height; y++)
        for (int x = r.x; x < r.x + r.width && x < out->width; x++) {
          uint8_t* p = &out->rgb[(static_cast<size_t>(y) * out->width + x) * 3];
          p[0] = p[1] = p[2] = 0;
        }
    return true;
  }

  // Shoots until the screen has changed from `before` and two pictures in a row are the same (the
  // set has drawn it whole); false when that does not come within the time-out.
  bool Settled(const std::string& prefix, const std::vector<Rect>& moving, const simgfx::Image& before,
               simgfx::Image* out) {
    const time_t end = time(nullptr) + 120;
    simgfx::Image last;
    bool have_last = false;
    while (time(nullptr) < end) {
      simgfx::Image now;
      if (!Shoot(prefix, moving, &now)) return false;
      if (have_last && Same(now, last) && !Same(now, before)) {
        *out = now;
        return true;
      }
      last = now;
      have_last = true;
    }
    return false;
  }

  // The screen once settled: when it is not yet the golden picture (a screen that fills in as the
  // broadcast's tables arrive), shots go on until it is or the time-out ends; the last one is
  // returned for the verdict. Writing golden pictures takes the settled screen.
  bool Shows(const Screen& screen, const simgfx::Image& before, simgfx::Image* out) {
    if (!Settled(screen.name, screen.moving, before, out)) return false;
    if (std::getenv("TV_UPDATE_GOLDEN")) return true;
    const time_t end = time(nullptr) + 120;
    while (!tvtest::MatchesGolden(*out, GoldenPath(screen), tvtest::kNear) && time(nullptr) < end) {
      if (!Shoot(screen.name, screen.moving, out)) return false;
    }
    return true;
  }

 private:
  RunScript& run_;
  std::string root_;
  int count_ = 0;
};

TEST(RunScreensE2E, TheBannerMenuListAndGuideMatchTheirGoldenPictures) {
  const std::string root = tvtest::Root() + "/screens";
  const std::string tvshell_log = root + "/log/tvshell.log";
  RunScript run;
  ASSERT_TRUE(run.Start(root));
  ASSERT_TRUE(run.WaitForLine("run: ready", 120)) << run.output();
  const std::vector<int> pids = PidsIn(run.output());
  ASSERT_EQ(pids.size(), 3u) << run.output();
  ASSERT_TRUE(run.WaitForLine("run: tuned 011 ", 300)) << run.output() << ReadText(tvshell_log);

  // A shot's name is a file name in the log folder, nothing more.
  for (const char* bad : {"../banner", "a/b", "a b", "*", "\xe7\x94\xbb"}) {
    SCOPED_TRACE(bad);
    run.Send(std::string("shot ") + bad);
    ASSERT_TRUE(run.WaitForLine("run: shot: give a name of letters, digits, '-' and '_'", 60)) << run.output();
  }
  run.Send("shot");
  ASSERT_TRUE(run.WaitForLine("run: shot: give a name", 60)) << run.output();
  EXPECT_NE(access((root + "/banner.png").c_str(), F_OK), 0);

  Camera camera(run, root);
  // Before the set draws anything the picture is the video layer alone: black.
  simgfx::Image black;
  black.width = 1920;
  black.height = 1080;
  black.rgb.assign(size_t(1920) * 1080 * 3, 0);

  simgfx::Image banner;
  ASSERT_TRUE(camera.Shows(kBanner, black, &banner)) << ReadText(tvshell_log);
  tvtest::ExpectMatchesGolden(banner, GoldenPath(kBanner), tvtest::kNear);

  simgfx::Image shown = banner;
  for (const auto& step :
       {std::make_pair("MENU", &kMenu), std::make_pair("LIST", &kList), std::make_pair("GUIDE", &kGuide)}) {
    SCOPED_TRACE(step.first);
    run.Send(std::string("key ") + step.first);
    ASSERT_TRUE(run.WaitForLine(std::string("run: key ") + step.first + ": ok", 60)) << run.output();
    simgfx::Image picture;
    ASSERT_TRUE(camera.Shows(*step.second, shown, &picture)) << ReadText(tvshell_log);
    tvtest::ExpectMatchesGolden(picture, GoldenPath(*step.second), tvtest::kNear);
    // The same key closes it. (BACK does too, but BACK is also a key of the data-broadcast browser,
    // which may claim it while its engine starts: that race belongs to the browser.)
    run.Send(std::string("key ") + step.first);
    ASSERT_TRUE(run.WaitForLine(std::string("run: key ") + step.first + ": ok", 60)) << run.output();
    ASSERT_TRUE(camera.Settled(std::string(step.second->name) + "-closed", {}, picture, &shown))
        << ReadText(tvshell_log);
  }

  // INFO shows the banner of the service on air again.
  run.Send("key INFO");
  ASSERT_TRUE(run.WaitForLine("run: key INFO: ok", 60)) << run.output();
  ASSERT_TRUE(camera.Shows(kInfo, shown, &banner)) << ReadText(tvshell_log);
  tvtest::ExpectMatchesGolden(banner, GoldenPath(kInfo), tvtest::kNear);

  run.Send("quit");
  EXPECT_EQ(run.Wait(120), 0) << run.output();
  EXPECT_NE(run.output().find("run: all stopped"), std::string::npos) << run.output();
  for (int pid : pids) {
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "process " << pid << " still runs";
  }
}

}  // namespace
