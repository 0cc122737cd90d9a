// The recording fake of the notifications the mailbox posts.
#include "mail_fakes.h"

#include <mutex>

#include "APP_settings.h"

namespace mailfake {
namespace {

std::mutex g_mutex;
std::vector<uint32_t> g_notices;

}  // namespace

std::vector<uint32_t> Notices() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_notices;
}

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_notices.clear();
}

}  // namespace mailfake

extern "C" int APP_SYS_SendNotify(uint32_t code) {
  std::lock_guard<std::mutex> lock(mailfake::g_mutex);
  mailfake::g_notices.push_back(code);
  return 0;
}
