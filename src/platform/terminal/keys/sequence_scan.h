// Where each unit of the terminal's bytes ends, found one byte at a time:
// the control sequences that may run long (a terminal's answer listing its
// features, a parameter stream that never ends) and the strings (OSC, DCS,
// APC, PM, SOS) that a terminal sends in answer to queries and that are
// never keys. The key input and the hand-back's fence keep this state
// between reads, so that each byte is looked at once however long the unit.
#pragma once

#include <cstdint>

namespace tavo {

// How long a string or a terminal's report that has begun waits for its
// next byte before what came of it is dropped: no key sends one, so it may
// wait longer than a key's sequence, for the gaps of a slow link.
inline constexpr int kQuietStringMs = 1000;

inline constexpr char kEscapeByte = '\x1b';
inline constexpr char kBellByte = '\x07';

// The bytes of a control sequence: parameters 0x30-0x3F, the first of them
// perhaps a private marker (< = > ?), intermediates 0x20-0x2F, one final
// byte 0x40-0x7E. rxvt ends a key's sequence with '$' for Shift, where
// ECMA-48 has an intermediate byte; a report (with a marker) keeps '$' as an
// intermediate.
constexpr bool IsParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
constexpr bool IsPrivateMarker(char c) { return c >= 0x3C && c <= 0x3F; }
constexpr bool IsIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
constexpr bool EndsSequence(char c, char marker = 0) { return (c >= 0x40 && c <= 0x7E) || (c == '$' && marker == 0); }
// The byte after ESC that opens a sequence: CSI [ or SS3 O.
constexpr bool OpensSequence(char c) { return c == '[' || c == 'O'; }
// The byte after ESC that opens a string: OSC ], DCS P, APC _, PM ^, SOS X.
constexpr bool OpensString(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }
// What a string holds: the format effectors BS to CR, text, and UTF-8 (a
// title, a colour name). BEL ends a string; ESC starts its end, ST.
constexpr bool InString(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return (byte >= 0x08 && byte <= 0x0D) || (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
}

// Ground: between units, or in one that the next byte may end (a
// character, Alt with a key). Escape: after ESC. EscapeEscape: after ESC
// ESC, Alt with Esc or with a sequence. Sequence: after ESC [ or ESC O
// (perhaps behind an Alt ESC) and parameter or intermediate bytes. String:
// inside a string. StringEscape: an ESC inside a string, ST or not.
enum class ScanPhase : uint8_t { Ground, Escape, EscapeEscape, Sequence, String, StringEscape };

// marker: a sequence's private marker, 0 for none; begun: a byte came after
// the introducer, so no marker can come now; intermediates: one came, so a
// parameter byte breaks the sequence; alt: an Alt ESC stands before it.
struct ScanState {
  ScanPhase phase = ScanPhase::Ground;
  char marker = 0;
  bool begun = false;
  bool intermediates = false;
  bool alt = false;
};

// What to do with a byte:
// Keep: it belongs to the unit that is still coming (a string's introducer
//   included); no key can be decoded yet.
// KeepEnd: keep it; the units so far may be whole now.
// Skip: a byte inside a string; it is not kept.
// EndString: the string is whole, this byte its last: the string is no key
//   and nothing of it is kept.
// Split: keep it; the Alt ESC before the sequence was the Esc key on its
//   own, since no key sends a report: the unit coming starts one byte later.
// Reread: the unit before ends without this byte (a sequence broken, the
//   first ESC of ESC ESC alone): step it again in the state given; in
//   Escape, the unit coming starts at the last ESC kept.
// CutString: the string was cut off by this byte, which cannot be in it:
//   nothing of it is kept; step the byte again in the state given (in
//   Escape, after an ESC that was no ST: it starts the unit coming).
enum class ScanAction : uint8_t { Keep, KeepEnd, Skip, EndString, Split, Reread, CutString };

struct ScanStep {
  ScanState state;
  ScanAction action;
};

// The next state, and what the byte is: a pure decision, one byte at a time.
ScanStep StepScan(const ScanState& state, char byte);

// Whether a unit is still coming.
constexpr bool UnitOpen(const ScanState& state) { return state.phase != ScanPhase::Ground; }
// Whether the unit coming can be no key: a string, or a sequence with a
// private marker (a terminal's report). Such a unit waits for its end
// longer than a key's sequence, and is never typed.
constexpr bool NoKeyComing(const ScanState& state) {
  return state.phase == ScanPhase::String || state.phase == ScanPhase::StringEscape ||
         (state.phase == ScanPhase::Sequence && state.marker != 0);
}

}  // namespace tavo
