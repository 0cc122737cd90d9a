// pelomotion: the UI engine's motion on the simulated board, written as PNG pictures.
//
//   pelomotion [--frames N] [--every STEPS] [PREFIX]
//
// Builds a scene on OSD plane 8 with a red bar that a looping timeline moves across the screen and
// a news line that scrolls at the bottom, runs the engine step (timelines, scrolling texts, the
// scene's update) and writes the composed screen every STEPS steps as PREFIX-00.png, PREFIX-01.png,
// ... (default: 6 pictures 10 steps apart, prefix "pelomotion").
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blitter/blitter.h"
#include "kshim/control.h"
#include "pelo/creators.h"
#include "pelo/layer.h"
#include "pelo/resource.h"
#include "pelo/scene.h"
#include "pelo/text.h"
#include "pelo/timeline.h"
#include "simgfx/gfx.h"

namespace {

using namespace peloxx;

constexpr short kWidth = 960, kHeight = 540;
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Returns 2, so that a bad command line can be told apart from a run that failed, which ends with
// 1.
int Usage() {
  std::fprintf(stderr, "usage: pelomotion [--frames N] [--every STEPS] [PREFIX]\n");
  return 2;
}

// Streams the whole source buffer into the target. A source that cannot be opened leaves `in`
// failed, and an empty one also counts as failure, because inserting a buffer that yields no
// characters sets the fail bit on `out`. The target is created in either case.
bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

// The scene, its moving bar and its news line; the engine draws them on plane 8.
int Run(const std::string& root, const std::string& prefix, int frames, int every) {
  {
    // The inner block closes the stream, so the index is flushed to disk before peloOpenResource
    // reads it. The font name in it must match the name the font is copied to below.
    std::ofstream index(root + "/resource.rs");
    index << "1\nfnt:sans.ttf\n";
  }
  // Done before peloInitialize, so this early return has no engine state to undo.
  if (!CopyFile(kFont, root + "/sans.ttf")) {
    std::fprintf(stderr, "pelomotion: no font %s\n", kFont);
    return 1;
  }
  peloInitialize();
  peloSetAnimationMode(AnimationModeStep);
  // Stays 1 until the scene is fully set up, so a missing resource or scene ends in failure.
  int status = 1;
  IResource* resource = peloOpenResource((root + "/resource.rs").c_str());
  IScene* scene = peloCreateScene(0, kWidth, kHeight, ColorMode32, SceneOption(2));
  std::vector<ITimeline*> timelines;
  if (resource && scene) {
    resource->Hold();
    scene->Hold();
    scene->SetBackgroundColor(0x102038, 255);
    ILayer* layer = peloCreateLayer(nullptr);
    scene->AddLayer(layer);
    IInterpolation* linear = peloCreateLinearInterpolation();
    // Three bars, each moved across the screen and back by a looping timeline.
    for (int i = 0; i < 3; i++) {
      IWidget* bar = peloCreateRectangle(nullptr);
      // Rows start at 80, 170 and 260; with a height of 50 the last ends at 310, well above the
      // news line at 440.
      bar->SetAttribute(AttrY, 80 + i * 90);
      bar->SetAttribute(AttrWidth, 120);
      bar->SetAttribute(AttrHeight, 50);
      bar->SetAttribute(AttrColor, i == 0 ? 0xE03030 : i == 1 ? 0x30C060 : 0x3070E0);
      layer->AddWidget(bar);
      ITransform* move = peloCreateTransform(bar, AttrX, 3);
      // Spans are 40, 60 and 80, so the bars move at different speeds and their loops last 80, 120
      // and 160.
      const int span = 40 + i * 20;
      move->SetKeyTime(0, 0);
      move->SetKeyValue(0, 40);
      move->SetKeyTime(1, span);
      // The left edge stops at 960 - 160 = 800. With the bar's width of 120 the right edge reaches
      // 920, which leaves the same 40 pixel margin as at the start.
      move->SetKeyValue(1, kWidth - 160);
      move->SetKeyTime(2, 2 * span);
      // The last key repeats the first value, so the bar does not jump when the loop starts over.
      move->SetKeyValue(2, 40);
      for (unsigned short k = 0; k < 3; k++) move->SetInterpolation(k, linear, linear);
      ITimeline* timeline = peloCreateTimeline(0);
      timeline->Hold();
      timeline->AddTransform(move);
      timeline->LoopToTime(2 * span);
      timelines.push_back(timeline);
    }
    IText* news = peloCreateText(resource);
    news->SetAttribute(AttrFont, 1);
    news->SetAttribute(AttrFontSize, 28);
    news->SetAttribute(AttrLinePitch, 32);
    news->SetAttribute(AttrX, 40);
    news->SetAttribute(AttrY, 440);
    news->SetAttribute(AttrWidth, kWidth - 80);
    news->SetAttribute(AttrHeight, 40);
    news->SetAttribute(AttrColor, 0xFFFFFF);
    const std::u16string line =
        u"Evening news on the simulated board: the UI engine moves three bars with looping timelines "
        u"while this line scrolls by, four pixels a step.";
    // The length is given in bytes, two for each char16_t.
    news->SetText(line.data(), static_cast<unsigned int>(line.size() * 2), TextEncoding(1), nullptr);
    news->SetScrollInterval(80, 0);
    news->SetScrollSpeed(4, 0);
    news->SetScrollEnable(true);
    layer->AddWidget(news);
    scene->Show(0, 0, kWidth, kHeight);

    simgfx::Scene shot;
    shot.width = kWidth;
    shot.height = kHeight;
    shot.video_rgb = 0x000000;
    status = 0;
    // With the defaults this runs 60 steps and takes pictures at steps 0, 10, ... 50. The updates
    // come before the test, so even picture 00 shows the scene after one step. A failed write ends
    // the loop.
    for (int step = 0; step < frames * every && status == 0; step++) {
      peloUpdateTimeline();
      peloUpdateScrollingText();
      scene->Update(false, false);
      if (step % every != 0) continue;
      char name[32];
      std::snprintf(name, sizeof name, "-%02d.png", step / every);
      const std::string path = prefix + name;
      if (simgfx::WritePng(path, simgfx::Compose(shot))) {
        std::fprintf(stderr, "pelomotion: wrote %s (step %d)\n", path.c_str(), step);
      } else {
        std::fprintf(stderr, "pelomotion: cannot write %s\n", path.c_str());
        status = 1;
      }
    }
    scene->Hide();
  } else {
    std::fprintf(stderr, "pelomotion: the scene could not be made\n");
  }
  for (ITimeline* t : timelines) {
    t->JumpToTime(0);
    t->Release();
  }
  if (scene) scene->Release();
  if (resource) resource->Release();
  peloUninitialize();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix = "pelomotion";
  int frames = 6, every = 10;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // A flag given last, without its value, fails the `i + 1` test and falls through to the '-'
    // case, which prints the usage.
    if (a == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    else if (a == "--every" && i + 1 < argc) every = std::atoi(argv[++i]);
    else if (!a.empty() && a[0] == '-') return Usage();
    else prefix = a;
  }
  // atoi gives 0 for text that is not a number, so that is rejected here too. The upper limits
  // keep picture numbers at two digits (00 to 99) and frames * every at 100000 or less.
  if (frames < 1 || frames > 100 || every < 1 || every > 1000) return Usage();

  std::string temporary;
  // A TV_ROOT set by the caller is used as it is and never deleted; `temporary` is filled only
  // when the directory was made here.
  if (!std::getenv("TV_ROOT")) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char dir[] = "/tmp/pelomotion-XXXXXX";
    if (!mkdtemp(dir)) {
      std::perror("pelomotion: mkdtemp");
      return 1;
    }
    temporary = dir;
    setenv("TV_ROOT", dir, 1);
  }
  // The final 0 keeps a value that the caller has already set.
  setenv("TV_NO_RT", "1", 0);
  int status = 1;
  if (!simgfx::AttachGraphics() || kshim::Insmod(kshim_module_blitter()) != 0) {
    std::fprintf(stderr, "pelomotion: the simulated graphics could not be started\n");
  } else {
    char files[] = "/tmp/pelomotion-ui-XXXXXX";
    if (mkdtemp(files)) {
      status = Run(files, prefix, frames, every);
      std::error_code ignored;
      std::filesystem::remove_all(files, ignored);
    }
    // Unloaded only after Run has returned, when the engine that draws through the simulated
    // graphics is already shut down.
    if (kshim::ModuleLoaded("blitter")) kshim::Rmmod("blitter");
  }
  if (!temporary.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
  }
  return status;
}
