// Recording fakes of what the factory store calls outside itself (notifications, the MAC address
// module, the power module, the microcontroller, the display layer, the user store's download
// flag), and a fixture that gives each test a fresh store, its own board description and a log
// capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace factory_test {

// Every call of a fake, in order, as "name argument".
std::vector<std::string>& Calls();
// What the MAC address module answers to its start-up read (0: the file was there).
int& MacInitResult();
void ResetFakes();
// The calls whose text starts with `prefix`.
std::vector<std::string> CallsStartingWith(const std::string& prefix);

// A fresh store in the test's own folder: the run folder is the test root (so "./Misc/system.cfg"
// is the test's board description), the store files are removed, the store is reset, the fakes are
// cleared, and every line of the application's log is kept (all levels on) for the test to read.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh process on a set without store files: files removed, store reset, fakes cleared.
  void FreshSet();
  // Writes the board description with these [Display] values and extra text.
  void Board(int panel, int logo_select = 0, const std::string& extra = "");
  // A board description without a [Display] section.
  void BoardWithout(const std::string& text);
  // The bytes of a store file (system path), empty when missing.
  std::vector<uint8_t> File(const std::string& system_path);
  // Writes a store file as the configuration calls store it (header + record).
  void StoreRecord(const std::string& system_path, const std::vector<uint8_t>& record);
  // The log lines since SetUp, and standard output since SetUp (read once, at the end).
  const std::vector<std::string>& LogLines() const { return log_; }

  std::vector<std::string> log_;
  std::string old_cwd_;
  int old_level_ = 0;
};

}  // namespace factory_test
