// The one resolver of the system's fixed paths.
//
// With TV_ROOT set, an absolute path such as "/etc/arib/APPInfo" is placed under that folder
// ("$TV_ROOT/etc/arib/APPInfo"); relative paths ("./Misc/system.cfg") stay relative to the current
// folder, which is the board's run folder. Unset, paths are as the system names them. Resolving is
// idempotent: a path already under TV_ROOT is returned unchanged. /proc and /sys are the host's
// and never move.
#pragma once

#include <sys/types.h>

#include <string>

namespace plat {

std::string Path(const std::string& system_path);

// The reverse: a path under TV_ROOT given as the system names it ("$TV_ROOT/dev/demux" gives
// "/dev/demux"); any other path unchanged.
std::string SystemPath(const std::string& path);

// The private folder (mode 0700) where the system's local sockets and FIFOs live: "$TV_ROOT/tmp"
// with TV_ROOT set, otherwise "/tmp/tvset-<uid>". Created on first use; a folder that exists but is
// not ours, not a folder or open to others is refused (returns ""). The set keeps these sockets in
// its own /tmp; on a shared PC a fixed name in the world-writable /tmp would not be safe.
std::string RunDir();

// Creates a folder and its parents (each missing one with `mode`). True when the folder exists.
bool MakeDirs(const std::string& path, mode_t mode = 0755);

}  // namespace plat
