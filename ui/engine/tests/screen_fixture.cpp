/*
 * Starts the simulated board and the engine once through a global gtest environment, then gives
 * each test a folder of its own and a fresh fake world. A test's files go into that folder;
 * OpenOsd adds the OSD description and the index that names them, and creates the root object from
 * that index. The order matters: WriteFile needs the folder chosen in SetUp, and OpenScene and
 * Make dereference osd_, which is null until OpenOsd succeeds.
 */
#include "screen_fixture.h"

#include <sys/stat.h>

#include "pelo/thread.h"

namespace screentest {
namespace {

// Brings the board up and starts the engine once for the whole program.
class Board : public ::testing::Environment {
 public:
  void SetUp() override {
    // A failed ASSERT returns from SetUp, so the engine is not initialized on a board that did not
    // come up.
    ASSERT_TRUE(tvtest::BringUpGraphics(BoardChip()));
    ASSERT_EQ(peloxx::peloInitialize(), 1);
  }
  void TearDown() override {
    peloxx::peloUninitialize();
    tvtest::TakeDownGraphics();
  }
};

::testing::Environment* const g_board = ::testing::AddGlobalTestEnvironment(new Board);

int g_folders = 0;

}  // namespace

const tvtest::Chip& BoardChip() { return tvtest::PELO_TEST_CHIP; }

bool HaveFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

void Set(peloxx::IDynamic* target, std::initializer_list<std::pair<peloxx::AttrIndex, int>> values) {
  for (const auto& v : values) target->SetAttribute(v.first, v.second);
}

void Screen::SetUp() {
  folder_ = tvtest::Root() + "/Res" + std::to_string(g_folders++);
  fakes::ResetWorld();
}

void Screen::TearDown() {
  // OpenOsd may have failed or never been called, which leaves nothing to release.
  if (osd_) osd_->Release();
  osd_ = nullptr;
  for (int plane = 8; plane <= 11; plane++) Corv_Ozmo_HidePlane(plane);
  peloxx::Scene::SetBackBufferGrid(1, 1);
  fakes::ResetWorld();
}

std::string Screen::WriteFile(const std::string& name, const Bytes& bytes) {
  const std::string path = folder_ + "/" + name;
  tvtest::WriteFile(path, bytes.data(), bytes.size());
  return path;
}

std::string Screen::WriteIndex(const std::vector<pelotest::ResourceEntry>& entries, const std::string& lineEnd) {
  return WriteFile("resource.rs", pelotest::BuildResourceIndex(entries, lineEnd));
}

peloxx::OSD* Screen::OpenOsd(short width, short height, unsigned int colourMode, peloxx::SceneOption option,
                             const std::vector<pelotest::ResourceEntry>& more) {
  pelotest::OsdFile description;
  description.layoutWidth = description.canvasWidth = static_cast<uint16_t>(width);
  description.layoutHeight = description.canvasHeight = static_cast<uint16_t>(height);
  description.colourMode = colourMode;
  WriteFile("osd.bin", pelotest::BuildOsdFile(description));
  // The OSD description takes entry 1, so the first element of `more` gets number 2.
  std::vector<pelotest::ResourceEntry> entries = {{"bin", "osd.bin"}};
  entries.insert(entries.end(), more.begin(), more.end());
  const std::string index = WriteIndex(entries);
  peloxx::IOSD* osd = peloxx::peloCreateOSD(index.c_str(), 1, 4, 0, 0, static_cast<unsigned short>(width),
                                            static_cast<unsigned short>(height), option, 8);
  if (!osd) return nullptr;
  // This reference is the fixture's own; TearDown gives it back.
  osd->Hold();
  osd_ = static_cast<peloxx::OSD*>(osd);
  return osd_;
}

peloxx::IScene* Screen::OpenScene(short width, short height) {
  osd_->Open(1, 0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height));
  return osd_->GetScene(1);
}

peloxx::IWidget* Screen::Make(unsigned int classId) { return osd_->GetWidgetFactory()->CreateFromClassID(classId); }

}  // namespace screentest
