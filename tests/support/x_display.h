// Children of a test that must not outlive it, and a virtual X display for
// tests that run real terminals.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo::test {

// A child in a process group of its own, ended with its group whatever the
// test does: on destruction, and by the kernel if the test itself dies.
class Child {
 public:
  // Runs argv with the environment changed by set (NAME=value entries);
  // keep_fd stays open in the child, every other descriptor is closed.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& set, int keep_fd = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reaps the child if it ends within timeout; its wait status, else nullopt.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Xvfb on a display it picks itself (-displayfd), so no running display is
// touched; the number is read from the pipe it writes it to.
struct Display {
  std::unique_ptr<Child> server;
  std::string name;
};

// Starts Xvfb (at its full path) on a display of 800 x 600 x 24; the name
// is empty when it did not start.
Display StartXvfb(const std::string& xvfb);

}  // namespace tavo::test
