// The kitty keyboard protocol, with which a terminal reports every key of
// the PC keyboard: Shift alone, releases, the keypad, Pause and Print Screen.
// The program asks for it at start-up and hands it back on every way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/keys/sequence_scan.h"

namespace tavo {

// How long the answers to the start-up question are awaited, while the
// program runs on: a terminal silent that long is taken for one without the
// protocol, and an ending waits for them no longer than this from the
// question, unless they are arriving.
inline constexpr int kKittyProbeTimeoutMs = 1000;

// The question: the protocol's flags, then the primary device attributes,
// which every terminal answers, so that an answer to the first that comes
// before the second means the protocol is there.
inline constexpr std::string_view kKittyKeyboardProbe = "\x1b[?u\x1b[c";
// Takes back the flags that the push gave.
inline constexpr std::string_view kKittyKeyboardPop = "\x1b[<u";
// The primary device attributes alone: sent behind the pop, its answer marks
// where the terminal's bytes under the pushed flags end.
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
static_assert(kKittyKeyboardProbe.ends_with(kDeviceAttributesQuery));

// The flags asked for: Esc and Ctrl keys told apart, press, repeat and
// release events, the shifted and US-layout codes of a key, every key as
// a sequence (so Shift alone and the keypad are reported too), and the text
// a key typed (so the user's layout, AltGr included, gives its characters).
inline constexpr int kKittyDisambiguate = 1;
inline constexpr int kKittyEventTypes = 2;
inline constexpr int kKittyAlternateKeys = 4;
inline constexpr int kKittyAllKeys = 8;
inline constexpr int kKittyText = 16;
inline constexpr int kKittyFlags =
    kKittyDisambiguate | kKittyEventTypes | kKittyAlternateKeys | kKittyAllKeys | kKittyText;

// Pushes kKittyFlags on the terminal's stack of keyboard modes.
std::string KittyKeyboardPush();

// Whether to ask at all: not on the Linux console, whose own sequences are
// decoded, and not inside tmux or screen, which keep legacy keys. term and
// tmux are the variables TERM and TMUX, nullptr when unset.
bool MayAskForKittyKeyboard(const char* term, const char* tmux);

// The start-up question, answered while the program runs: Asked until an
// answer comes; Flagged when the flags came first and the attributes are on
// their way; then Kitty (the flags are to be pushed) or Legacy. The
// attributes alone mean no protocol; so does the deadline. Answers after
// the decision change nothing.
enum class ProbeState { Asked, Flagged, Kitty, Legacy };
enum class ProbeEvent { Flags, Attributes, DeadlineUp };
ProbeState NextProbeState(ProbeState state, ProbeEvent event);
// Whether the answer is still to come.
bool ProbeAwaited(ProbeState state);
// Which answer a whole control sequence is: CSI ? flags u, or the device
// attributes CSI ? ... c; nullopt for anything else.
std::optional<ProbeEvent> ProbeEventOf(std::string_view sequence);

// Handing the protocol back so that nothing the terminal encoded for the
// program reaches the shell. Release: the key that ended the program is
// still down; its release would come after the pop, so it is awaited, at
// most kReleaseWaitMs. Answer: the pop and the question have gone out, and
// everything up to the answer is the program's, to be dropped; a terminal
// answers in order, so this holds over any connection. The whole hand-back
// ends by its bound (FenceBoundMs), answer or not.
inline constexpr int kReleaseWaitMs = 500;
enum class FencePhase { Release, Answer, Done };
enum class FenceEvent { Released, Answered, ReleaseTimeUp, DeadlineUp, HungUp };
// The phase after event; the pop and the question go out on the way from
// Release to Answer.
FencePhase NextFencePhase(FencePhase phase, FenceEvent event);

// How long the hand-back waits for its answer: as long as the link needs.
// A terminal that has never answered gets kFenceDeadlineMs; one whose
// start-up answer came round_trip_ms after the question, kFenceRoundTrips
// times that, at least kFenceDeadlineMs and at most kFenceCapMs.
inline constexpr int kFenceDeadlineMs = 1000;
inline constexpr int kFenceRoundTrips = 4;
inline constexpr int kFenceCapMs = 5000;
int FenceBoundMs(std::optional<int64_t> round_trip_ms);
// When the hand-back stops waiting: at bound_end_ms, but while an answer is
// arriving (answer_coming) not before kQuietStringMs after its last byte,
// and never later than kFenceCapMs after start_ms.
int64_t FenceEndMs(int64_t start_ms, int64_t bound_end_ms, bool answer_coming, int64_t last_byte_ms);

// What the bytes read during the hand-back held so far, each byte looked at
// once as it comes, however long the units: released when the key with
// make_code came up; answered when the device attributes came; flags when
// the keyboard flags came before them (the start-up question's answer,
// when a fence reads it). scan and held are the unit still coming: held
// keeps a sequence short enough to be a key's (held_length counts on past
// it); strings and longer sequences are skipped. Fixed storage: a signal
// handler keeps one.
struct FenceScan {
  ScanState scan;
  char held[32]{};
  std::size_t held_length = 0;
  bool released = false;
  bool answered = false;
  bool flags = false;
};
void ScanFenceBytes(FenceScan& scan, std::string_view bytes, uint8_t make_code);

}  // namespace tavo
