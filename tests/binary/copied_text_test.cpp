// What a user copies from the screen: the built program inside a real tmux,
// whose capture-pane gives the text of its cells. Full blocks go as blanks
// on their colour, so the result screen's text holds no U+2588.
#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pc/monotonic_clock.h"
#include "support/command_output.h"
#include "support/system_tool.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using Clock = tavo::MonotonicClock;
using namespace std::chrono_literals;

// What a command writes, its errors included.
std::string Output(const std::string& command) { return test::RunCommand(command, true).output; }

// A tmux server of the test's own, on a socket in a directory of its own.
class Tmux {
 public:
  Tmux(std::string tmux, const std::string& dir)
      : command_(std::move(tmux) + " -S " + dir + "/socket -f " + dir + "/conf") {
    // 256 colours: the type then has bright backgrounds.
    std::ofstream(dir + "/conf") << "set -g default-terminal tmux-256color\n";
  }
  ~Tmux() { Run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  std::string Run(const std::string& arguments) const { return Output(command_ + " " + arguments); }
  // Waits until the pane's text holds the text; the pane's text then.
  std::string WaitForText(const std::string& text) const {
    std::string pane;
    for (const auto deadline = Clock::now() + 15s; Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
      pane = Run("capture-pane -p -t tavo");
      if (pane.find(text) != std::string::npos) break;
    }
    return pane;
  }

 private:
  std::string command_;
};

TEST(CopiedText, TheResultScreenHoldsNoBlockGlyph) {
  const test::SystemToolPath tmux_path = test::FindSystemTool("tmux");
  ASSERT_EQ(tmux_path.error, "");
  TempDir dir("tavo-tmux");
  const Tmux tmux(tmux_path.path, dir.path());
  tmux.Run(std::string("new-session -d -s tavo -x 80 -y 25 -e TMUX= '") + TAVO_BINARY + "'");
  ASSERT_NE(tmux.WaitForText("MENU' PRINCIPALE").find("MENU' PRINCIPALE"), std::string::npos);
  tmux.Run("send-keys -t tavo 1");
  ASSERT_NE(tmux.WaitForText("Inserisci la potenza").find("Inserisci la potenza"), std::string::npos);
  tmux.Run("send-keys -t tavo 2000 Enter");
  ASSERT_NE(tmux.WaitForText("Inserisci il tempo").find("Inserisci il tempo"), std::string::npos);
  tmux.Run("send-keys -t tavo 3 Enter");
  const std::string result = tmux.WaitForText("1506");
  ASSERT_NE(result.find("1506"), std::string::npos) << result;
  EXPECT_EQ(result.find("\u2588"), std::string::npos) << result;
}

}  // namespace
}  // namespace tavo
