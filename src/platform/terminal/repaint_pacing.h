// When a repaint that a resize or a continue asked for is done. A storm of
// resizes would otherwise repaint the whole screen for every size it passes
// through: the first request of a quiet spell is served at once, later ones
// at most once every kRepaintIntervalMs, and the last is always served, at
// the size the storm left. A deadline exists only while a request waits, so
// an idle program has none.
#pragma once

#include <cstdint>
#include <optional>

namespace tavo {

// The shortest time between two repaints that requests ask for.
inline constexpr int64_t kRepaintIntervalMs = 16;

// The time until a waiting repaint may be done, 0 for now, the last one
// having been done at last_repaint_ms (none: never).
int64_t RepaintDueInMs(std::optional<int64_t> last_repaint_ms, int64_t now_ms);

class RepaintPacing {
 public:
  // A repaint was asked for.
  void Asked() { pending_ = true; }
  // Whether a repaint was asked for and not yet done.
  bool Pending() const { return pending_; }
  // Whether the waiting repaint is due now; when it is, it counts as done.
  bool TakeDue(int64_t now_ms);
  // Takes the waiting repaint, due or not (the program is ending).
  bool TakePending();
  // The time until the waiting repaint is due; none without one.
  std::optional<int64_t> DueInMs(int64_t now_ms) const;

 private:
  bool pending_ = false;
  std::optional<int64_t> last_repaint_ms_;
};

}  // namespace tavo
