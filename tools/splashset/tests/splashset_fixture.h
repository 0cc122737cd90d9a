// The boot-logo program on the simulated board: the factory store, the board description and the
// logo files under the test's root (the run folder is that root while a test runs), the chip
// connected, plane 0's frame buffer in the board's memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Utility.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "panelhost/panelhost.h"
#include "platform/paths.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "simgfx/gfx.h"
#include "splashset/splashset.h"
#include "tvtest/board.h"
#include "tvtest/tvtest.h"

namespace splashtest {

constexpr uint32_t kFrameBuffer = 0x01000000;  // plane 0's frame buffer for the tests

class Splash : public hyxtest::Board {
 protected:
  void SetUp() override {
    hyxtest::Board::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(0, chdir(tvtest::Root().c_str()));
    ASSERT_TRUE(plat::MakeDirs(plat::Path("/etc/arib")));
    ASSERT_TRUE(plat::MakeDirs(plat::Path("/opt")));
    ASSERT_TRUE(plat::MakeDirs("Misc"));
    enable_ = sim::ReadPhys(simgfx::kPlaneEnablePhys, 1);
    ASSERT_EQ(1, hyxSetFBAddr(0, kFrameBuffer));
  }
  void TearDown() override {
    VexoClientFinal();
    sim::WritePhys(simgfx::kPlaneEnablePhys, 1, enable_);  // the logo plane off again
    for (const std::string& f : written_) std::remove(f.c_str());
    ASSERT_EQ(0, chdir(old_cwd_.c_str()));
    hyxtest::Board::TearDown();
  }

  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    written_.push_back(path);
  }
  // The factory store: its 4-byte header, then the record; `size` bytes in all.
  void WriteStore(uint8_t hotel_mode, uint8_t hotel_logo, uint8_t logo_index, uint8_t panel, size_t size = 512) {
    std::vector<uint8_t> store(size, 0);
    auto put = [&](size_t at, uint8_t v) {
      if (at < size) store[at] = v;
    };
    put(FACINFO_HOTEL_MODE, hotel_mode);
    put(FACINFO_HOTEL_LOGO, hotel_logo);
    put(FACINFO_LOGO_INDEX, logo_index);
    put(FACINFO_PANEL_ID, panel);
    Write(plat::Path("/etc/arib/FacInfo"), store);
  }
  void WriteConfig(const std::string& text) {
    Write("Misc/system.cfg", std::vector<uint8_t>(text.begin(), text.end()));
  }
  // A logo of `size` bytes whose every byte tells its place.
  std::vector<uint8_t> WriteLogo(const std::string& system_path, size_t size) {
    std::vector<uint8_t> logo(size);
    for (size_t i = 0; i < size; i++) logo[i] = uint8_t(i * 7 + (i >> 11));
    Write(plat::Path(system_path), logo);
    return logo;
  }
  static std::vector<uint8_t> FrameBuffer(size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(sim::PhysToVirt(kFrameBuffer, size));
    return std::vector<uint8_t>(p, p + size);
  }
  static void ClearFrameBuffer(size_t size) {
    std::memset(sim::PhysToVirt(kFrameBuffer, size), 0, size);
  }
  static int Main(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    return splashset_Main(int(argv.size()), argv.data());
  }

 private:
  std::string old_cwd_;
  uint32_t enable_ = 0;
  std::vector<std::string> written_;
};

}  // namespace splashtest
