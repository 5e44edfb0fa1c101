// Raw mode of the controlling terminal and the signals around it: the
// terminal is restored on every way out, including fatal signals.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavo::terminal {

// Saves the terminal's modes and puts it into raw mode: no echo, no line
// buffering, no signal keys, no flow control, no output processing. False
// when fd is no terminal.
bool EnterRawMode(int fd);
// The descriptor the leave bytes go to: the terminal the frames are drawn on.
void SetScreenFd(int fd);
// Writes the leave bytes once, then puts the saved modes back, for good: a
// later stop and continue no longer takes the terminal. Never blocks: a
// terminal that takes no output loses the bytes but still gets its modes
// back. Async-signal-safe.
void RestoreTerminal();
// The bytes that put the screen back at exit (attributes, cursor). They are
// copied into the spare one of two fixed buffers, which then becomes the
// current one in one atomic store, so a signal always writes a whole copy.
void SetLeaveBytes(std::string_view bytes);
// Asks the terminal for a keyboard mode now (enter) and records what undoes
// it (leave): every hand-back writes leave, taking the terminal back after a
// stop writes enter again. Call once, after SetScreenFd and raw mode.
void EnterKeyboardMode(std::string_view enter, std::string_view leave);
// Hands the keyboard mode back so that nothing the terminal encoded under it
// is left for the shell: waits for the release of held_make_code (0: none),
// then writes the pop with a question behind it and reads and drops every
// byte up to the answer; pending is what the program read but did not
// decode yet. With no mode in force but the start-up question out, reads
// and drops up to its answer instead. Bounded as the link needs (at least
// a second, a few round trips, at most kFenceCapMs), ended early by an
// ending, a no-op when there is nothing to wait for.
// Async-signal-safe.
void FenceKeyboardMode(uint8_t held_make_code, std::string_view pending);
// Notes that the start-up question about the keyboard is out (true), or
// answered or given up (false). While it is out, a hand-back drops what the
// terminal sent, and a fence first reads up to the question's answer, at
// most until kKittyProbeTimeoutMs after it was asked, so that the answer
// never reaches the shell.
void NoteQuestionOut(bool out);
// Notes how long the terminal took to answer the start-up question: a
// fence then waits as long as such a link needs (FenceBoundMs); a terminal
// that never answered gets the short bound.
void NoteRoundTrip(int64_t round_trip_ms);
// The start-up question's answer as a fence read it, taken once: answered
// when the device attributes came; flags when the keyboard flags came first.
struct FencedAnswer {
  bool answered = false;
  bool flags = false;
};
FencedAnswer TakeFencedAnswer();
// Installs the handlers: fatal signals restore the terminal and then take
// their default action; ending signals (TERM, INT, QUIT, PIPE, HUP) are only
// noted (PendingEnding), so that the program closes down as on every other
// ending, and are forced from a handler, with the printer's job settled by
// its own thread (SetForcedClose) and the terminal restored, should the main
// loop not get there within 0.5 s, so that every ending is over within 1 s;
// stop and continue leave and re-enter raw mode; a resize or a continue is
// reported through TakeRepaintRequest.
void InstallSignalHandlers();
// Whether a resize or a continue asked for a full repaint since the last call.
bool TakeRepaintRequest();
// The signal of an ending that waits for the program to close down (SIGHUP
// also when the terminal's input ended); 0 for none. The first one counts.
int PendingEnding();
// Notes a hang-up found by the program itself, as SIGHUP would.
void NoteHangUp();
// Ends the process by the signal's default action.
[[noreturn]] void EndBySignal(int signal_number);
// The printer's thread that the forced end hands its close to: a byte
// written to request_fd asks for it, and done_fd turns readable once it is
// done (LptDevice::ForcedCloseFds); -1 for none.
void SetForcedClose(int request_fd, int done_fd);
// The read end of a pipe that becomes readable when a signal arrived, so
// that a blocked wait wakes up.
int WakeFd();
// Drains the wake pipe.
void DrainWake();

}  // namespace tavo::terminal
