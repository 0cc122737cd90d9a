// A stand-in for pppd's idle plug-in in the tests: records its arguments (one a line, then "--") in
// $TV_ROOT/fake_idleprobe.args and writes its arguments, taken two at a time, as idle records to
// the idle value FIFO $TV_ROOT/etc/ppp/idleprobe_val_fifo the way the plug-in does: two native
// 32-bit integers (seconds idle of the two directions) a record, each record written at once.
// Exits 1 when the FIFO has no reader or a record does not go out whole, 2 on a bad argument.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* root_env = std::getenv("TV_ROOT");
  const std::string root = root_env ? root_env : ".";
  if (FILE* f = std::fopen((root + "/fake_idleprobe.args").c_str(), "a")) {
    for (int i = 0; i < argc; i++) std::fprintf(f, "%s\n", argv[i]);
    std::fprintf(f, "--\n");
    std::fclose(f);
  }
  if (argc % 2 != 1) {
    std::fprintf(stderr, "fake_idleprobe: the values go in pairs\n");
    return 2;
  }
  const std::string path = root + "/etc/ppp/idleprobe_val_fifo";
  const int fifo = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fifo < 0) {
    std::perror(path.c_str());
    return 1;
  }
  int status = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    char* end1 = nullptr;
    char* end2 = nullptr;
    errno = 0;
    const long a = std::strtol(argv[i], &end1, 10);
    const long b = std::strtol(argv[i + 1], &end2, 10);
    if (errno != 0 || *end1 != '\0' || *end2 != '\0' || a < INT32_MIN || a > INT32_MAX || b < INT32_MIN ||
        b > INT32_MAX) {
      std::fprintf(stderr, "fake_idleprobe: bad value %s %s\n", argv[i], argv[i + 1]);
      status = 2;
      break;
    }
    const int32_t record[2] = {static_cast<int32_t>(a), static_cast<int32_t>(b)};
    if (write(fifo, record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
      std::perror("fake_idleprobe: write");
      status = 1;
      break;
    }
  }
  close(fifo);
  return status;
}
