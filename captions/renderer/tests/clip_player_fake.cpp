// The tests' clip player (see clip_player_fake.h).
#include "clip_player_fake.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "clip_player.h"

namespace captest {

namespace {

// One mutex guards every field, and one condition variable serves every waiter, so each waiter
// rechecks its own predicate after a wake-up.
struct Player {
  std::mutex mutex;
  std::condition_variable changed;
  // Stays true after a natural end too; only a stop clears it, once the clip's thread is joined.
  bool playing = false;
  bool end = false;      // the clip has played out
  bool stopped = false;  // a stop was requested
  int starts = 0, busy = 0, stops = 0;
  std::vector<std::vector<uint8_t>> played;
  CorvClipEndCallback end_callback = nullptr;
  std::thread clip;
};
Player g_player;

// The clip's thread: pulls the data, then waits until the clip is ended or stopped.
void ClipThread(CorvClipDataCallback data) {
  std::vector<uint8_t> sink;
  uint8_t chunk[700];
  // Pulled without the lock; a result of zero or less ends the data. 1500 bytes could arrive as
  // 700, 700 and 100, then a last call giving 0.
  for (int n; (n = data(chunk, int(sizeof chunk))) > 0;) sink.insert(sink.end(), chunk, chunk + n);
  CorvClipEndCallback end;
  {
    std::unique_lock<std::mutex> lock(g_player.mutex);
    g_player.played.push_back(sink);
    g_player.changed.notify_all();
    // An end or stop set during the pull is not lost, as the predicate is tested before sleeping.
    g_player.changed.wait(lock, [] { return g_player.end || g_player.stopped; });
    // Copied under the lock but called after its release, so the callback may use functions that
    // take this non-recursive mutex.
    end = g_player.stopped ? nullptr : g_player.end_callback;  // a stopped clip does not call back
  }
  if (end) end(1);  // as the A/V core calls it at the natural end
}

}  // namespace

void FakeClipPlayer::Reset() {
  // Must come before the lock, which it takes itself. Its join keeps the old thread from adding to
  // `played` after the clear, and the stop it counts is zeroed below.
  Corv_Streamhub_AudioClipStopExt(1);
  std::lock_guard<std::mutex> lock(g_player.mutex);
  g_player.starts = g_player.busy = g_player.stops = 0;
  g_player.played.clear();
  g_player.end_callback = nullptr;
}

std::vector<std::vector<uint8_t>> FakeClipPlayer::Played() {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  return g_player.played;
}
int FakeClipPlayer::Starts() {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  return g_player.starts;
}
int FakeClipPlayer::BusyAnswers() {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  return g_player.busy;
}
int FakeClipPlayer::Stops() {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  return g_player.stops;
}
bool FakeClipPlayer::Playing() {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  return g_player.playing;
}

void FakeClipPlayer::EndClip() {
  std::lock_guard<std::mutex> lock(g_player.mutex);
  g_player.end = true;
  g_player.changed.notify_all();
}

bool FakeClipPlayer::WaitForStarts(int count) {
  std::unique_lock<std::mutex> lock(g_player.mutex);
  // Counts finished pulls, not `starts`, which rises before the thread has any data. Gives false
  // after ten seconds.
  return g_player.changed.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return int(g_player.played.size()) >= count; });
}

bool FakeClipPlayer::WaitForStops(int count) {
  std::unique_lock<std::mutex> lock(g_player.mutex);
  // `stops` rises before the join, so the count alone would not show that the clip's thread is
  // gone.
  return g_player.changed.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return g_player.stops >= count && !g_player.playing; });
}

}  // namespace captest

using captest::g_player;

extern "C" {

int Corv_Streamhub_InstallAudioClipCallback(int clip, CorvClipEndCallback end) {
  if (clip != 1) return 5;
  std::lock_guard<std::mutex> lock(g_player.mutex);
  g_player.end_callback = end;
  return 0;
}

int Corv_Streamhub_AudioClipPlayExt(CorvClipDataCallback data, int decoder_type, int clip) {
  if (clip != 1) return 5;
  if (decoder_type != 4) return 1;  // the built-in sounds are AIFF-C
  std::lock_guard<std::mutex> lock(g_player.mutex);
  if (g_player.playing) {
    g_player.busy++;
    g_player.changed.notify_all();
    return 1;
  }
  g_player.playing = true;
  // Cleared before the thread exists, or the new clip would see the previous one's end or stop.
  g_player.end = g_player.stopped = false;
  g_player.starts++;
  // `clip` holds no thread here, since `playing` was false; assigning over a joinable std::thread
  // would terminate the program.
  g_player.clip = std::thread(captest::ClipThread, data);
  return 0;
}

int Corv_Streamhub_AudioClipStopExt(int clip) {
  if (clip != 1) return 5;
  std::thread done;
  {
    std::lock_guard<std::mutex> lock(g_player.mutex);
    g_player.stops++;
    g_player.stopped = true;
    g_player.changed.notify_all();
    // Taken out so that the join runs unlocked: the clip's thread needs the mutex to wake and
    // finish.
    done.swap(g_player.clip);
  }
  // Not joinable when no clip was started; such a stop still counts. The end callback must not
  // call this, as a thread cannot join itself.
  if (done.joinable()) done.join();
  std::lock_guard<std::mutex> lock(g_player.mutex);
  g_player.playing = false;
  g_player.changed.notify_all();
  return 0;
}

}  // extern "C"
