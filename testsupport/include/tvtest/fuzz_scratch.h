// The scratch folder of a fuzz target that hands its input over as a file, and the writing of
// input and seed files.
//
// Made once per process, on a memory file system when the host has one (/dev/shm): a disk file
// system may discard the blocks of every rewritten file at once, which then costs a fuzz run far
// more than the parsing under test. Removed, with everything in it, when the process ends.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tvtest {

namespace scratch_detail {

inline std::string& Folder() {
  static std::string folder;
  return folder;
}

inline int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

inline void RemoveFolder() {
  if (!Folder().empty()) nftw(Folder().c_str(), RemoveOne, 8, FTW_DEPTH | FTW_PHYS);
}

}  // namespace scratch_detail

// The folder (`name` starts its name); with `as_root` it also becomes TV_ROOT, so the set's own
// paths ("/etc/...") land in it.
inline const std::string& FuzzScratch(const char* name, bool as_root = false) {
  std::string& folder = scratch_detail::Folder();
  if (folder.empty()) {
    struct stat st;
    const bool memory = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
    std::string pattern = std::string(memory ? "/dev/shm/" : "/tmp/") + name + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) std::abort();
    folder = pattern;
    std::atexit(scratch_detail::RemoveFolder);
    if (as_root) setenv("TV_ROOT", folder.c_str(), 1);
  }
  return folder;
}

// Writes the input to a file (replacing it); false when that fails.
inline bool PutFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
// The same for a seed program's files.
inline bool PutFile(const std::string& path, const std::string& text) { return PutFile(path, text.data(), text.size()); }
inline bool PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return PutFile(path, bytes.data(), bytes.size());
}

}  // namespace tvtest
