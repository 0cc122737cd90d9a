// A TCEC made in-process (the frames' FIFO of this test program), a raw reader on its FIFO that
// decodes what it carries, and reports built by the simulated CEC line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "remotelink/cec_transport.h"
#include "sim/cec_line.h"
#include "tcec.h"

namespace cectest {

// One record of the FIFO: an event byte, and for event 1 the frame's command and payload.
struct Record {
  int event = 0;
  uint8_t command = 0;
  std::vector<uint8_t> payload;
  bool operator==(const Record& o) const { return event == o.event && command == o.command && payload == o.payload; }
};

std::string Describe(const std::vector<Record>& records);

// Reads the FIFO with its own descriptor, independent of MCUGetInfoUpdate.
class RawReader {
 public:
  RawReader();
  ~RawReader();
  // Every byte waiting, decoded into records (a frame must be whole: the test fails otherwise).
  std::vector<Record> Drain();
  // The raw bytes waiting.
  std::vector<uint8_t> Bytes();

 private:
  int fd_ = -1;
};

class CecFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Hands a report to the component.
  int32_t Hand(const sim::CecReport& report);
  // A CEC message from `from` to the TV.
  int32_t Receive(uint8_t from, const std::vector<uint8_t>& opcodeAndOperands) {
    return Hand(sim::CecLine::Message(from, 0, opcodeAndOperands));
  }
  // The CEC messages (command 111) among the records, each as header, opcode, operands.
  static std::vector<std::vector<uint8_t>> Messages(const std::vector<Record>& records);
  // The microcontroller commands other than 111, each as command and payload.
  static std::vector<std::vector<uint8_t>> Commands(const std::vector<Record>& records);

  TCEC* cec = nullptr;
  TICEC* api = nullptr;  // the same object through its interface
  RawReader* reader = nullptr;
};

}  // namespace cectest
