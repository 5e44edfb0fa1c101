#include "platform/terminal/keys/key_input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "pc/pc_keys.h"

namespace tavo {
namespace {

// The undecoded bytes that may be the start of the start-up question's
// answer (CSI ?), perhaps behind the user's Esc.
constexpr auto kAnswerStarts = std::to_array<std::string_view>({
    "\x1b",       // its first byte, or a lone Esc
    "\x1b[",      // its first two, or a cursor key coming
    "\x1b\x1b",   // an Esc, then its first byte
    "\x1b\x1b[",  // an Esc, then its first two
});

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
  for (const char byte : bytes) Take(byte);
}

void KeyInput::Take(char byte) { Act(StepScan(scan_, byte), byte); }

void KeyInput::Act(const ScanStep& step, char byte) {
  switch (step.action) {
    case ScanAction::Keep: Keep(byte, step.state); break;
    case ScanAction::KeepEnd: KeepEnd(byte); break;
    case ScanAction::Skip: break;
    case ScanAction::EndString: DropOpenUnit(); break;
    case ScanAction::Split:
      ++open_start_;  // the Esc key before it is a unit of its own
      Keep(byte, step.state);
      break;
    case ScanAction::Reread:
      if (skipping_) DropOpenUnit();  // a sequence too long to keep, broken: noise
      if (step.state.phase == ScanPhase::Escape) open_start_ = bytes_.size() - 1;
      scan_ = step.state;
      Take(byte);
      return;
    case ScanAction::CutString:
      DropOpenUnit();
      if (step.state.phase == ScanPhase::Escape) {
        open_start_ = bytes_.size();
        bytes_.push_back(kEscapeByte);
      }
      scan_ = step.state;
      Take(byte);
      return;
  }
  scan_ = step.state;
}

// A sequence that outgrows the bound keeps only what says what it is: its
// introducer and its marker.
void KeyInput::Keep(char byte, const ScanState& next) {
  if (!UnitOpen(scan_)) open_start_ = bytes_.size();
  if (skipping_) return;
  if (next.phase == ScanPhase::Sequence && bytes_.size() - open_start_ >= kLongestHeldSequence) {
    const std::size_t alt = bytes_[open_start_ + 1] == kEscapeByte ? 1 : 0;
    bytes_.resize(open_start_ + 2 + alt + (next.marker != 0 ? 1 : 0));
    skipping_ = true;
    return;
  }
  bytes_.push_back(byte);
}

// A report skipped keeps its final byte, so that its kind is still known
// (the start-up question's answer); any other sequence skipped is dropped.
void KeyInput::KeepEnd(char byte) {
  if (skipping_ && scan_.marker == 0) {
    DropOpenUnit();
    return;
  }
  skipping_ = false;
  bytes_.push_back(byte);
}

// What came before a unit that is dropped is taken as it is: the bytes
// after it must not join it, as they would not had the unit been read
// before them.
void KeyInput::DropOpenUnit() {
  bytes_.resize(std::min(open_start_, bytes_.size()));
  if (!bytes_.empty() && (seals_.empty() || seals_.back() < bytes_.size())) seals_.push_back(bytes_.size());
  skipping_ = false;
}

// At the deadline a string or a skipped sequence that never ended is
// dropped; the bytes of any other unit are taken as they are.
void KeyInput::SettleOpenUnit() {
  if (NoKeyComing(scan_) && scan_.phase != ScanPhase::Sequence) DropOpenUnit();
  if (skipping_) DropOpenUnit();
  scan_ = ScanState{};
}

void KeyInput::Deliver(int64_t now_ms, InputHooks* hooks, KeyBuffer& keys) {
  const auto deadline_ms = DeadlineMs();
  const bool final = deadline_ms && now_ms >= *deadline_ms;
  if (final) SettleOpenUnit();
  std::size_t front = 0;
  std::size_t seal = 0;  // the first of seals_ after front
  while (front < bytes_.size()) {
    while (seal < seals_.size() && seals_[seal] <= front) ++seal;
    const bool sealed = seal < seals_.size();
    if (!final && !sealed && UnitOpen(scan_) && open_start_ <= front) break;
    const std::string_view rest =
        std::string_view(bytes_).substr(front, sealed ? seals_[seal] - front : std::string::npos);
    const Decoded decoded = final || sealed ? DecodeFinal(rest, options_) : DecodeKey(rest, options_);
    if (decoded.status == DecodeStatus::NeedMore) break;
    const std::size_t length = std::min(std::max<std::size_t>(decoded.consumed, 1), rest.size());
    if (!decoded.key_event) StepProbe(rest.substr(0, length), now_ms);
    front += length;
    DeliverOne(decoded, hooks, keys);
  }
  bytes_.erase(0, front);
  open_start_ -= std::min(open_start_, front);
  std::erase_if(seals_, [&](std::size_t at) { return at <= front; });
  for (std::size_t& at : seals_) at -= front;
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
void KeyInput::StepProbe(std::string_view report, int64_t now_ms) {
  const std::optional<ProbeEvent> answer = ProbeEventOf(report);
  if (!answer) return;
  if (!first_answer_ms_) first_answer_ms_ = now_ms;
  const ProbeState before = probe_;
  probe_ = NextProbeState(probe_, *answer);
  // The flags came: the device attributes are on their way behind them,
  // however slow the link, and are waited for a while longer.
  if (probe_ == ProbeState::Flagged && before != ProbeState::Flagged) {
    answer_deadline_ms_ = std::max(answer_deadline_ms_, now_ms + kQuietStringMs);
  }
}

// While the terminal owes the start-up answer, an Esc with nothing after it
// that shows what it is may be the answer's first byte, over a link slower
// than the Esc timeout: it waits for the answer's deadline.
bool KeyInput::HeldForAnswer() const {
  if (!ProbeAwaited(probe_) || open_start_ != 0 || !UnitOpen(scan_)) return false;
  return std::ranges::find(kAnswerStarts, std::string_view(bytes_)) != kAnswerStarts.end();
}

std::optional<int64_t> HeldDeadlineMs(HeldKind kind, int64_t last_byte_ms, std::optional<int> timeout_ms,
                                      int64_t answer_deadline_ms) {
  switch (kind) {
    case HeldKind::Nothing: return std::nullopt;
    case HeldKind::NoKey: return last_byte_ms + kQuietStringMs;
    case HeldKind::AnswerStart: return std::max(last_byte_ms + timeout_ms.value_or(0), answer_deadline_ms);
    case HeldKind::Skipped: return last_byte_ms + timeout_ms.value_or(kQuietStringMs);
    case HeldKind::Keys: break;
  }
  if (!timeout_ms) return std::nullopt;
  return last_byte_ms + *timeout_ms;
}

HeldKind KeyInput::Held() const {
  if (bytes_.empty()) return HeldKind::Nothing;
  if (NoKeyComing(scan_)) return HeldKind::NoKey;
  if (HeldForAnswer()) return HeldKind::AnswerStart;
  if (skipping_) return HeldKind::Skipped;
  return HeldKind::Keys;
}

std::optional<int64_t> KeyInput::DeadlineMs() const {
  return HeldDeadlineMs(Held(), last_byte_ms_, timeout_ms_, answer_deadline_ms_);
}

}  // namespace tavo
