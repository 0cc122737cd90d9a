// Whole-file reads and crash-safe writes for the stores; block reads of long inputs.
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

// Reads an input of any length front to back in large blocks into the caller's buffer, so that a
// long capture is handled in bounded memory: nothing is read whole, nothing zero-filled. A regular
// file, a pipe or a device; a folder is refused. The tools' captures go through it (the transport
// source's sim::TsSource::Open plays a file through one).
class BlockReader {
 public:
  BlockReader() = default;
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // False when the input cannot be opened (missing, unreadable, a folder).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Reads until `size` bytes are in or the input ends (short reads of pipes are joined); returns
  // how many. Fewer than `size`: the end, or a read error (Failed()).
  size_t Read(uint8_t* dst, size_t size);
  // Back to the first byte; false for an input that cannot seek (a pipe).
  bool Rewind();
  bool AtEnd() const { return at_end_; }
  bool Failed() const { return failed_; }

 private:
  int fd_ = -1;
  bool at_end_ = false;
  bool failed_ = false;
};

// A temporary file of the process's own, for an input that has to be read more than once but
// cannot be (a pipe): made without a name (O_TMPFILE; where the file system has none, a unique
// name removed at once) under TMPDIR or /tmp, so that copies of a tool never meet and nothing is
// left behind. While it is open it is read again through path() (/proc/self/fd/N).
class SpoolFile {
 public:
  SpoolFile() = default;
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // False when no temporary file could be made.
  bool Make();
  // Appends the bytes; false when they could not all be written.
  bool Write(const uint8_t* data, size_t size);
  const std::string& path() const { return path_; }
  // The folder it was made in (for messages).
  static std::string Folder();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace plat
