// The toolkit's worker thread: the base-event handler's long work (waits of seconds) runs here, in
// the order it was handed over, while the raising thread goes on.
#include <sys/prctl.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "ttk_internal.h"
#include "ttk_worker.h"

namespace {

std::mutex gMutex;
std::condition_variable gChanged;  // a job queued, a job done, a stop asked
std::deque<std::function<void()>> gJobs;
std::thread gThread;
bool gRunning = false;   // a job is being run
bool gStopping = false;  // a stop is under way: no new job, sleeps end
plat::WaitPoint gStopPoint;  // signalled when a stop begins

void Loop() {
  prctl(PR_SET_NAME, "TTKWorker", 0, 0, 0);
  std::unique_lock<std::mutex> lock(gMutex);
  for (;;) {
    gChanged.wait(lock, [] { return gStopping || !gJobs.empty(); });
    if (gStopping) return;
    std::function<void()> job = std::move(gJobs.front());
    gJobs.pop_front();
    gRunning = true;
    lock.unlock();
    job();
    lock.lock();
    gRunning = false;
    gChanged.notify_all();
  }
}

// Stops the thread when the program ends with it still running.
struct AtExit {
  ~AtExit() { ttk::WorkerStop(); }
} gAtExit;

}  // namespace

namespace ttk {

bool WorkerPost(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gStopping) {
    TTK_LOG(2, "worker stopping, job dropped\n");
    return false;
  }
  if (!gThread.joinable()) gThread = std::thread(Loop);
  gJobs.push_back(std::move(job));
  gChanged.notify_all();
  return true;
}

bool WorkerSleepMs(uint64_t ms) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(ms);
  for (;;) {
    const uint64_t seen = gStopPoint.Sequence();
    {
      std::lock_guard<std::mutex> lock(gMutex);
      if (gStopping) return false;
    }
    if (clock.Wait(gStopPoint, seen, deadline) == plat::WaitResult::kTimedOut) {
      std::lock_guard<std::mutex> lock(gMutex);
      return !gStopping;
    }
  }
}

void WorkerStop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gThread.joinable()) return;
    gStopping = true;
    gJobs.clear();
    thread = std::move(gThread);
    gChanged.notify_all();
  }
  gStopPoint.Signal();
  thread.join();
  std::lock_guard<std::mutex> lock(gMutex);
  gStopping = false;
  gRunning = false;
  gChanged.notify_all();
}

void WorkerDrain() {
  std::unique_lock<std::mutex> lock(gMutex);
  gChanged.wait(lock, [] { return gJobs.empty() && !gRunning; });
}

}  // namespace ttk
