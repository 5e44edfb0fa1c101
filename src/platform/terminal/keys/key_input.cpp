#include "platform/terminal/keys/key_input.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "pc/pc_keys.h"

namespace tavo {
namespace {

bool IsAlt(uint8_t make_code) { return make_code == MakeCodeOf(PcKey::LeftAlt); }

// The last key down: a press or repeat names it, its own release clears it.
uint8_t HeldAfter(uint8_t held, const Decoded& event) {
  if (event.action != KeyAction::Release) return event.make_code != 0 ? event.make_code : held;
  return event.make_code == held ? 0 : held;
}

}  // namespace

int EscapeTimeoutMs(const char* escdelay) {
  if (escdelay == nullptr) return kEscapeTimeoutMs;
  const char* end = escdelay + std::strlen(escdelay);
  int timeout_ms = 0;
  const auto [stop, error] = std::from_chars(escdelay, end, timeout_ms);
  const bool whole = error == std::errc{} && stop == end && stop != escdelay;
  return whole && timeout_ms >= 0 && timeout_ms <= kLongestEscapeTimeoutMs ? timeout_ms : kEscapeTimeoutMs;
}

std::optional<Key> StepAltEntry(AltEntry& entry, const Decoded& event) {
  if (event.action == KeyAction::Release) {
    if (!IsAlt(event.make_code) || !entry.active) return std::nullopt;
    const uint8_t code = entry.code;
    entry = AltEntry{};
    if (code == 0) return std::nullopt;
    return Key{code, 0x00};
  }
  if (event.alt_digit) {
    entry.active = true;
    entry.code = static_cast<uint8_t>(entry.code * 10 + *event.alt_digit);  // the PC keeps the low byte
  } else if (!IsAlt(event.make_code)) {
    entry = AltEntry{};
  }
  return std::nullopt;
}

// The wait for the rest of a sequence counts from the last bytes that came,
// so that a long answer arriving in pieces is read whole, and an arrow key
// over a slow link stays one key.
void KeyInput::Add(std::string_view bytes, int64_t now_ms) {
  if (bytes.empty()) return;
  last_byte_ms_ = now_ms;
  bytes_.append(bytes);
}

void KeyInput::Deliver(int64_t now_ms, InputHooks* hooks, KeyBuffer& keys) {
  const auto deadline_ms = DeadlineMs();
  const bool final = deadline_ms && now_ms >= *deadline_ms;
  while (!bytes_.empty()) {
    const Decoded decoded = final ? DecodeFinal(bytes_, options_) : DecodeKey(bytes_, options_);
    if (decoded.status == DecodeStatus::NeedMore) break;
    const std::size_t length = std::max<std::size_t>(decoded.consumed, 1);
    if (!decoded.key_event) StepProbe(std::string_view(bytes_).substr(0, length));
    bytes_.erase(0, length);
    DeliverOne(decoded, hooks, keys);
  }
}

// Releases are strokes only; presses and repeats are key-downs, then a word
// or, for a key that gives none, a stroke. Reports are no key at all. A word
// beyond the buffer's waiting bound is thrown away without a sound.
void KeyInput::DeliverOne(const Decoded& event, InputHooks* hooks, KeyBuffer& keys) {
  if (!event.key_event) return;
  const std::optional<Key> typed = StepAltEntry(alt_entry_, event);
  held_make_code_ = HeldAfter(held_make_code_, event);
  if (event.action == KeyAction::Release) {
    if (hooks != nullptr) hooks->OnKeyStroke(static_cast<uint8_t>(event.make_code | kReleaseBit));
    if (typed) keys.Arrive(*typed);
    return;
  }
  if (hooks != nullptr) hooks->OnKeyDown();
  if (event.status == DecodeStatus::Key) {
    keys.Arrive(event.key);
  } else if (hooks != nullptr) {
    hooks->OnKeyStroke(event.make_code);
  }
}

// A report that answers the start-up question steps it; others are dropped.
void KeyInput::StepProbe(std::string_view report) {
  if (const std::optional<ProbeEvent> answer = ProbeEventOf(report)) probe_ = NextProbeState(probe_, *answer);
}

std::optional<int64_t> KeyInput::DeadlineMs() const {
  if (bytes_.empty() || !timeout_ms_) return std::nullopt;
  return last_byte_ms_ + *timeout_ms_;
}

}  // namespace tavo
