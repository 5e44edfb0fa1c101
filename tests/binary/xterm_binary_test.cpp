// The built program in a real xterm on a virtual X display: xterm answers the
// program's questions itself (its device attributes are 35 bytes long), its
// output is logged by script(1) and read back through libvterm, and a key is
// typed through the X server as a user types it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/monotonic_clock.h"
#include "support/binary_support.h"
#include "support/system_tool.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace tavo {
namespace {

using test::Child;
using test::Display;
using test::StartXvfb;
using namespace std::chrono_literals;
using Clock = tavo::MonotonicClock;

// The X server, the terminal, the typist and the logger, by their full paths.
struct Tools {
  std::string xvfb, xterm, xdotool, script;
  std::string missing;  // what is not installed, and its package
};

Tools FindTools() {
  Tools tools;
  for (auto [name, path] : {std::pair{"Xvfb", &tools.xvfb}, std::pair{"xterm", &tools.xterm},
                            std::pair{"xdotool", &tools.xdotool}, std::pair{"script", &tools.script}}) {
    const test::SystemToolPath found = test::FindSystemTool(name);
    *path = found.path;
    tools.missing += found.error;
  }
  return tools;
}

// What xterm showed, replayed from script's log through libvterm.
class LoggedScreen {
 public:
  explicit LoggedScreen(const std::string& bytes) {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  ~LoggedScreen() { vterm_free(vt_); }
  LoggedScreen(const LoggedScreen&) = delete;
  LoggedScreen& operator=(const LoggedScreen&) = delete;

  std::string Text() const {
    std::string text;
    for (int row = 0; row < 25; ++row) {
      char line[1024];
      const std::size_t length = vterm_screen_get_text(screen_, line, sizeof line, VTermRect{row, row + 1, 0, 80});
      text.append(line, length).append("\n");
    }
    return text;
  }
  bool Shows(const std::string& text) const { return Text().find(text) != std::string::npos; }

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

bool MenuIn(const std::string& log) { return LoggedScreen(log).Shows(binary::kMenuTitleRow7); }

// xterm on a display of its own, running a command under script(1), whose
// log shows what xterm showed.
class RealXterm : public testing::Test {
 protected:
  // Starts xterm with the shell command and waits for the program's menu.
  void StartToMenu(const std::string& command) {
    ASSERT_EQ(tools_.missing, "");
    ASSERT_FALSE(dir_.path().empty());
    display_ = StartXvfb(tools_.xvfb);
    ASSERT_FALSE(display_.name.empty()) << "Xvfb did not start";
    log_ = dir_.path() + "/screen.log";
    // script: quiet, flushed at every write, with the program's exit code.
    xterm_ = std::make_unique<Child>(std::vector<std::string>{tools_.xterm, "-geometry", "80x25+0+0", "-e",
                                                              tools_.script, "-q", "-f", "-e", "-c", command, log_},
                                     std::vector<std::string>{"DISPLAY=" + display_.name, "SHELL=/bin/sh", "TMUX="});
    ASSERT_TRUE(xterm_->started());
    std::string shown;
    const auto deadline = Clock::now() + pty::kScreenTimeout;
    while (Clock::now() < deadline && !MenuIn(shown = FileText(log_))) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(MenuIn(shown)) << LoggedScreen(shown).Text();
  }

  // A terminal's answer taken for keys would show its notices, or the cost
  // screen, by now.
  void ExpectQuietMenu() {
    std::this_thread::sleep_for(1500ms);
    const std::string shown = FileText(log_);
    const LoggedScreen screen(shown);
    EXPECT_TRUE(screen.Shows(binary::kMenuTitleRow7)) << screen.Text();
    EXPECT_FALSE(screen.Shows("Opzione non attiva")) << screen.Text();
    EXPECT_FALSE(screen.Shows("Scelta errata")) << screen.Text();
    EXPECT_FALSE(screen.Shows("Inserisci la potenza")) << screen.Text();
    EXPECT_EQ(shown.substr(shown.find(binary::kMenuTitleRow7)).find('\a'), std::string::npos) << "a beep with no key";
  }

  // The pointer over xterm gives it the keyboard (the server's focus follows
  // the pointer); Esc typed then ends the program, and with it xterm.
  void ExpectEscEnds() {
    Child type({tools_.xdotool, "mousemove", "100", "100", "key", "Escape"}, {"DISPLAY=" + display_.name});
    ASSERT_TRUE(type.WaitExit(10s).has_value());
    ASSERT_TRUE(xterm_->WaitExit(10s).has_value()) << "Esc did not end the program\n"
                                                   << LoggedScreen(FileText(log_)).Text();
    EXPECT_NE(FileText(log_).find("COMMAND_EXIT_CODE=\"0\""), std::string::npos) << FileText(log_);
  }

  Tools tools_ = FindTools();
  TempDir dir_{"tavo-xterm"};
  Display display_;
  std::string log_;
  std::unique_ptr<Child> xterm_;
};

const std::string kProgram = std::string("'") + TAVO_BINARY + "'";

TEST_F(RealXterm, MenuComesWithoutANoticeAndEscEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartToMenu(kProgram));
  ASSERT_NO_FATAL_FAILURE(ExpectQuietMenu());
  ASSERT_NO_FATAL_FAILURE(ExpectEscEnds());
}

// The shell asked xterm for its background colour, a capability and the
// graphic rendition just before starting the program: xterm's replies (an
// OSC and two DCS strings) reach the program, which types none of them.
TEST_F(RealXterm, RepliesToTheShellsQueriesTypeNothing) {
  const std::string queries = "printf '\\033]11;?\\033\\\\\\033P+q544e\\033\\\\\\033P$qm\\033\\\\'";
  ASSERT_NO_FATAL_FAILURE(StartToMenu(queries + "; exec " + kProgram));
  ASSERT_NO_FATAL_FAILURE(ExpectQuietMenu());
  ASSERT_NO_FATAL_FAILURE(ExpectEscEnds());
}

}  // namespace
}  // namespace tavo
