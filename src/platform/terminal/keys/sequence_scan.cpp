#include "platform/terminal/keys/sequence_scan.h"

namespace tavo {
namespace {

constexpr ScanStep To(ScanPhase phase, ScanAction action) { return {ScanState{.phase = phase}, action}; }

ScanStep AfterEscape(char byte, bool alt) {
  if (OpensSequence(byte)) return {ScanState{.phase = ScanPhase::Sequence, .alt = alt}, ScanAction::Keep};
  if (alt) return To(ScanPhase::Escape, ScanAction::Reread);  // Alt with Esc; this byte is looked at after it
  if (OpensString(byte)) return To(ScanPhase::String, ScanAction::Keep);
  if (byte == kEscapeByte) return To(ScanPhase::EscapeEscape, ScanAction::Keep);
  return To(ScanPhase::Ground, ScanAction::KeepEnd);  // Alt with a key
}

// The order is the decoder's: a final byte ends, an intermediate is kept,
// a parameter only before any intermediate, and anything else breaks.
ScanStep InSequence(ScanState state, char byte) {
  if (!state.begun && IsPrivateMarker(byte)) {
    state.begun = true;
    state.marker = byte;
    const bool split = state.alt;
    state.alt = false;
    return {state, split ? ScanAction::Split : ScanAction::Keep};
  }
  if (EndsSequence(byte, state.marker)) return To(ScanPhase::Ground, ScanAction::KeepEnd);
  state.begun = true;
  if (IsIntermediateByte(byte)) {
    state.intermediates = true;
    return {state, ScanAction::Keep};
  }
  if (IsParameterByte(byte) && !state.intermediates) return {state, ScanAction::Keep};
  return To(ScanPhase::Ground, ScanAction::Reread);
}

// BEL ends an OSC string, and is taken to end any other string too: no
// string holds it.
ScanStep StepInString(char byte) {
  if (byte == kBellByte) return To(ScanPhase::Ground, ScanAction::EndString);
  if (byte == kEscapeByte) return To(ScanPhase::StringEscape, ScanAction::Skip);
  if (InString(byte)) return To(ScanPhase::String, ScanAction::Skip);
  return To(ScanPhase::Ground, ScanAction::CutString);
}

}  // namespace

ScanStep StepScan(const ScanState& state, char byte) {
  switch (state.phase) {
    case ScanPhase::Ground:
      return byte == kEscapeByte ? To(ScanPhase::Escape, ScanAction::Keep) : To(ScanPhase::Ground, ScanAction::KeepEnd);
    case ScanPhase::Escape: return AfterEscape(byte, false);
    case ScanPhase::EscapeEscape: return AfterEscape(byte, true);
    case ScanPhase::Sequence: return InSequence(state, byte);
    case ScanPhase::String: return StepInString(byte);
    case ScanPhase::StringEscape:
      return byte == '\\' ? To(ScanPhase::Ground, ScanAction::EndString) : To(ScanPhase::Escape, ScanAction::CutString);
  }
  return To(ScanPhase::Ground, ScanAction::KeepEnd);
}

}  // namespace tavo
