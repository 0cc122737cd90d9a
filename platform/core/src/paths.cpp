/*
 * Moves absolute system paths under the run root named by TV_ROOT and back again, and makes
 * folders, among them a private one for the running user. The root is read from the environment at
 * each call, so nothing is cached here and a changed TV_ROOT counts from the next call on. Without
 * a root, the two path mappings return their input unchanged.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

std::string Root() {
  const char* root = std::getenv("TV_ROOT");
  if (!root || !*root) return "";
  // Trailing slashes go ("/r//" becomes "/r"), as the prefix tests below expect a '/' right after
  // the root.
  std::string r(root);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

bool IsPrivateDir(const std::string& dir) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a private folder is refused.
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The kernel's own folders are the host's: they are never moved under the run root.
bool IsHostFolder(const std::string& path) {
  for (const char* folder : {"/proc", "/sys"}) {
    const size_t n = std::strlen(folder);
    // The match must end at a whole name: "/proc/1" is the host's, "/process" is not.
    if (path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/')) return true;
  }
  return false;
}

}  // namespace

std::string Path(const std::string& system_path) {
  if (system_path.empty() || system_path[0] != '/' || IsHostFolder(system_path)) return system_path;
  std::string root = Root();
  if (root.empty() || root == "/") return system_path;
  // Makes a second call harmless: with root "/r", "/r/etc" stays, while "/rx" becomes "/r/rx".
  if (system_path.compare(0, root.size(), root) == 0 &&
      (system_path.size() == root.size() || system_path[root.size()] == '/')) {
    return system_path;  // already resolved
  }
  return root + system_path;
}

std::string SystemPath(const std::string& path) {
  std::string root = Root();
  if (root.empty() || root == "/") return path;
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
    return path.substr(root.size());
  }
  return path;
}

bool MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  // Starting at 1 skips the leading slash; "/a/b" makes "/a", then the whole path once no slash is
  // left.
  for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    std::string dir = path.substr(0, pos);
    if (!dir.empty() && mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  struct stat st;
  // EEXIST is also what a plain file in the way gives, so the end result is checked.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RunDir() {
  std::string root = Root();
  std::string dir = root.empty() ? "/tmp/tvset-" + std::to_string(geteuid()) : root + "/tmp";
  if (!root.empty()) MakeDirs(root, 0755);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
  if (!root.empty()) {
    // Our own root: make sure the folder is private even if something created it before.
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) chmod(dir.c_str(), 0700);
  }
  return IsPrivateDir(dir) ? dir : "";
}

}  // namespace plat
