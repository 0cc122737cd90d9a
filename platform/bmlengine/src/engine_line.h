// The engine's calls of the network and system status, voting and PPP dial-up: status 8 while a
// document loads, and the scenario steps of these modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmlengine {

// Status 8 (loading a document) entered for the life of the object.
class LoadingStatus {
 public:
  LoadingStatus();
  ~LoadingStatus();
  LoadingStatus(const LoadingStatus&) = delete;
  LoadingStatus& operator=(const LoadingStatus&) = delete;
};

// A scenario step of these modules: true when `call` is one of them (its result in `result`).
bool RunLineStep(const std::string& call, const std::vector<std::string>& args, const std::vector<int32_t>& n,
                 std::string* result);

}  // namespace bmlengine
