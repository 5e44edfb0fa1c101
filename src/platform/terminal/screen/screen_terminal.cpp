#include "platform/terminal/screen/screen_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tavo::terminal {

int PickScreenFd() {
  if (::isatty(STDOUT_FILENO) == 1) return STDOUT_FILENO;
  // Standard output goes to a file or a pipe: the texts go there, and the
  // screen is drawn on the terminal the user sits at. This descriptor stays
  // open for the rest of the run and is not handed to any other program.
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    if (::isatty(tty) == 1) return tty;
    ::close(tty);
  }
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (::isatty(STDIN_FILENO) == 1 && flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return STDIN_FILENO;
  return -1;
}

LineFeed LineFeedOn(int fd) {
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return LineFeed::Down;
  const bool adds_return = (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
  return adds_return ? LineFeed::NewRow : LineFeed::Down;
}

}  // namespace tavo::terminal
