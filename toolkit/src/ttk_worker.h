// The toolkit's worker thread: runs, one at a time and in the order handed over, the work of the
// base-event handler that may wait for seconds, so the thread that raised the event returns at once.
// Its waits follow the platform clock.
#pragma once

#include <cstdint>
#include <functional>

namespace ttk {

// Queues a job; the thread starts with the first job after start-up or a stop. False (the job
// dropped) while a stop is under way.
bool WorkerPost(std::function<void()> job);
// Sleeps on the platform clock; false when a stop cut the sleep short (the caller gives up).
bool WorkerSleepMs(uint64_t ms);
// Orderly stop: queued jobs are dropped, a sleeping job wakes (its sleep answers false), and the
// thread is joined.
void WorkerStop();
// Waits until no job is queued or running (tests).
void WorkerDrain();

}  // namespace ttk
