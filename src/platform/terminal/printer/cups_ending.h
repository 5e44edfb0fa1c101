// The job that an ending must not leave behind in a CUPS queue: one created
// and neither handed over nor cancelled. It is cancelled on a connection of
// its own, by its id, or, when the answer to Create-Job never came, found
// among this user's jobs. The forced end of the program, which runs in a
// signal handler and may not call libcups, has a thread of the printer's do
// it instead (EndingHelper).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <thread>

#include "platform/terminal/printer/cups_library.h"
#include "platform/terminal/printer/lpt_device.h"

namespace tavo {

// What is known of the job that was asked for and is not settled yet. Both
// threads read it; only the printer's own thread sets a job in it.
struct UnsettledJob {
  std::atomic<int> id{0};              // 0 while the answer to Create-Job has not come
  std::atomic<int64_t> asked_at_s{0};  // when Create-Job was sent (real time); 0: no job to settle
  // Notes that Create-Job is being sent now; an earlier job still unsettled
  // keeps its time, so that it is still found.
  void Asked(std::time_t now_s);
  void Settled();
  bool pending() const { return asked_at_s.load() != 0; }
};

// One job as Get-Jobs lists it, for the search of our own.
struct ListedJob {
  int id = 0;
  const char* name = nullptr;
  const char* user = nullptr;
  int64_t created_at_s = 0;
  int documents = -1;  // -1: not given
};

// The id of the job this program made itself and the scheduler never told
// it of: this user's, named as our jobs are, created since it was asked
// for, with no document yet; the newest when several are. 0 for none.
int OwnJobAmong(std::span<const ListedJob> jobs, const char* user, int64_t asked_at_s);

// Cancels the unsettled job, if any, on a new connection to the scheduler,
// giving up at deadline_at_ms (MonotonicMs). True when nothing is left to
// settle. Safe on any thread; libcups keeps its errors per thread.
bool SettleJob(const CupsLibrary& cups, UnsettledJob& job, int64_t deadline_at_ms);

// How often libcups asks, while it waits for the scheduler, whether the
// deadline has come: also how far a wait may overrun it.
inline constexpr int kCupsWaitCheckMs = 50;
// What the forced end leaves EndingHelper to settle the job in.
inline constexpr int kHelperSettleMs = kForcedCloseMs - kCupsWaitCheckMs;

// A thread, with every signal blocked, that settles the job when the forced
// end asks: it writes a byte to request_fd(), and done_fd() turns readable
// once the job is settled or kForcedCloseMs (lpt_device.h) have passed. Both are plain
// pipes, which a signal handler may write and poll.
class EndingHelper {
 public:
  // settle_ms: how long each request may take, by default what the forced
  // end waits for less the overrun of a wait in libcups.
  EndingHelper(const CupsLibrary& cups, UnsettledJob& job, int settle_ms = kHelperSettleMs);
  ~EndingHelper();
  EndingHelper(const EndingHelper&) = delete;
  EndingHelper& operator=(const EndingHelper&) = delete;

  bool running() const { return thread_.joinable(); }
  int request_fd() const { return request_[1]; }
  int done_fd() const { return done_[0]; }

 private:
  void Run();

  const CupsLibrary& cups_;
  UnsettledJob& job_;
  int settle_ms_;
  int request_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace tavo
