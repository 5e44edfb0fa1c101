// Raw mode of the controlling terminal and the signals around it: the
// terminal is restored on every way out, including fatal signals.
#pragma once

#include <string_view>

namespace tavo::terminal {

// Saves the terminal's modes and puts it into raw mode: no echo, no line
// buffering, no signal keys, no flow control. False when fd is no terminal.
bool EnterRawMode(int fd);
// Puts the saved modes back and writes the leave bytes once. Async-signal-safe.
void RestoreTerminal();
// The bytes that put the screen back at exit (attributes, cursor); copied
// into a fixed buffer so that a signal handler can write them.
void SetLeaveBytes(std::string_view bytes);
// The terminal the screen is drawn on, which the leave bytes go to
// (standard output unless set).
void SetScreenFd(int fd);
// Installs the handlers: termination and fatal signals restore the terminal
// and then take their default action; stop and continue leave and re-enter
// raw mode; a resize or a continue is reported through TakeRepaintRequest.
void InstallSignalHandlers();
// Whether a resize or a continue asked for a full repaint since the last call.
bool TakeRepaintRequest();
// The read end of a pipe that becomes readable when a signal arrived, so
// that a blocked wait wakes up.
int WakeFd();
// Drains the wake pipe.
void DrainWake();

}  // namespace tavo::terminal
