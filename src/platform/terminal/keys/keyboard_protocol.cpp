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

ProbeAnswer ReadProbeAnswer(std::string_view bytes) {
  ProbeAnswer answer;
  while (!bytes.empty()) {
    const Decoded decoded = DecodeKey(bytes, DecoderOptions{});
    if (decoded.status == DecodeStatus::NeedMore) {
      answer.typed.append(bytes);  // a key still coming in, or a lone Esc
      break;
    }
    const std::string_view item = bytes.substr(0, std::max<std::size_t>(decoded.consumed, 1));
    bytes.remove_prefix(item.size());
    if (!decoded.key_event && IsReport(item, 'u')) {
      answer.kitty = answer.kitty || !answer.complete;
    } else if (!decoded.key_event && IsReport(item, 'c')) {
      answer.complete = true;
    } else {
      answer.typed.append(item);
    }
  }
  return answer;
}

// Once the pop is out, a late release is one of the bytes up to the answer
// and needs no waiting of its own.
FencePhase NextFencePhase(FencePhase phase, FenceEvent event) {
  if (event == FenceEvent::HungUp || event == FenceEvent::DeadlineUp) return FencePhase::Done;
  switch (phase) {
    case FencePhase::Release:
      return event == FenceEvent::Released || event == FenceEvent::ReleaseTimeUp ? FencePhase::Answer : phase;
    case FencePhase::Answer:
      return event == FenceEvent::Answered ? FencePhase::Done : phase;
    case FencePhase::Done:
      break;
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
    if (!decoded.key_event && IsReport(rest.substr(0, length), 'c')) scan.answered = true;
    if (decoded.key_event && decoded.action == KeyAction::Release && make_code != 0 &&
        decoded.make_code == make_code) {
      scan.released = true;
    }
    scan.done += length;
  }
  return scan;
}

}  // namespace tavo
