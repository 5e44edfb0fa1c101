// How a spooled printer cuts the bytes it is sent into jobs. A job begins
// with the first byte after the previous one ended, and ends once no byte
// has come for kJobIdleMs, after a form feed, or when the device closes.
// The decisions are pure; PrintJobs keeps the little state they need, on
// whatever millisecond clock its owner reads.
#pragma once

#include <cstdint>
#include <optional>

namespace tavo {

inline constexpr int64_t kJobIdleMs = 2000;
inline constexpr uint8_t kFormFeed = 12;

// Where the job stands at a moment.
enum class JobPhase : uint8_t {
  None,     // no job open
  Open,     // a job open, its last byte less than kJobIdleMs ago
  Expired,  // a job open whose idle time has run out, not yet ended
};

// What happens to the device.
enum class JobEvent : uint8_t {
  Byte,      // any byte but a form feed
  FormFeed,  // a form feed: the page and the job end with it
  Time,      // the owner looks at the clock
  Close,     // the device closes at the end of the run
};

// The steps an event asks for, in this order.
struct JobPlan {
  bool end_open = false;   // finish the job that is open
  bool begin = false;      // begin a new job for the byte
  bool end_after = false;  // finish the job once the byte is in it
  friend constexpr bool operator==(JobPlan, JobPlan) = default;
};

// The phase of a job whose last byte came at last_byte_ms, seen at now_ms.
JobPhase PhaseAt(bool open, int64_t last_byte_ms, int64_t now_ms);

// The steps for an event in a phase.
JobPlan PlanFor(JobPhase phase, JobEvent event);

// The event that a byte is.
constexpr JobEvent EventFor(uint8_t byte) { return byte == kFormFeed ? JobEvent::FormFeed : JobEvent::Byte; }

class PrintJobs {
 public:
  // The steps for an event at now_ms; nothing changes until they are done.
  JobPlan Plan(JobEvent event, int64_t now_ms) const { return PlanFor(PhaseAt(open_, last_byte_ms_, now_ms), event); }
  // A job has begun.
  void Begun() { open_ = true; }
  // A byte went into the open job at now_ms.
  void Sent(int64_t now_ms) { last_byte_ms_ = now_ms; }
  // The open job has ended (or was given up).
  void Ended() { open_ = false; }
  bool open() const { return open_; }
  // When the open job ends by itself; nullopt while none is open, so that
  // nothing needs to wake for it.
  std::optional<int64_t> DeadlineMs() const;

 private:
  bool open_ = false;
  int64_t last_byte_ms_ = 0;
};

}  // namespace tavo
