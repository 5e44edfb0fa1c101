/*
 * Forks children that lead their own process groups, and starts Xvfb as one of them. StartXvfb
 * gives the child the write end of a pipe and reads the display number from the other end.
 * WaitExit keeps the wait status once the child is reaped, and the destructor relies on that to
 * leave a finished child alone.
 */
#include "support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "pc/monotonic_clock.h"

namespace tavo::test {

using Clock = tavo::MonotonicClock;
using namespace std::chrono_literals;

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& set, int keep_fd) {
  pid_ = ::fork();
  // The parent leaves here, with -1 when fork failed; the child never returns, it ends in execv or
  // _exit.
  if (pid_ != 0) return;
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep_fd) ::close(fd);
  }
  const int null_fd = ::open("/dev/null", O_RDWR);
  ::dup2(null_fd, STDIN_FILENO);
  // putenv keeps the pointer itself, which holds because set outlives the execv.
  for (const std::string& entry : set) ::putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}
Child::~Child() {
  // After a failed fork, -pid_ would be 1, another process; after reaping, the number may have
  // been reused.
  if (pid_ <= 0 || status_) return;
  ::kill(-pid_, SIGTERM);
  if (!WaitExit(1s)) {
    ::kill(-pid_, SIGKILL);
    WaitExit(5s);
  }
}
std::optional<int> Child::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // waitpid runs before the deadline test, so a zero timeout still checks once.
  while (!status_) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) {
      status_ = status;
    } else if (reaped < 0 || Clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  return status_;
}

Display StartXvfb(const std::string& xvfb) {
  Display display;
  int fds[2];
  if (::pipe(fds) != 0) return display;
  display.server = std::make_unique<Child>(std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]),
                                                                    "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                                           std::vector<std::string>{}, fds[1]);
  ::close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + 15s;
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd ready{fds[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char bytes[16];
    const ssize_t count = ::read(fds[0], bytes, sizeof bytes);
    // End of file shows only because the parent closed its own write end above.
    if (count <= 0) break;
    number.append(bytes, static_cast<std::size_t>(count));
  }
  ::close(fds[0]);
  // The newline proves the number is whole: "99\n" gives ":99", a bare "9" gives no name.
  if (number.find('\n') != std::string::npos) display.name = ":" + number.substr(0, number.find('\n'));
  return display;
}

}  // namespace tavo::test
