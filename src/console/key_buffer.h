// The BIOS-style key buffer that a platform keeps: keys pass the keyboard
// watch first, and a full buffer refuses the key.
#pragma once

#include <deque>
#include <optional>

#include "console/platform.h"

namespace tavo {

class KeyBuffer {
 public:
  // Offers a key press to the watch and then to the buffer; false when the
  // buffer is full and refuses it, so that the platform beeps.
  bool Offer(InputHooks* hooks, Key key) {
    if (hooks != nullptr && !hooks->OnKey(key)) return true;  // taken by the watch
    if (keys_.size() >= kKeyBufferSlots) return false;
    keys_.push_back(key);
    return true;
  }
  // The oldest waiting key, without taking it.
  std::optional<Key> Peek() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }
  // Takes the oldest waiting key; there must be one.
  Key Take() {
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void Clear() { keys_.clear(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace tavo
