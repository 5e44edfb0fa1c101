// What a terminal that takes synchronized updates (DEC private mode 2026)
// shows: the bytes of an update (CSI ? 2026 h ... CSI ? 2026 l) only once
// its end has arrived, so a frame never appears half drawn, however the
// pseudo-terminal cuts it into reads.
#pragma once

#include <string>
#include <string_view>

namespace tavo::pty {

class SynchronizedUpdates {
 public:
  // Takes bytes as they are read; returns those to show now: everything up
  // to the end of the last whole update, or up to the bytes still held
  // because they may be the start of a marker.
  std::string Arrive(std::string_view bytes);
  // Hands over whatever is still held, when no more bytes will come.
  std::string Release();
  bool inside() const { return inside_; }

 private:
  std::string held_;
  bool inside_ = false;
};

}  // namespace tavo::pty
