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
int Port(int system_port);
const char* BindAddress();
bool NoRealtime();

// pthread_create that honours TV_NO_RT: with it set, a real-time policy or explicit scheduling in
// `attr` is replaced by normal inherited scheduling. Same result as pthread_create.
int CreateThread(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg);

// Names the calling thread (as the system names its threads; cut to the kernel's 15 characters).
void NameThread(const char* name);

}  // namespace plat
