// The terminal the screen is drawn on, chosen once at start-up.
#pragma once

namespace tavo::terminal {

// Standard output when it is a terminal. With standard output redirected:
// the controlling terminal, or else standard input when it is a terminal
// open for writing. -1 when there is none: nothing is drawn then.
int PickScreenFd();

}  // namespace tavo::terminal
