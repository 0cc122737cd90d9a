// The display client library over the real component runtime and the libSystem stand-in, with the
// fake libDisplay.so (fake_display/) in place of the real one, on the simulated board: a settings
// database compiled from text in the test, the register writes traced as the chip sees them, and
// the library's log records captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_display/fake_display.h"
#include "hyx_test.h"
#include "panelhost/panelhost.h"
#include "tvtest/board.h"

namespace paneltest {

// A register write as the chip sees it (a marker entry carries a fake component's call instead).
struct RegWrite {
  uint32_t address;
  unsigned width;
  uint32_t value;
  std::string marker;  // non-empty: a journaled call, at its place among the writes
  bool operator==(const RegWrite& o) const {
    return address == o.address && width == o.width && value == o.value && marker == o.marker;
  }
};
std::ostream& operator<<(std::ostream& os, const RegWrite& w);

// Where the board's logical register pages sit: the pages 0, 1 and 3 and the index ports of the
// pages 0x17, 0x19 and 0x1A on physical page 0x15021000, page 0x20 at 0x15021500, pages 0x0C and
// 0x0D at 0x15021300, the OSD plane pages 7, 9, 10 and 11 at 0x15021200.
constexpr uint32_t kPage0 = 0x15021000;
constexpr uint32_t kPage20 = 0x15021500;
constexpr uint32_t kPage0C = 0x15021300;
constexpr uint32_t kPlanePages = 0x15021200;

// The settings database of the tests, by parts: the description and dictionary, then each table
// (by number) and module; a test removes or replaces parts before it writes the file.
struct Database {
  Database();
  std::string Text() const;
  std::string head;
  std::map<uint32_t, std::string> tables;
  std::string modules;
};

// Log records of the display side's loggers, as "SOURCE LOGGER LEVEL: text" (line numbers
// dropped), captured from standard output.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Stop();

 private:
  bool m_running;
};

class Client : public hyxtest::Board {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the database file to a system path (under the test's root).
  void WriteDatabase(const Database& database, const std::string& path = "/Misc/database.Mvb");
  // VexoClientInit over that file: its result.
  int32_t Start(int32_t panel = 1);
  TIModuleServiceTest* ServiceTest();
  uint32_t Named(const char* name, uint32_t otherwise = 0xDEADBEEF);

  // The register writes traced since the last ClearTrace (markers included).
  std::vector<RegWrite> Trace();
  void ClearTrace();
  // Only the writes to `address` (its values in order).
  std::vector<uint32_t> ValuesAt(uint32_t address);

  // The fake components' journal without the activations, each call marked " (unlocked)" when the
  // caller did not hold the display lock.
  std::vector<std::string> Calls();

  // Called with each journaled call after its marker went into the trace.
  std::function<void(const std::string&)> onCall;

  TIFakeDisplay* fake = nullptr;
  bool started = false;
};

// A register's byte in the simulated chip (plain memory where no model is attached).
uint8_t ChipByte(uint32_t address);
void SetChipByte(uint32_t address, uint8_t value);

}  // namespace paneltest
