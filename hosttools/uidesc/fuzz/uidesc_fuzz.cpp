// The description compiler over hostile sources: the input holds the resource list, then each
// source after a line "%% NAME". The compiler accepts it or refuses it with a message naming a
// file and line; it never reads past its input.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "uidesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> files;
  std::string name = "resource.list";
  size_t at = 0;
  while (true) {
    size_t mark = input.find("\n%% ", at);
    const size_t end = mark == std::string::npos ? input.size() : mark + 1;
    files[name] += input.substr(at, end - at);
    if (mark == std::string::npos) break;
    const size_t line_end = input.find('\n', mark + 1);
    name = input.substr(mark + 4, (line_end == std::string::npos ? input.size() : line_end) - mark - 4);
    if (line_end == std::string::npos) break;
    at = line_end + 1;
  }
  auto read = [&files](const std::string& file, std::string* text) {
    auto found = files.find(file);
    if (found == files.end()) return false;
    *text = found->second;
    return true;
  };
  std::vector<uidesc::OutputFile> out;
  std::string error;
  if (uidesc::Compile("resource.list", read, &out, &error)) {
    if (out.empty() || out.back().name != "resource.rs") __builtin_trap();
  } else if (error.empty() || !out.empty()) {
    __builtin_trap();
  }
  return 0;
}
