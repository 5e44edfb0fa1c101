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

FenceScan ScanFenceBytes(std::string_view bytes, uint8_t make_code) {
  FenceScan scan;
  while (scan.done < bytes.size()) {
    const std::string_view rest = bytes.substr(scan.done);
    const Decoded decoded = DecodeKey(rest, DecoderOptions{});
    if (decoded.status == DecodeStatus::NeedMore) break;
    const std::size_t length = std::max<std::size_t>(decoded.consumed, 1);
    const bool report = !decoded.key_event;
    if (report && !scan.answered && IsReport(rest.substr(0, length), 'u')) scan.flags = true;
    if (report && IsReport(rest.substr(0, length), 'c')) scan.answered = true;
    if (decoded.key_event && decoded.action == KeyAction::Release && make_code != 0 && decoded.make_code == make_code) {
      scan.released = true;
    }
    scan.done += length;
  }
  return scan;
}

}  // namespace tavo
