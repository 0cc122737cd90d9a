/*
 * Gives each test a private run folder, a clean layer and an empty journal, then puts the process
 * back as it was. Setup enters the test root before it removes old settings and resets the layer;
 * teardown resets the layer while the clock and the log capture still exist, and only then goes
 * back to the saved folder. The helpers write a defaults file whose values differ by mode and
 * signal group, so a wrong lookup shows in the number, and pass settings records through the
 * store's own read and write calls.
 */
#include "vdl_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "DefaultsFile.h"
#include "Utility.h"
#include "tvtest/tvtest.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vdltest {

namespace {
// The files the layer keeps, gone (a folder left in a file's place included).
void RemoveFiles() {
  // A file that is already absent fails both calls, which is ignored. The rmdir takes only an
  // empty folder.
  for (const char* f : {"VDL_VideoPM", "VDL_SM", "VDL_VideoMisc", "VDL_AudioMode", "VDL_TunerSetting", "VDL_AudioMisc",
                        "VDL_VideoMinMax", "VDL_WhiteBalanceSetting"}) {
    const std::string path = plat::Path(std::string("/etc/arib/") + f);
    if (std::remove(path.c_str()) != 0) rmdir(path.c_str());
  }
  // This name is relative: SetUp calls here after entering the test root and TearDown before
  // leaving it, so both mean the same folder.
  std::remove(plat::Path("./Misc/vdl_dft.bin").c_str());
}
}  // namespace

void VdlTest::SetUp() {
  // The board's run folder: ./Misc is this test's own.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Stored before the chdir, so TearDown can return even if a later step of SetUp fails; an empty
  // string tells it there is nowhere to return to.
  saved_cwd_ = cwd;
  plat::MakeDirs(tvtest::Root() + "/Misc");
  ASSERT_EQ(chdir(tvtest::Root().c_str()), 0);
  RemoveFiles();
  // Copied before the test can change the levels, which are global to the process; TearDown copies
  // them back.
  std::memcpy(saved_levels_, trace_levels, sizeof saved_levels_);
  running_ = std::make_unique<busctltest::RunningClock>();
  // Borrowed from running_, so it is valid only until TearDown resets that owner.
  clock_ = &running_->clock();
  log_ = std::make_unique<utiltest::MessageCapture>();
  // The layer is reset before the journal is cleared, so calls made by the reset do not show up in
  // the test.
  vdl::ResetAll();
  ClearCalls();
  ResetScripted();
}

void VdlTest::TearDown() {
  vdl::ResetAll();
  ClearCalls();
  ResetScripted();
  RemoveFiles();
  log_.reset();
  running_.reset();
  clock_ = nullptr;
  // A non-fatal failure, so the trace levels below are still restored.
  if (!saved_cwd_.empty() && chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd_;
  std::memcpy(trace_levels, saved_levels_, sizeof saved_levels_);
}

namespace {
utility::DefaultsItem Leaf(const std::string& name, std::vector<uint8_t> data) {
  utility::DefaultsItem i;
  i.name = name;
  i.data = std::move(data);
  return i;
}
utility::DefaultsItem Container(const std::string& name, std::vector<utility::DefaultsItem> items) {
  utility::DefaultsItem i;
  i.name = name;
  i.container = true;
  i.items = std::move(items);
  return i;
}
// Two bytes for each value, high byte first, negatives in two's complement: -19 becomes FF ED and
// 250 becomes 00 FA.
std::vector<uint8_t> Be16(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) {
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  return out;
}
}  // namespace

// The assertions return from this function only, so a caller that depends on the file has to check
// for a fatal failure itself.
void VdlTest::WriteDefaults() {
  std::vector<utility::DefaultsItem> audio;
  // Mode 2, for example, gets the bytes 21, 254 (-2), 22, 1, 2, 3, 252 (-4).
  for (int m = 0; m < 4; m++) {
    // Mode m: bass 10 m + 1, middle -m, treble 20 + m, then 4 more.
    const std::vector<uint8_t> eq = {static_cast<uint8_t>(10 * m + 1), static_cast<uint8_t>(-m),
                                     static_cast<uint8_t>(20 + m), 1, 2, 3, static_cast<uint8_t>(-4)};
    audio.push_back(Container("AudioMode[" + std::to_string(m) + "]", {Leaf("EQ_Data", eq)}));
  }
  audio.push_back(Leaf("VolumeMap", Be16({0, 40, 60, 80, 100})));
  audio.push_back(Container("Prescale", {Leaf("RCA", Be16({20})), Leaf("SIF_MONO", Be16({21})),
                                         Leaf("SIF_STEREO", Be16({22})), Leaf("SIF_SAP", Be16({23})),
                                         Leaf("DTV_I2S", Be16({30})), Leaf("HDMI_I2S", Be16({80}))}));
  // Video: the same ranges for every group but HDMI, whose contrast runs 10-250; picture modes told
  // apart by their contrast (User 60, Standard 50, Mild 30, Vivid 80) and their group by brightness
  // (40 + group); white balance gains 100 + group, offsets -group.
  const char* groups[] = {"AV", "ATV", "DTV", "VGA", "YPBPR", "HDMI"};
  std::vector<utility::DefaultsItem> pm, ranges, balance;
  // DTV is g = 2, so its brightness is 42, its gains are 102 and its offsets -2.
  for (int g = 0; g < 6; g++) {
    const uint8_t b = static_cast<uint8_t>(40 + g);
    pm.push_back(Container(groups[g], {Leaf("User.menu_value", {b, 60, 50, 50, 50}),
                                       Leaf("Standard.menu_value", {b, 50, 50, 50, 50}),
                                       Leaf("Mild.menu_value", {b, 30, 45, 40, 20}),
                                       Leaf("Vivid.menu_value", {b, 80, 55, 70, 80})}));
    // Only index 5, HDMI, gets the narrower contrast range; its five points show whether the layer
    // took the range of the right group.
    ranges.push_back(Container(groups[g], {Leaf("Contrast", g == 5 ? Be16({10, 60, 130, 190, 250}) : Be16({0, 64, 128, 192, 255})),
                                           Leaf("Brightness", Be16({-128, -64, 0, 64, 127})),
                                           Leaf("Hue", Be16({-32, -16, 0, 16, 32})),
                                           Leaf("Color", Be16({0, 64, 128, 192, 255})),
                                           Leaf("Sharpness", Be16({0, 8, 16, 24, 31}))}));
    balance.push_back(Container(groups[g], {Leaf("Gain", Be16({100 + g, 100 + g, 100 + g})), Leaf("Offset", Be16({-g, -g, -g}))}));
  }
  // WARM and COLD sit in the same list as the six groups but carry small signed values that differ
  // by position, so swapped entries are noticed.
  balance.push_back(Container("WARM", {Leaf("Gain", Be16({4, 0, -19})), Leaf("Offset", Be16({1, 0, 1}))}));
  balance.push_back(Container("COLD", {Leaf("Gain", Be16({-4, 0, 8})), Leaf("Offset", Be16({0, 0, 0}))}));
  const utility::DefaultsItem video = Container(
      "Video", {Container("PictureMode", pm), Container("VideoMinMax", {Container("Panel1", ranges)}),
                Container("WhiteBalance", {Container("Panel1", balance)})});
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(utility::EncodeDefaults({Container("Audio", audio), video}, bytes, &error)) << error;
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("./Misc/vdl_dft.bin"), bytes.data(), bytes.size()));
}

// The kind word goes first, high byte first whatever the host's byte order: 0x01020304 is written
// as 01 02 03 04.
void VdlTest::WriteSettings(const char* path, uint32_t magic, const std::vector<uint8_t>& record) {
  std::vector<uint8_t> all = {static_cast<uint8_t>(magic >> 24), static_cast<uint8_t>(magic >> 16),
                              static_cast<uint8_t>(magic >> 8), static_cast<uint8_t>(magic)};
  all.insert(all.end(), record.begin(), record.end());
  ASSERT_EQ(Corv_Util_WriteConfig(path, all.data(), static_cast<unsigned>(all.size())), 0);
}

// Asks for the length with a null buffer, then reads into a buffer of that size and trims it to
// the size the second call reports. A failed read and an empty record both come back as an empty
// vector.
std::vector<uint8_t> VdlTest::ReadSettings(const char* path) {
  unsigned int size = 0;
  if (Corv_Util_ReadConfigLength(path, nullptr, &size) != 0) return {};
  std::vector<uint8_t> out(size);
  if (Corv_Util_ReadConfigLength(path, out.data(), &size) != 0) return {};
  out.resize(size);
  return out;
}

}  // namespace vdltest
