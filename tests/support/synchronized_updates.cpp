#include "support/synchronized_updates.h"

#include <algorithm>
#include <utility>

namespace tavo::pty {
namespace {

constexpr std::string_view kBegin = "\x1b[?2026h";
constexpr std::string_view kEnd = "\x1b[?2026l";

// How many bytes at the end of text could begin the marker: they are held
// until the next read tells.
std::size_t MarkerStartAtEnd(std::string_view text, std::string_view marker) {
  for (std::size_t length = std::min(text.size(), marker.size() - 1); length > 0; --length) {
    if (text.ends_with(marker.substr(0, length))) return length;
  }
  return 0;
}

}  // namespace

std::string SynchronizedUpdates::Arrive(std::string_view bytes) {
  held_.append(bytes);
  std::size_t shown = 0;  // bytes of held_ that may be shown
  for (;;) {
    const std::string_view rest = std::string_view(held_).substr(shown);
    const std::string_view marker = inside_ ? kEnd : kBegin;
    const std::size_t at = rest.find(marker);
    if (at == std::string_view::npos) {
      if (!inside_) shown += rest.size() - MarkerStartAtEnd(rest, kBegin);
      break;
    }
    // An update's bytes are shown with its end; bytes before a beginning at once.
    shown += inside_ ? at + marker.size() : at;
    inside_ = !inside_;
  }
  std::string now = held_.substr(0, shown);
  held_.erase(0, shown);
  return now;
}

std::string SynchronizedUpdates::Release() {
  inside_ = false;
  return std::exchange(held_, {});
}

}  // namespace tavo::pty
