// What the tests of the built program share: keys, waits, the screens they
// recognise, the steps that bring the program to a screen, and the report's
// 14 lines as the emulator or a spooler shows them.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/author.h"
#include "pc/monotonic_clock.h"
#include "support/file_text.h"
#include "support/pty_harness.h"

namespace tavo::binary {

using namespace std::chrono_literals;
using pty::Session;

inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kCtrlC = "\x03";
// The closing prompt after an interruption or an untrapped error.
inline constexpr std::string_view kKeyPrompt = "Premere un tasto per tornare al sistema";

// Every ending completes within this, whatever is stalled.
inline constexpr auto kEndingBound = 1s;

// Longer than the 15-second printing notice, with room to spare.
inline constexpr auto kAfterPrinting = 40s;

inline std::string Repeat(int count, std::string_view text) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

inline std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

inline std::size_t CountOf(const std::string& haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

// A file of /proc/PID, whole; empty once the process is gone.
inline std::string ReadProc(pid_t pid, const char* file) {
  return FileText("/proc/" + std::to_string(pid) + "/" + file);
}

// The process's state letter: 'T' when stopped, 'S' when sleeping, ...
inline char State(pid_t pid) {
  const std::string stat = ReadProc(pid, "stat");
  const std::size_t after_name = stat.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= stat.size() ? '?' : stat[after_name + 2];
}

// Waits for the child to end without reaping it and without reading the
// terminal; false when it is still there after the timeout.
inline bool EndsWithoutReading(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = tavo::MonotonicClock::now() + timeout;
  while (tavo::MonotonicClock::now() < deadline) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Ctrl+Z as a shell sees it: the stop is sent, and the job counts as
// stopped once the kernel says so. A shell continues a job only after that,
// so a continue sent earlier would test a race that no shell makes.
inline bool StopAsTheShellSeesIt(Session& s) {
  s.Signal(SIGTSTP);
  return s.WaitFor([&] { return State(s.program_pid()) == 'T'; });
}

// The screens as they stand in the emulator.
inline const std::string kCreditBoxRow10 = "│  Questo programma è stato  │";
inline const std::string kMenuTitleRow7 = "│     MENU' PRINCIPALE     │";

inline bool HomeScreenShown(const Session& s) {
  return s.Text(2, 39, 4) == "TAVO" && s.Text(10, 26, 30) == kCreditBoxRow10 && s.Text(23, 1, 6) == "Data: " &&
         s.Text(23, 68, 5) == "Ora: " && s.Text(23, 78, 3) == "███";
}

inline bool MenuShown(const Session& s) { return s.Text(7, 26, 28) == kMenuTitleRow7; }

// Starts the program and waits for its menu.
inline void StartToMenu(Session& s) {
  ASSERT_TRUE(s.Start()) << s.error();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
}

// Starts the program and waits for the home screen only; a key typed now
// ends the home screen's pause at once and is then read by the menu.
inline void StartToHomeScreen(Session& s) {
  ASSERT_TRUE(s.Start()) << s.error();
  ASSERT_TRUE(s.WaitFor([&] { return HomeScreenShown(s) || MenuShown(s); })) << s.ScreenDump();
}

// The row that holds a text, 0 when none does.
inline int RowWith(const Session& s, std::string_view text) {
  for (int row = 1; row <= s.rows(); ++row) {
    if (s.RowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// The closing prompt empties the type-ahead before it waits, so a key is
// typed until the program takes one.
inline std::optional<pty::ExitStatus> AnswerClosingPrompt(Session& s) {
  std::optional<pty::ExitStatus> status;
  for (int attempt = 0; attempt < 50 && !status; ++attempt) {
    s.Send("x");
    status = s.WaitExit(300ms);
  }
  return status;
}

// Ends the run where it stands, the printing notice included, by a hang-up:
// the program closes its printer as every ending does and goes by the signal.
inline void HangUpAndEnd(Session& s) {
  s.Signal(SIGHUP);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_EQ(status->signal, SIGHUP) << pty::Describe(*status);
}

inline void ExpectCleanExit(Session& s) {
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
}

// What the shell would read next: the slave is read as a raw reader reads
// it, since a canonical one sees nothing of a line without its end; its
// modes are put back afterwards.
inline std::string LeftForTheShell(const Session& s) {
  termios modes{};
  ::tcgetattr(s.slave_fd(), &modes);
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(s.slave_fd(), TCSANOW, &raw);
  std::string bytes;
  char buffer[256];
  for (ssize_t count; (count = ::read(s.slave_fd(), buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::tcsetattr(s.slave_fd(), TCSANOW, &modes);
  return bytes;
}

// Whether the menu shows a notice: a key it took for a wrong choice.
inline bool NoticeShown(const Session& s) {
  for (int row = 1; row <= s.rows(); ++row) {
    const std::string text = s.RowText(row);
    if (text.find("Opzione non attiva") != std::string::npos || text.find("Scelta errata") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// kB of the process's resident set now (VmRSS); 0 once it is gone.
inline long RssKb(pid_t pid) {
  const std::string status = ReadProc(pid, "status");
  const std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// Types the two numbers of the cost screen and waits for the results.
inline void Calculate(Session& s, std::string_view watts, std::string_view hours) {
  s.Send("1");
  ASSERT_TRUE(s.WaitForTextAt(8, 5, "Inserisci la potenza di un apparecchio elettrico (in Watt): ")) << s.ScreenDump();
  s.Send(watts);
  s.Send(kEnter);
  ASSERT_TRUE(s.WaitForTextAt(9, 5, "Inserisci il tempo di utilizzo (in ore)")) << s.ScreenDump();
  s.Send(hours);
  s.Send(kEnter);
  ASSERT_TRUE(s.WaitForTextAt(18, 25, "Costo: ") && s.WaitForTextAt(18, 42, "£.") &&
              s.WaitForTextAt(20, 52, "3=Stampa il risultato :"))
      << s.ScreenDump();
}

// The 14 report lines, in UTF-8, with the text of the four numbers as they
// stand in the report (a blank or minus sign before, a blank after).
inline std::vector<std::string> ReportLines(std::string_view watts, std::string_view hours, std::string_view kwh,
                                            std::string_view cost) {
  const std::string phone(author::author_phone);
  return {
      "┌" + Repeat(44, "─") + "┐",
      "│" + Blanks(19) + "TAVO" + Blanks(21) + "│",
      "├" + Repeat(44, "─") + "┤",
      "│Resoconto del consumo di energia elettrica: │",
      "│" + Blanks(44) + "│",
      "│Potenza - Watt:    " + Blanks(8) + std::string(watts) + Blanks(11) + "│",
      "│Tempo d'impiego:   " + Blanks(8) + std::string(hours) + Blanks(11) + "│",
      "│Kilowattora:       " + Blanks(8) + std::string(kwh) + Blanks(7) + "│",
      "│Costo:" + Blanks(11) + "£." + Blanks(8) + std::string(cost) + Blanks(3) + "│",
      "│" + Blanks(44) + "│",
      "│Questo programma è stato ideato e realizzato│",
      "│da: Quarvenzio Sandorio - Borvento (QX) -   │",
      "│Per info Cell." + phone + Blanks(18) + "│",
      "└" + Repeat(44, "─") + "┘",
  };
}

}  // namespace tavo::binary
