// The PC's keyboard and timer interrupts as a program sees them: the hooks
// that a platform calls as keys and ticks happen.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/key.h"

namespace tavo {

// What the platform reports as it happens, like the PC's keyboard and timer
// interrupts: called only from inside Pump() and Wait(), on the program's thread.
// A key going down gives OnKeyDown, then OnKey with its word or, when it
// has none (Shift alone, Ctrl+1), OnKeyStroke with its make code. A key
// coming up gives only OnKeyStroke, with kReleaseBit added.
class InputHooks {
 public:
  virtual ~InputHooks() = default;
  // Any key press, Shift, Ctrl and Alt alone included.
  virtual void OnKeyDown() = 0;
  // A decoded key as it enters the buffer's view, in the order typed; false
  // keeps it out of the buffer.
  virtual bool OnKey(Key key) = 0;
  // Whether OnKey will take the next key itself, whatever it is (a pause is
  // on), so that a key may be shown to it even while the buffer is full.
  virtual bool TakesNextKey() const { return false; }
  // A key event that gives no word: the make code (0 when the key has no PC
  // counterpart), with kReleaseBit for a release. Never reaches the buffer.
  virtual void OnKeyStroke(uint8_t /*code*/) {}
  // One tick of the system timer, while tick counting is on. The platform
  // may deliver the ticks that passed while it slept all at once, one call
  // each, in order, before anything else that happened after them.
  virtual void OnTick() = 0;
  // How many more ticks the program sleeps through while it waits: the wait
  // must return once that many have been delivered (1: the next tick), at
  // once for 0, and no tick ends it for nullopt. Asked by Wait() before it
  // blocks, while tick counting is on, so that a wait costs one wake-up and
  // not one a tick.
  virtual std::optional<uint32_t> TicksUntilWake() const { return std::nullopt; }
};

}  // namespace tavo
