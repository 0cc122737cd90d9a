// Recording fakes of what the selection requests, the stores and the start-up of the ARIB side
// call beyond the libraries the tests link for real (selection manager, base and SI libraries,
// satellite database): the data-broadcast host, the caption initialisation, the channel change's
// tune steps and the download records' module tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "corv_base.h"

namespace ttkreqfake {

// Calls in order, one line each ("BeforeTuneChan 0", "CaptionInit 1 2 3 4 5", ...).
std::vector<std::string> Calls();
void Reset();
// The module tables of the download records by handle, and the handle each compatibility record
// (by address) has. Reset empties both.
std::map<uint32_t, DldModule*>& ModuleTables();
std::map<const void*, uint32_t>& Handles();
void Record(const std::string& line);
// "name v1 v2 ...".
std::string Words(const char* name, std::initializer_list<uint32_t> values);

}  // namespace ttkreqfake
