// SDTT sections played through the simulated demultiplexer into the SI and base libraries, so the
// toolkit reads the base library's own analysis of them; and a builder of SDTT sections with
// module information (the stream generator's announcements carry none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace ttksdtt {

using Bytes = std::vector<uint8_t>;

// The SI library and the base library's SDTT filter on PID 0x0023 over a simulated board, on
// physical channel 21. Installs its own selection hooks into the base library; everything is
// stopped and put back when it goes.
class Feed {
 public:
  Feed();
  ~Feed();
  // Delivers the sections of one table afresh: the analysed length the base library reports
  // (0 when it cannot lay the table out).
  uint32_t Deliver(const std::vector<Bytes>& sections);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct Module {
  uint16_t id;
  uint32_t size;
  Bytes info;  // module_info descriptors
};
struct Dld {
  uint32_t download_id = 1;
  uint32_t time_out = 600;
  uint8_t component_tag = 0x50;
  std::vector<Module> modules;
};
struct Content {
  uint8_t group = 1;
  uint16_t target_version = 1, new_version = 2;
  uint8_t timeshift = 0;
  Bytes schedules;  // 8 bytes each: MJD, BCD start, BCD duration
  std::vector<Dld> dlds;
};
struct Table {
  uint8_t maker = 0x12, model = 0x34;
  uint16_t ts_id = 0x7FE2, original_network_id = 0x7FE0, service_id = 0xFFF0;
  std::vector<Content> contents;
};
// Section 0 (last 0) of the table.
Bytes Section(const Table& t);
// A schedule entry: date (year, month, day), start hh:mm:ss, duration in seconds.
Bytes Schedule(int year, int month, int day, int hour, int minute, int second, uint32_t duration);

}  // namespace ttksdtt
