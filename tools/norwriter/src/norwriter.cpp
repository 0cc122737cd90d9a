// norwriter: the image into the flash, one erase block at a time.
#include "norwriter.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <mtd/mtd-user.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kshim/devcall.h"

namespace {

// Prints the text for the current errno, so call it before any cleanup that could change errno.
int Fail(const char* prefix) {
  std::perror(prefix);
  return 1;
}

}  // namespace

int NorWriterMain(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: norwriter device_name imagefile.\n");
    return 1;
  }
  const int dev = DevOpen(argv[1], O_RDWR);
  if (dev < 0) return Fail("open flash");
  mtd_info_user info;
  if (DevIoctl(dev, MEMGETINFO, &info) != 0) {
    const int r = Fail("MEMGETINFO");
    DevClose(dev);
    return r;
  }
  if (info.oobsize != 0) {
    std::fprintf(stderr, "it's not a nor flash\n");
    DevClose(dev);
    return 1;
  }
  const int image = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (image < 0) {
    const int r = Fail("open image file");
    DevClose(dev);
    return r;
  }
  struct stat st;
  int status = 0;
  unsigned char* buffer = nullptr;
  if (fstat(image, &st) != 0) {
    status = Fail("open image file");
  } else if (uint64_t(st.st_size) > info.size) {
    std::fprintf(stderr, "Input file does not fit into device\n");
    status = 1;
  } else if (info.erasesize == 0 || !(buffer = static_cast<unsigned char*>(std::malloc(info.erasesize)))) {
    // An erase size of 0 also ends up here; it would make every chunk 0 and the loop below
    // endless.
    status = Fail("Failed in memory alloc");
  }
  // Stays 0 after an earlier failure. An empty image also gives 0, so nothing is erased and the
  // status is 0.
  const uint32_t total = status ? 0 : uint32_t(st.st_size);
  for (uint32_t offset = 0; status == 0 && offset < total;) {
    // With 4096-byte blocks, a 6144-byte image goes in as 4096 and then 2048 bytes.
    const uint32_t chunk = total - offset < info.erasesize ? total - offset : info.erasesize;
    std::memset(buffer + chunk, 0xFF, info.erasesize - chunk);
    // Read before the erase, so an input error leaves this block's old content in place.
    if (read(image, buffer, chunk) != ssize_t(chunk)) {
      status = Fail("File I/O error on input file");
      break;
    }
    // Covers a full block even for a short last chunk. The offset stays block-aligned because only
    // the last chunk can be shorter.
    erase_info_user erase = {offset, info.erasesize};
    if (DevIoctl(dev, MEMERASE, &erase) != 0) {
      status = Fail("MTD Erase failure");
      break;
    }
    if (DevPwrite(dev, buffer, chunk, off_t(offset)) != ssize_t(chunk)) {
      status = Fail("pwrite");
      break;
    }
    offset += chunk;
  }
  // Success and failure both pass through here; freeing a null buffer does nothing.
  close(image);
  DevClose(dev);
  std::free(buffer);
  if (status == 0) sync();
  return status;
}
