// How the application's services start their threads: pthread_create with default attributes and a
// name, through one starter that a test may replace to see a start fail.
#pragma once

#include <pthread.h>

namespace appthread {

using Starter = int (*)(pthread_t* thread, void* (*routine)(void*), void* argument);

// Starts `routine` and names the thread (at most 15 characters are kept): 0, or the start's error.
int Start(pthread_t* thread, const char* name, void* (*routine)(void*), void* argument);

// Replaces the starter (null: pthread_create again). Tests only, before any service starts.
void SetStarter(Starter starter);

}  // namespace appthread
