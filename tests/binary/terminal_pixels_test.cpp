// The screens in real terminals on a virtual X display, looked at as
// pixels: full blocks sent as blanks on their colour look exactly as their
// glyphs do, in xterm and in kitty; and inside real GNU screen (whose type
// says erasing does not keep the colour), in xterm, no cell of any screen
// shows the terminal's own background.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/flow.h"
#include "pc/monotonic_clock.h"
#include "platform/sim/sim_platform.h"
#include "platform/terminal/screen/renderer.h"
#include "platform/terminal/screen/terminal_type.h"
#include "support/command_output.h"
#include "support/file_text.h"
#include "support/system_tool.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace tavo {
namespace {

using test::Child;
using Clock = tavo::MonotonicClock;
using namespace std::chrono_literals;

struct Tools {
  std::string xvfb, xterm, kitty, import, convert, compare, screen, xdotool;
  std::string missing;
};

Tools FindTools() {
  Tools tools;
  for (auto [name, path] :
       {std::pair{"Xvfb", &tools.xvfb}, std::pair{"xterm", &tools.xterm}, std::pair{"kitty", &tools.kitty},
        std::pair{"import", &tools.import}, std::pair{"convert", &tools.convert}, std::pair{"compare", &tools.compare},
        std::pair{"screen", &tools.screen}, std::pair{"xdotool", &tools.xdotool}}) {
    const test::SystemToolPath found = test::FindSystemTool(name);
    *path = found.path;
    tools.missing += found.error;
  }
  return tools;
}

// What a command writes, its errors included.
std::string Output(const std::string& command) { return test::RunCommand(command, true).output; }

// The pixels in which two pictures differ, as compare counts them.
std::string DifferingPixels(const Tools& tools, const std::string& a, const std::string& b) {
  return Output(tools.compare + " -metric AE " + a + " " + b + " null:");
}

// The whole display as a PNG file, once two shots in a row differ in at
// most some pixels (a blinking cursor's cell), so that the terminal has
// drawn everything; false when it never settled.
bool SettledShot(const Tools& tools, const std::string& display, const std::string& path, long tolerance = 0) {
  const std::string shoot = "DISPLAY=" + display + " " + tools.import + " -window root ";
  // The paths go to the shell as they are: no blanks in them.
  if (path.find(' ') != std::string::npos) return false;
  const std::string last = path + ".last.png";
  const auto deadline = Clock::now() + 20s;
  Output(shoot + last);
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(400ms);
    Output(shoot + path);
    const std::string differing = DifferingPixels(tools, path, last);
    if (!differing.empty() && std::strtol(differing.c_str(), nullptr, 10) <= tolerance) return true;
    std::rename(path.c_str(), last.c_str());
  }
  return false;
}

// The pixels of a picture in one colour.
long PixelsOf(const Tools& tools, const std::string& picture, const std::string& colour) {
  // Transparent where the colour is, the alpha channel then counts it.
  const std::string count = Output(tools.convert + " " + picture + " -alpha off -transparent '" + colour +
                                   "' -alpha extract -negate -format '%[fx:int(mean*w*h+0.5)]' info:");
  return std::strtol(count.c_str(), nullptr, 10);
}

// Whether the picture shows a terminal at all: the display's root window is
// black, and a terminal's window covers more than 10,000 of its pixels.
constexpr long kDisplayPixels = 800 * 600;
bool ShowsATerminal(const Tools& tools, const std::string& picture) {
  return PixelsOf(tools, picture, "black") < kDisplayPixels - 10000;
}

// ---------------------------------------------------------------------------
// Blocks as blanks against blocks as glyphs

// Video page 0 where the program waits with nothing more to do.
std::vector<uint8_t> ScreenOf(const std::function<void(sim::SimPlatform&)>& script) {
  sim::SimPlatform sim;
  script(sim);
  try {
    RunProgram(sim);
  } catch (const sim::Exited&) {
  } catch (const sim::Idle&) {
  }
  const auto bytes = sim.Video().bytes();
  return {bytes.begin(), bytes.begin() + kVideoPageBytes};
}

void Type(sim::SimPlatform& sim, double seconds, std::string_view text) { sim.AddText(sim::TicksIn(seconds), text); }

struct Shown {
  const char* name;
  std::vector<uint8_t> page;
};

std::vector<Shown> Screens() {
  return {
      {"result", ScreenOf([](sim::SimPlatform& sim) {
         Type(sim, 3, "1");
         Type(sim, 4, "2000\r");
         Type(sim, 5, "3\r");
       })},
      {"information", ScreenOf([](sim::SimPlatform& sim) { Type(sim, 3, "3"); })},
  };
}

// A terminal that shows a file of frames and then keeps still.
struct Terminal {
  const char* name;
  std::function<std::vector<std::string>(const Tools&, const std::string& command)> argv;
};

const Terminal kTerminals[] = {
    // xterm draws the block glyph itself, without the seams of its fonts' glyphs.
    {"xterm",
     [](const Tools& tools, const std::string& command) {
       return std::vector<std::string>{
           tools.xterm, "-geometry", "80x25+0+0", "-b",   "0", "-xrm", "XTerm*forceBoxChars: true",
           "-e",        "/bin/sh",   "-c",        command};
     }},
    {"kitty",
     [](const Tools& tools, const std::string& command) {
       return std::vector<std::string>{tools.kitty,
                                       "--config",
                                       "NONE",
                                       "-o",
                                       "initial_window_width=80c",
                                       "-o",
                                       "initial_window_height=25c",
                                       "-o",
                                       "remember_window_size=no",
                                       "-o",
                                       "window_padding_width=0",
                                       "/bin/sh",
                                       "-c",
                                       command};
     }},
};

// Shows the frame in the terminal and takes the settled picture.
bool Picture(const Tools& tools, const test::Display& display, const Terminal& terminal, const std::string& frame,
             const std::string& dir, const std::string& name) {
  const std::string frame_path = dir + "/" + name + ".frame";
  std::ofstream(frame_path, std::ios::binary) << frame;
  const std::string marker = frame_path + ".shown";
  // The frames are UTF-8, whatever locale the test runs in.
  Child shown(terminal.argv(tools, "cat " + frame_path + "; : > " + marker + "; exec sleep 60"),
              {"DISPLAY=" + display.name, "TERM=xterm-256color", "LC_ALL=C.UTF-8"});
  const auto deadline = Clock::now() + 20s;
  while (shown.started() && ::access(marker.c_str(), F_OK) != 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  return ::access(marker.c_str(), F_OK) == 0 && SettledShot(tools, display.name, dir + "/" + name + ".png");
}

TEST(RealTerminalPixels, BlocksSentAsBlanksLookAsTheirGlyphs) {
  const Tools tools = FindTools();
  ASSERT_EQ(tools.missing, "");
  TempDir dir("tavo-pixels");
  const test::Display display = test::StartXvfb(tools.xvfb);
  ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
  const std::vector<Shown> screens = Screens();
  for (const Terminal& terminal : kTerminals) {
    for (const bool truecolor : {false, true}) {
      for (const Shown& screen : screens) {
        const std::string name = std::string(terminal.name) + (truecolor ? "-truecolor-" : "-ansi-") + screen.name;
        SCOPED_TRACE(name);
        TerminalTraits traits = terminal::TraitsOfType("xterm-256color");
        const FrameInput input{screen.page, 0, 0, CursorShape::Hidden, true};
        const std::string blanks = Renderer(truecolor, traits).Frame(input);
        traits.blank_blocks = false;
        const std::string glyphs = Renderer(truecolor, traits).Frame(input);
        ASSERT_NE(glyphs.find("\u2588"), std::string::npos) << "the screen has blocks";
        EXPECT_EQ(blanks.find("\u2588"), std::string::npos) << "no block left as a glyph";
        ASSERT_TRUE(Picture(tools, display, terminal, blanks, dir.path(), name + "-blanks"));
        ASSERT_TRUE(Picture(tools, display, terminal, glyphs, dir.path(), name + "-glyphs"));
        const std::string picture = dir.path() + "/" + name + "-blanks.png";
        ASSERT_TRUE(ShowsATerminal(tools, picture));
        EXPECT_EQ(DifferingPixels(tools, picture, dir.path() + "/" + name + "-glyphs.png"), "0");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Inside GNU screen

// A colour that no screen of the program uses, as the terminal's own background.
constexpr const char* kDefaultBackground = "#123456";

TEST(RealGnuScreen, NoCellShowsTheTerminalsOwnBackground) {
  const Tools tools = FindTools();
  ASSERT_EQ(tools.missing, "");
  TempDir dir("tavo-screen");
  const test::Display display = test::StartXvfb(tools.xvfb);
  ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
  // screen's own defaults, but for the start-up message that waits for a
  // key, and for detaching when xterm goes: it ends with its window then.
  const std::string rc = dir.path() + "/screenrc";
  std::ofstream(rc) << "startup_message off\nautodetach off\n";
  ASSERT_EQ(::mkdir((dir.path() + "/sockets").c_str(), 0700), 0);
  Child xterm({tools.xterm, "-geometry", "80x25+0+0", "-b", "0", "-bg", kDefaultBackground, "-fg", "white", "-e",
               tools.screen, "-c", rc, TAVO_BINARY},
              // No screen session around it (putenv of a bare name unsets it).
              {"DISPLAY=" + display.name, "SHELL=/bin/sh", "TMUX", "STY", "SCREENDIR=" + dir.path() + "/sockets",
               "LC_ALL=C.UTF-8"});
  ASSERT_TRUE(xterm.started());
  // The menu, the cost screen, the result, the information screen.
  const std::vector<std::pair<const char*, std::vector<std::string>>> steps = {
      {"menu", {}},          {"cost_screen", {"1"}}, {"result", {"2", "0", "0", "0", "Return", "3", "Return"}},
      {"menu_again", {"2"}}, {"information", {"3"}},
  };
  std::this_thread::sleep_for(3s);  // past the home screen's pause
  for (const auto& [name, keys] : steps) {
    SCOPED_TRACE(name);
    if (!keys.empty()) {
      std::vector<std::string> type = {tools.xdotool, "mousemove", "100", "100"};
      for (const std::string& key : keys) type.insert(type.end(), {"key", key});
      Child typed(type, {"DISPLAY=" + display.name});
      ASSERT_TRUE(typed.WaitExit(10s).has_value());
    }
    const std::string shot = dir.path() + "/" + name + ".png";
    // GNU screen shows the cursor with the outer terminal's cvvis, which blinks in xterm.
    constexpr long kCursorCellPixels = 200;
    ASSERT_TRUE(SettledShot(tools, display.name, shot, kCursorCellPixels));
    ASSERT_TRUE(ShowsATerminal(tools, shot));
    EXPECT_EQ(PixelsOf(tools, shot, kDefaultBackground), 0);
  }
}

}  // namespace
}  // namespace tavo
