// Binaries: whole files of the UI description in memory (the OSD and form descriptions).
#include <cstring>
#include <new>
#include <vector>

#include "pelo/resource.h"
#include "platform/files.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/platform/veltra/binary";

// The largest description file read into memory.
constexpr size_t kLargestBinary = 64u << 20;
}  // namespace

Binary::Binary(const char* path) {
  if (!path) return;
  std::vector<uint8_t> file;
  if (!plat::ReadWholeFile(path, file, kLargestBinary)) {
    PELO_REPORT(EFileFailure(path));
    return;
  }
  data_ = new (std::nothrow) unsigned char[file.empty() ? 1 : file.size()];
  if (!data_) {
    PELO_REPORT(EOutOfMemory());
    return;
  }
  if (!file.empty()) std::memcpy(data_, file.data(), file.size());
  size_ = static_cast<unsigned int>(file.size());
}

Binary::~Binary() { delete[] data_; }

}  // namespace peloxx
