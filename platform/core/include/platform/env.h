// Where the system's fixed numbers meet the host: IPC keys, ports, bind address, thread priorities.
//
// Every System V key and every TCP/UDP port the system uses passes through here, so that several
// boards (or test processes) run side by side. Unset variables leave the system's own numbers.
//   TV_IPC_BASE   added to every System V key
//   TV_PORT_BASE  added to every port (wrapped into 1024..65535 when the sum leaves that range)
//   TV_BIND_ADDR  address listening sockets bind to (default 127.0.0.1)
//   TV_NO_RT=1    real-time scheduling requests keep normal scheduling
#pragma once

#include <pthread.h>
#include <sys/types.h>

namespace plat {

key_t IpcKey(int system_key);

// A System V key range of this process's own: 2^16 keys from a base it alone holds, written to
// TV_IPC_BASE, so that copies of a program run side by side never take each other's queue
// messages. The search runs over `slots` ranges from `first` on, starting at the process id. The
// claim is a shared-memory segment at the range's last key, created exclusively; a claim whose
// creator has gone (a run that was killed) is stale, and its range is cleared and taken afresh.
// At the process's exit the System V objects left in the range, the claim with them, are removed.
// The base, or -1 when every range is held.
long ClaimIpcKeyRange(long first, long slots);

// For the PC tools that start the set's libraries, run as users run them (several copies at once):
// a board of the run's own. With TV_IPC_BASE unset, a key range of the tools' own area (as above);
// with TV_ROOT unset, a fresh folder under TMPDIR (or /tmp) named after the program, set as
// TV_ROOT and removed with its contents at the process's exit. What the caller set stays. False
// when either could not be had, with the reason on standard error.
bool TakeOwnBoard(const char* program);
int Port(int system_port);
const char* BindAddress();
bool NoRealtime();

// pthread_create that honours TV_NO_RT: with it set, a real-time policy or explicit scheduling in
// `attr` is replaced by normal inherited scheduling. Same result as pthread_create.
int CreateThread(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg);

// Names the calling thread (as the system names its threads; cut to the kernel's 15 characters).
void NameThread(const char* name);
// Names `thread`. A thread started by its creator is named there, right after it was created: a
// thread that names itself is listed under its creator's name until it first runs, which a busy
// machine can put off for long.
void NameThread(pthread_t thread, const char* name);

}  // namespace plat
