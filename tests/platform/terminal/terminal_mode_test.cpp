// The terminal hand-back as signal handlers do it, each case in a child
// process of its own, since the handlers and the saved state are global.
#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pc/monotonic_clock.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[512];
  for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(count));
  return bytes;
}

// Waits for the child to end; -1 when it is still there after the timeout
// (it is then killed).
int WaitStatus(pid_t child, std::chrono::milliseconds timeout) {
  const auto deadline = tavo::MonotonicClock::now() + timeout;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (tavo::MonotonicClock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return status;
}

// The main program rewrites the leave bytes all the time, as it does after
// every frame; a SIGTERM that lands at any moment writes one whole copy,
// never a mix of two.
void RunLeaveRounds(int first_round, int count, const std::string& first, const std::string& second);

TEST(TerminalModeLeaveBytes, SignalWritesOneWholeCopy) {
  const std::string first(250, 'a');
  const std::string second(250, 'b');
  // An ending signal is carried out by the program's own loop or, failing
  // that, by the forced end a moment later; these children never reach a
  // loop's end, so the rounds run ten at a time.
  constexpr int kRounds = 60;
  constexpr int kAtOnce = 10;
  for (int batch = 0; batch < kRounds; batch += kAtOnce) {
    RunLeaveRounds(batch, kAtOnce, first, second);
  }
}

// Rounds first .. first + count - 1 of the test above, side by side.
void RunLeaveRounds(int first_round, int count, const std::string& first, const std::string& second) {
  struct Round {
    pid_t child = -1;
    int screen = -1;
  };
  std::vector<Round> rounds;
  for (int round = 0; round < count; ++round) {
    int screen[2];
    int ready[2];
    ASSERT_EQ(::pipe(screen), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(screen[0]);
      ::close(ready[0]);
      terminal::SetScreenFd(screen[1]);
      terminal::InstallSignalHandlers();
      terminal::SetLeaveBytes(first);
      ::close(ready[1]);
      for (;;) {
        terminal::SetLeaveBytes(second);
        terminal::SetLeaveBytes(first);
      }
    }
    ::close(screen[1]);
    ::close(ready[1]);
    EXPECT_EQ(ReadAll(ready[0]), "");  // the end of the pipe: the child is copying
    ::close(ready[0]);
    rounds.push_back({child, screen[0]});
  }
  for (int round = 0; round < count; ++round) {
    std::this_thread::sleep_for(std::chrono::microseconds(100 * ((first_round + round) % 7)));
    ::kill(rounds[round].child, SIGTERM);
  }
  for (int round = 0; round < count; ++round) {
    SCOPED_TRACE("round " + std::to_string(first_round + round));
    const int status = WaitStatus(rounds[round].child, 10s);
    const std::string written = ReadAll(rounds[round].screen);
    ::close(rounds[round].screen);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(written == first || written == second) << written;
  }
}

// A screen that takes no more output: the hand-back gives up on the bytes
// in a short while and leaves the descriptor blocking, as the shell that
// shares it expects.
TEST(TerminalModeLeaveBytes, FullScreenNeitherBlocksNorStaysNonBlocking) {
  int screen[2];
  ASSERT_EQ(::pipe(screen), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(screen[0]);
    ::fcntl(screen[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    while (::write(screen[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(screen[1], F_SETFL, 0);
    terminal::SetScreenFd(screen[1]);
    terminal::SetLeaveBytes("leave");
    terminal::RestoreTerminal();
    ::_exit((::fcntl(screen[1], F_GETFL) & O_NONBLOCK) == 0 ? 0 : 1);
  }
  ::close(screen[1]);
  const int status = WaitStatus(child, 10s);
  ::close(screen[0]);
  ASSERT_NE(status, -1) << "the hand-back blocked";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the descriptor stayed non-blocking";
}

}  // namespace
}  // namespace tavo
