#include "pc/print_jobs.h"

namespace tavo {

JobPhase PhaseAt(bool open, int64_t last_byte_ms, int64_t now_ms) {
  if (!open) return JobPhase::None;
  return now_ms - last_byte_ms >= kJobIdleMs ? JobPhase::Expired : JobPhase::Open;
}

JobPlan PlanFor(JobPhase phase, JobEvent event) {
  const bool expired = phase == JobPhase::Expired;
  switch (event) {
    case JobEvent::Byte:
    case JobEvent::FormFeed:
      // A byte after the idle time belongs to a new job, even when nobody
      // looked at the clock in between.
      return JobPlan{expired, phase != JobPhase::Open, event == JobEvent::FormFeed};
    case JobEvent::Time: return JobPlan{expired, false, false};
    case JobEvent::Close: return JobPlan{phase != JobPhase::None, false, false};
  }
  return {};
}

std::optional<int64_t> PrintJobs::DeadlineMs() const {
  if (!open_) return std::nullopt;
  return last_byte_ms_ + kJobIdleMs;
}

}  // namespace tavo
