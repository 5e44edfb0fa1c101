// The terminal the screen is drawn on, chosen once at start-up.
#pragma once

#include "platform/terminal/screen/renderer.h"

namespace tavo::terminal {

// Standard output when it is a terminal. With standard output redirected:
// the controlling terminal, or else standard input when it is a terminal
// open for writing. -1 when there is none: nothing is drawn then.
int PickScreenFd();

// What a lone LF does on that terminal, by its output modes as they stand:
// LineFeed::NewRow when its driver adds a CR (OPOST and ONLCR, left on when
// standard input is no terminal and raw mode is not entered).
LineFeed LineFeedOn(int fd);

}  // namespace tavo::terminal
