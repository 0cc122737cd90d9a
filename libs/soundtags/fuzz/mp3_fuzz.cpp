// Fuzz target of the MP3 tag and frame reader (it opens files by name: each input is written to a
// private in-memory file first, opened through its /proc/self/fd name).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Utility.h"
#include "soundtags/mp3_tag.h"

namespace {

int g_fd = -1;
std::string g_path;

void Quiet(int, int, const char*, void*) {}

bool Store(const uint8_t* data, size_t size) {
  if (g_fd < 0) {
    g_fd = memfd_create("mp3fuzz", 0);
    if (g_fd < 0) return false;
    g_path = "/proc/self/fd/" + std::to_string(g_fd);
    std::freopen("/dev/null", "w", stdout);  // assertion lines
    MessageSetSink(Quiet, nullptr);           // the reader's log
  }
  if (ftruncate(g_fd, 0) != 0) return false;
  return size == 0 || pwrite(g_fd, data, size, 0) == static_cast<ssize_t>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Store(data, size)) return 0;
  if (Corv_Soundtags_MP3_Open(g_path.c_str()) == 0) {
    MP3FileInfo* info = nullptr;
    Corv_Soundtags_MP3_GetFileInfo(&info);
    char tags[6][5];
    uint8_t count = 6;
    if (Corv_Soundtags_MP3_GetTags(tags, &count) == 0) {
      for (uint8_t i = 0; i < count; i++) {
        int length = 0;
        const uint8_t* tag = Corv_Soundtags_MP3_GetTagInfo(tags[i], &length);
        if (tag && length > 0) {
          volatile uint8_t last = tag[length - 1];  // the whole tag is readable
          (void)last;
        }
      }
    }
    Corv_Soundtags_MP3_TimeToPlay(static_cast<unsigned>(size / 2));
    Corv_Soundtags_MP3_TimeToPlay(0xFFFFFFFFu);
  }
  Corv_Soundtags_MP3_Close();
  return 0;
}
