#include "platform/terminal/keys/keyboard_protocol.h"

#include <algorithm>
#include <array>

#include "platform/terminal/keys/key_decoder.h"

namespace tavo {
namespace {

// Values of TERM under which the protocol is not asked for, by their start.
constexpr auto kLegacyTerms = std::to_array<std::string_view>({
    "linux",   // the Linux console: its own Pause and function keys
    "tmux",    // tmux passes legacy keys only
    "screen",  // GNU screen, and tmux under its older name
    "dumb",    // no escape sequences at all
});

// A report is CSI ? parameters final; the final byte tells which.
bool IsReport(std::string_view item, char final) {
  return item.size() >= 4 && item.substr(0, 3) == "\x1b[?" && item.back() == final;
}

}  // namespace

std::string KittyKeyboardPush() { return "\x1b[>" + std::to_string(kKittyFlags) + "u"; }

bool MayAskForKittyKeyboard(const char* term, const char* tmux) {
  if (tmux != nullptr && *tmux != '\0') return false;
  if (term == nullptr || *term == '\0') return false;
  const std::string_view name(term);
  return std::ranges::none_of(kLegacyTerms, [&](std::string_view legacy) { return name.starts_with(legacy); });
}

// The flags that come after the attributes answer no question of ours.
ProbeState NextProbeState(ProbeState state, ProbeEvent event) {
  if (!ProbeAwaited(state)) return state;
  switch (event) {
    case ProbeEvent::Flags: return ProbeState::Flagged;
    case ProbeEvent::Attributes: return state == ProbeState::Flagged ? ProbeState::Kitty : ProbeState::Legacy;
    case ProbeEvent::DeadlineUp: break;
  }
  return ProbeState::Legacy;
}

bool ProbeAwaited(ProbeState state) { return state == ProbeState::Asked || state == ProbeState::Flagged; }

std::optional<ProbeEvent> ProbeEventOf(std::string_view sequence) {
  if (IsReport(sequence, 'u')) return ProbeEvent::Flags;
  if (IsReport(sequence, 'c')) return ProbeEvent::Attributes;
  return std::nullopt;
}

// Once the pop is out, a late release is one of the bytes up to the answer
// and needs no waiting of its own.
FencePhase NextFencePhase(FencePhase phase, FenceEvent event) {
  if (event == FenceEvent::HungUp || event == FenceEvent::DeadlineUp) return FencePhase::Done;
  switch (phase) {
    case FencePhase::Release:
      return event == FenceEvent::Released || event == FenceEvent::ReleaseTimeUp ? FencePhase::Answer : phase;
    case FencePhase::Answer: return event == FenceEvent::Answered ? FencePhase::Done : phase;
    case FencePhase::Done: break;
  }
  return FencePhase::Done;
}

int FenceBoundMs(std::optional<int64_t> round_trip_ms) {
  if (!round_trip_ms) return kFenceDeadlineMs;
  const int64_t wanted_ms = kFenceRoundTrips * std::max<int64_t>(*round_trip_ms, 0);
  return static_cast<int>(std::clamp<int64_t>(wanted_ms, kFenceDeadlineMs, kFenceCapMs));
}

int64_t FenceEndMs(int64_t start_ms, int64_t bound_end_ms, bool answer_coming, int64_t last_byte_ms) {
  if (!answer_coming) return bound_end_ms;
  return std::min(std::max(bound_end_ms, last_byte_ms + kQuietStringMs), start_ms + kFenceCapMs);
}

namespace {

void Hold(FenceScan& scan, char byte) {
  if (scan.held_length < sizeof scan.held) scan.held[scan.held_length] = byte;
  if (scan.held_length <= sizeof scan.held) ++scan.held_length;
}

// A whole sequence: an answer by its marker and final byte, however long;
// a key's, the release awaited or not.
void JudgeSequence(FenceScan& scan, char marker, char final, uint8_t make_code) {
  if (marker == '?') {
    if (final == 'c') scan.answered = true;
    if (final == 'u' && !scan.answered) scan.flags = true;
    return;
  }
  if (marker != 0 || scan.held_length > sizeof scan.held || make_code == 0) return;
  const Decoded decoded = DecodeKey(std::string_view(scan.held, scan.held_length), DecoderOptions{});
  if (decoded.key_event && decoded.action == KeyAction::Release && decoded.make_code == make_code) {
    scan.released = true;
  }
}

void TakeFenceByte(FenceScan& scan, char byte, uint8_t make_code) {
  const ScanState before = scan.scan;
  const ScanStep step = StepScan(before, byte);
  scan.scan = step.state;
  switch (step.action) {
    case ScanAction::Keep:
      if (!UnitOpen(before)) scan.held_length = 0;
      Hold(scan, byte);
      return;
    case ScanAction::Split:  // the Esc key before the report is no part of it
      std::copy(scan.held + 1, scan.held + std::min(scan.held_length, sizeof scan.held), scan.held);
      --scan.held_length;
      Hold(scan, byte);
      return;
    case ScanAction::KeepEnd:
      if (before.phase != ScanPhase::Sequence) return;
      Hold(scan, byte);
      JudgeSequence(scan, before.marker, byte, make_code);
      return;
    case ScanAction::Skip:
    case ScanAction::EndString: return;
    case ScanAction::Reread:
    case ScanAction::CutString:
      scan.held_length = 0;
      if (step.state.phase == ScanPhase::Escape) Hold(scan, kEscapeByte);
      TakeFenceByte(scan, byte, make_code);
      return;
  }
}

}  // namespace

void ScanFenceBytes(FenceScan& scan, std::string_view bytes, uint8_t make_code) {
  for (const char byte : bytes) TakeFenceByte(scan, byte, make_code);
}

}  // namespace tavo
