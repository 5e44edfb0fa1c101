// The kitty keyboard protocol, with which a terminal reports every key of
// the PC keyboard: Shift alone, releases, the keypad, Pause and Print Screen.
// The program asks for it at start-up and hands it back on every way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo {

// The longest the program waits at start-up for the terminal's answers.
inline constexpr int kKittyProbeTimeoutMs = 100;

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

// What has arrived since the question: complete once the device attributes
// came; kitty when the flags came before them; typed is every other byte,
// keys the user typed meanwhile, in order.
struct ProbeAnswer {
  bool complete = false;
  bool kitty = false;
  std::string typed;
};
ProbeAnswer ReadProbeAnswer(std::string_view bytes);

// Handing the protocol back so that nothing the terminal encoded for the
// program reaches the shell. Release: the key that ended the program is
// still down; its release would come after the pop, so it is awaited, at
// most kReleaseWaitMs. Answer: the pop and the question have gone out, and
// everything up to the answer is the program's, to be dropped; a terminal
// answers in order, so this holds over any connection. The whole hand-back
// ends by kFenceDeadlineMs, answer or not.
inline constexpr int kReleaseWaitMs = 500;
inline constexpr int kFenceDeadlineMs = 1000;
enum class FencePhase { Release, Answer, Done };
enum class FenceEvent { Released, Answered, ReleaseTimeUp, DeadlineUp, HungUp };
// The phase after event; the pop and the question go out on the way from
// Release to Answer.
FencePhase NextFencePhase(FencePhase phase, FenceEvent event);

// What the bytes read from the terminal during the hand-back hold: done is
// how many front bytes are whole key events or reports (the rest may be the
// start of one); released when the key with make_code came up; answered
// when the device attributes came.
struct FenceScan {
  std::size_t done = 0;
  bool released = false;
  bool answered = false;
};
FenceScan ScanFenceBytes(std::string_view bytes, uint8_t make_code);

}  // namespace tavo
