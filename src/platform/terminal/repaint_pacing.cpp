/*
 * Spaces repaints by measuring from the last one taken through TakeDue, and drops the request once
 * taken.
 */
#include "platform/terminal/repaint_pacing.h"

#include <algorithm>

namespace tavo {

int64_t RepaintDueInMs(std::optional<int64_t> last_repaint_ms, int64_t now_ms) {
  if (!last_repaint_ms) return 0;
  // Last at 100, now 110: 100 + 16 - 110 leaves 6 ms; from 116 on it is 0.
  return std::max<int64_t>(*last_repaint_ms + kRepaintIntervalMs - now_ms, 0);
}

bool RepaintPacing::TakeDue(int64_t now_ms) {
  if (!pending_ || RepaintDueInMs(last_repaint_ms_, now_ms) > 0) return false;
  pending_ = false;
  last_repaint_ms_ = now_ms;
  return true;
}

// Leaves last_repaint_ms_ as it was, so later pacing is unaffected.
bool RepaintPacing::TakePending() {
  const bool was_pending = pending_;
  pending_ = false;
  return was_pending;
}

std::optional<int64_t> RepaintPacing::DueInMs(int64_t now_ms) const {
  if (!pending_) return std::nullopt;
  return RepaintDueInMs(last_repaint_ms_, now_ms);
}

}  // namespace tavo
