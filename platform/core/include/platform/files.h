// Whole-file reads and crash-safe writes for the stores.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Writes `size` bytes to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so a reader sees either the old or the new content, never a torn file. Parent folders are
// created (0755). On any failure the old file is kept, the temporary file removed, and false
// returned. `path` is used as given (resolve system paths with plat::Path first). The file gets
// exactly `mode`, whatever the process's umask.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size, mode_t mode = 0644);

// Reads a whole file of at most `max_size` bytes. False when it is missing, unreadable or larger.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t max_size = 64u << 20);

}  // namespace plat
