// The BIOS-style key buffer that a platform keeps, and the keys that wait
// for room in it. A pasted or fast-typed text is never cut at the buffer's
// 15 slots: what does not fit waits in order and moves in as the program
// takes keys. A key is pressed, for the keyboard watch, when it moves into
// the buffer's view, so the watch sees the keys in the order they were typed.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "pc/input_hooks.h"
#include "pc/key.h"

namespace tavo {

// Keys that may wait for room: a mebibyte of pasted text is at least this
// many keys. Keys beyond it are thrown away.
inline constexpr std::size_t kWaitingKeysLimit = std::size_t{1} << 20;

class KeyBuffer {
 public:
  // The keyboard watch, or nullptr for none.
  void SetWatch(InputHooks* watch) { watch_ = watch; }

  // A key from the keyboard: it waits behind the keys before it and moves in
  // when there is room. False when it lies beyond the bound and is thrown away.
  bool Arrive(Key key) {
    if (waiting_.size() >= kWaitingKeysLimit) return false;
    waiting_.push_back(key);
    MoveIn();
    return true;
  }

  // Moves waiting keys in, oldest first, each shown to the watch on its way,
  // while the buffer has room or the watch takes every key (a pause is on).
  // True when any key moved.
  bool MoveIn() {
    bool moved = false;
    while (!waiting_.empty() && (HasRoom() || (watch_ != nullptr && watch_->TakesNextKey()))) {
      const Key key = waiting_.front();
      waiting_.pop_front();
      moved = true;
      if (watch_ != nullptr && !watch_->OnKey(key)) continue;  // taken by the watch
      if (!HasRoom()) {
        // The watch said it would take it but passed it on: it waits again, first.
        waiting_.push_front(key);
        break;
      }
      keys_.push_back(key);
    }
    return moved;
  }

  // The oldest buffered key, without taking it.
  std::optional<Key> Peek() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }
  // Takes the oldest buffered key (there must be one); a waiting key moves into its slot.
  Key Take() {
    const Key key = keys_.front();
    keys_.pop_front();
    MoveIn();
    return key;
  }
  // Drops the type-ahead: the buffered keys and those waiting for room.
  void Clear() {
    keys_.clear();
    waiting_.clear();
  }

  std::size_t buffered() const { return keys_.size(); }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  bool HasRoom() const { return keys_.size() < kKeyBufferSlots; }

  InputHooks* watch_ = nullptr;
  std::deque<Key> keys_;
  std::deque<Key> waiting_;
};

}  // namespace tavo
