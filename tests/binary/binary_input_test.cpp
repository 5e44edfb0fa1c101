// The built program in a pseudo-terminal: a pasted number, standard output
// redirected while the terminal still shows the screen, the colours of the
// closing texts, and the exit status of every way the program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/monotonic_clock.h"
#include "support/binary_support.h"
#include "support/case_name.h"
#include "support/pty_harness.h"

namespace tavo {
namespace {

using pty::Session;
using pty::SpawnOptions;
using namespace std::chrono_literals;

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kEnter = "\r";
using binary::kCtrlC;
// Ctrl+Pause and Ctrl+PrtSc as the kitty keyboard protocol reports them.
constexpr std::string_view kCtrlBreak = "\x1b[57362;5u";
constexpr std::string_view kCtrlPrtSc = "\x1b[57361;5u";
// A printer path that cannot be opened: "Periferica non disponibile", error 68.
constexpr std::string_view kNoPrinter = "/nonexistent/tavo-lp0";

constexpr std::string_view kWattsPrompt = "Inserisci la potenza di un apparecchio elettrico (in Watt): ";
using binary::AnswerClosingPrompt;
using binary::kKeyPrompt;
using binary::RowWith;
const std::string& kMenuTitle = binary::kMenuTitleRow7;
using binary::MenuShown;
using binary::StartToMenu;

// Menu choice 1, then the first prompt of the cost screen.
void OpenCostScreen(Session& s) {
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.Send("1");
  ASSERT_TRUE(s.WaitForTextAt(8, 5, kWattsPrompt)) << s.ScreenDump();
}

// Every cell of a text in a row stands in light grey on black.
void ExpectSystemColours(const Session& s, int row, int column, int length) {
  for (int c = column; c < column + length; ++c) {
    const pty::CellLook cell = s.Cell(row, c);
    EXPECT_EQ(cell.foreground, 7) << "row " << row << ", column " << c << "\n" << s.ScreenDump();
    EXPECT_EQ(cell.background, 0) << "row " << row << ", column " << c;
  }
}

// ---------------------------------------------------------------------------
// A pasted number

TEST(BinaryPaste, ThirtyDigitsAtOnceAreAllEnteredWrappedWithoutABeep) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(OpenCostScreen(s));
  const std::string digits = "123456789012345678901234567890";
  s.Send(digits);  // one write: twice what the key buffer holds
  // The number starts in column 65: 16 digits fill row 8, 14 go on in row 9.
  ASSERT_TRUE(s.WaitForTextAt(9, 1, digits.substr(16))) << s.ScreenDump();
  EXPECT_EQ(s.Text(8, 65, 16), digits.substr(0, 16));
  EXPECT_EQ(s.Text(9, 15, 1), "█") << s.ScreenDump();
  EXPECT_EQ(s.bells(), 0);
  s.Send(kEnter);
  s.Send("1");
  s.Send(kEnter);
  ASSERT_TRUE(s.WaitForTextAt(15, 25, "Watt:")) << s.ScreenDump();
  EXPECT_EQ(s.Text(15, 43, 13), " 1.234568E+29") << s.ScreenDump();
  EXPECT_EQ(s.bells(), 0);
  s.Send(kEsc);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
}

TEST(BinaryPaste, KeysTypedAfterALongPasteActInOrder) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(OpenCostScreen(s));
  // 300 digits: the line takes what fits its 255 characters and beeps for
  // each group of waiting keys that does not; the Ctrl+C behind them all
  // still ends the program, right after the line.
  s.Send(std::string(300, '7') + std::string(kCtrlC));
  const auto line_and_after = [&] {
    std::string text = s.Text(8, 65, 16);
    for (int row = 9; row <= 12; ++row) text += s.RowText(row);
    return text;
  };
  ASSERT_TRUE(s.WaitFor([&] { return line_and_after().find("*Interruzione*") != std::string::npos; }))
      << s.ScreenDump();
  const std::string text = line_and_after();
  const std::size_t typed = text.find("*Interruzione*");
  // Which groups fit depends on how the keys arrived; a group holds at most 16.
  EXPECT_GE(typed, 255u - 15u) << s.ScreenDump();
  EXPECT_LE(typed, 255u);
  EXPECT_EQ(text.substr(0, typed), std::string(typed, '7'));
  EXPECT_GT(s.bells(), 0);
  const auto status = AnswerClosingPrompt(s);
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 130) << pty::Describe(*status);
}

// ---------------------------------------------------------------------------
// Standard output redirected: the texts go there, the screen to the terminal

TEST(BinaryRedirectedStdout, TerminalShowsTheScreenAndTheDialogStdoutGetsTheTexts) {
  SpawnOptions options;
  options.stdout_to_pipe = true;
  options.environment = {{"TAVO_LPT1", std::string(kNoPrinter)}};
  Session s(options);
  ASSERT_TRUE(s.Start()) << s.error();
  ASSERT_TRUE(s.WaitFor([&] { return s.StdoutBytes().find(kMenuTitle + "\r\n") != std::string::npos; }))
      << s.StdoutBytes();
  // The home screen's clear reached the terminal: rows 1-24 blank in 7 on 0,
  // with the frame drawn from the top left.
  for (const int row : {1, 12, 24}) EXPECT_EQ(s.RowText(row), std::string(80, ' ')) << s.ScreenDump();
  EXPECT_EQ(s.Cell(12, 40).background, 0);
  EXPECT_TRUE(s.TerminalBytes().find("\x1b[") != std::string::npos) << "nothing was drawn on the terminal";

  // The cost screen, a printing, and the printer that cannot be opened.
  s.Send("1");
  ASSERT_TRUE(s.WaitFor([&] { return s.StdoutBytes().find(kWattsPrompt) != std::string::npos; })) << s.StdoutBytes();
  // The line being typed is shown nowhere; the cursor waits on the terminal.
  EXPECT_TRUE(s.WaitFor([&] { return s.CursorVisible(); })) << s.ScreenDump();
  s.Send("100");
  s.Send(kEnter);
  s.Send("5");
  s.Send(kEnter);
  ASSERT_TRUE(s.WaitFor([&] { return s.StdoutBytes().find("3=Stampa il risultato :") != std::string::npos; }))
      << s.StdoutBytes();
  s.Send("3");
  s.Send(" ");
  // The dialog's texts are stored straight into the screen: they stand on the terminal.
  ASSERT_TRUE(s.WaitForTextAt(11, 29, "Stampante non risponde!!!")) << s.ScreenDump();
  EXPECT_EQ(s.Text(13, 28, 29), "Controllare se la stampante è");
  EXPECT_EQ(s.Text(16, 28, 29), "Premi un tasto per continuare");
  EXPECT_EQ(s.Cell(16, 28).foreground, 1);
  EXPECT_EQ(s.Cell(16, 28).background, 3);
  EXPECT_EQ(s.StdoutBytes().find("Stampante"), std::string::npos);

  s.Send("x");  // back to the home screen, then the menu
  ASSERT_TRUE(s.WaitFor([&] {
    const std::string& out = s.StdoutBytes();
    const std::size_t dialog = out.find("3=Stampa il risultato :");
    return dialog != std::string::npos && out.find(kMenuTitle, dialog) != std::string::npos;
  })) << s.StdoutBytes();
  s.Send(kEsc);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);

  const std::string& out = s.StdoutBytes();
  EXPECT_NE(out.find(std::string(kWattsPrompt) + "100"), std::string::npos) << out;
  EXPECT_NE(out.find("Costo: "), std::string::npos) << out;
  // The terminal's own bytes never reach the file, the last ones neither.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore()));
  EXPECT_TRUE(s.CursorVisible());
}

// Runs the program with no terminal at all: standard input empty, standard
// output a pipe, in a session of its own without a controlling terminal.
struct Detached {
  std::string out;
  int status = -1;
};

Detached RunDetached() {
  Detached result;
  // This environment, with a terminal type as a user's shell has one: without
  // TERM the program refuses to start, whatever its output is.
  std::vector<std::string> environment{"TERM=xterm-256color"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).substr(0, 5) != "TERM=") environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    ::close_range(3, ~0U, 0);
    ::execle(TAVO_BINARY, TAVO_BINARY, static_cast<char*>(nullptr), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  char bytes[4096];
  for (;;) {
    pollfd in{out_pipe[0], POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(pty::kScreenTimeout.count())) <= 0) break;
    const ssize_t count = ::read(out_pipe[0], bytes, sizeof bytes);
    if (count <= 0) break;
    result.out.append(bytes, static_cast<std::size_t>(count));
  }
  ::close(out_pipe[0]);
  int raw = 0;
  if (pid > 0 && ::waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  return result;
}

TEST(BinaryRedirectedStdout, WithNoTerminalAtAllOnlyTheTextsAreWritten) {
  const Detached run = RunDetached();
  EXPECT_EQ(run.status, 0);  // the input ends in the menu's key loop
  EXPECT_NE(run.out.find(kMenuTitle + "\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// The closing texts stand in light grey on black

TEST(BinaryClosingTexts, InterruptionAndKeyPromptAreLightGreyOnBlack) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(OpenCostScreen(s));
  s.Send("12");
  ASSERT_TRUE(s.WaitForTextAt(8, 65, "12")) << s.ScreenDump();
  s.Send(kCtrlC);
  ASSERT_TRUE(s.WaitForTextAt(8, 67, "*Interruzione*")) << s.ScreenDump();
  ASSERT_TRUE(s.WaitForTextAt(10, 1, kKeyPrompt)) << s.ScreenDump();
  ExpectSystemColours(s, 8, 67, 14);
  ExpectSystemColours(s, 10, 1, static_cast<int>(kKeyPrompt.size()));
  // Only the cells written change colour: the cost screen's blue stays around them.
  EXPECT_EQ(s.Cell(10, 45).foreground, 1) << s.ScreenDump();
  EXPECT_EQ(s.Cell(10, 45).background, 1);
  ASSERT_TRUE(AnswerClosingPrompt(s).has_value()) << s.ScreenDump();
}

TEST(BinaryClosingTexts, UntrappedErrorReportAndKeyPromptAreLightGreyOnBlack) {
  SpawnOptions options;
  options.environment = {{"TAVO_LPT1", std::string(kNoPrinter)}};
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  // Echo to printer, then a notice: its first character cannot be printed,
  // and no handler is armed yet.
  s.Send(kCtrlPrtSc);
  s.Send("2");
  const std::string report = "Periferica non disponibile nel riga 55 del modulo TAVO     all'indirizzo ";
  ASSERT_TRUE(s.WaitFor([&] { return RowWith(s, report) != 0 && RowWith(s, kKeyPrompt) != 0; })) << s.ScreenDump();
  const int report_row = RowWith(s, report);
  const int prompt_row = RowWith(s, kKeyPrompt);
  // The report is 82 characters long: it goes on in the next row.
  EXPECT_EQ(prompt_row, report_row + 3);
  EXPECT_EQ(s.Text(report_row + 1, 3, 1), "█") << s.ScreenDump();
  ExpectSystemColours(s, report_row, 1, 80);
  ExpectSystemColours(s, report_row + 1, 1, 2);
  ExpectSystemColours(s, prompt_row, 1, static_cast<int>(kKeyPrompt.size()));
  const auto status = AnswerClosingPrompt(s);
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 68) << pty::Describe(*status);
}

// ---------------------------------------------------------------------------
// Exit statuses

struct ExitCase {
  const char* name;
  std::optional<std::string> stdin_bytes;  // standard input from a file when set
  bool stdout_to_pipe;
  bool no_printer;
  // What is typed once the program runs; nothing when standard input is a file.
  std::function<void(Session&)> drive;
  bool closing_prompt;  // a key must answer "Premere un tasto per tornare al sistema"
  int status;
};
std::string Name(const ExitCase& c) { return c.name; }
void PrintTo(const ExitCase& c, std::ostream* out) { *out << Name(c); }

void TypeAtMenu(Session& s, std::vector<std::string_view> keys) {
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  for (const std::string_view key : keys) s.Send(key);
}

void TypeInLineInput(Session& s, std::string_view key) {
  TypeAtMenu(s, {"1"});
  ASSERT_TRUE(s.WaitForTextAt(8, 5, kWattsPrompt)) << s.ScreenDump();
  s.Send("5");
  s.Send(key);
}

// The same with standard output redirected: the prompt is looked for there.
void TypeInRedirectedLineInput(Session& s, std::string_view key) {
  ASSERT_TRUE(s.WaitFor([&] { return s.StdoutBytes().find(kMenuTitle) != std::string::npos; })) << s.StdoutBytes();
  s.Send("1");
  ASSERT_TRUE(s.WaitFor([&] { return s.StdoutBytes().find(kWattsPrompt) != std::string::npos; })) << s.StdoutBytes();
  s.Send("5");
  s.Send(key);
}

class BinaryExitStatus : public testing::TestWithParam<ExitCase> {};

TEST_P(BinaryExitStatus, TellsHowTheProgramEnded) {
  const ExitCase& c = GetParam();
  SpawnOptions options;
  options.stdin_bytes = c.stdin_bytes;
  options.stdout_to_pipe = c.stdout_to_pipe;
  if (c.no_printer) options.environment = {{"TAVO_LPT1", std::string(kNoPrinter)}};
  Session s(options);
  ASSERT_TRUE(s.Start()) << s.error();
  if (c.drive) {
    ASSERT_NO_FATAL_FAILURE(c.drive(s));
  }
  std::optional<pty::ExitStatus> status;
  if (c.closing_prompt) {
    ASSERT_TRUE(s.WaitFor([&] { return RowWith(s, kKeyPrompt) != 0; })) << s.ScreenDump();
    status = AnswerClosingPrompt(s);
  } else {
    status = s.WaitExit();
  }
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump() << s.StdoutBytes();
  EXPECT_TRUE(status->exited && status->code == c.status) << pty::Describe(*status);
}

INSTANTIATE_TEST_SUITE_P(
    Binary, BinaryExitStatus,
    testing::Values(ExitCase{"EscAtTheMenu", std::nullopt, false, false, [](Session& s) { TypeAtMenu(s, {kEsc}); },
                             false, 0},
                    ExitCase{"InputEndsInTheMenu", "", true, false, nullptr, false, 0},
                    ExitCase{"InputEndsAfterTheInformationScreen", "3", true, false, nullptr, false, 0},
                    ExitCase{"InputEndsInTheLineInput", "1", true, false, nullptr, false, 62},
                    ExitCase{"InputEndsInTheSecondNumber", "1\r25", true, false, nullptr, false, 62},
                    ExitCase{"InputEndsInTheLineInputOnTheTerminal", "1", false, false, nullptr, false, 62},
                    ExitCase{"UntrappedPrinterError", std::nullopt, false, true,
                             [](Session& s) {
                               TypeAtMenu(s, {kCtrlPrtSc, "2"});
                             },
                             true, 68},
                    ExitCase{"CtrlCInTheLineInput", std::nullopt, false, false,
                             [](Session& s) { TypeInLineInput(s, kCtrlC); }, true, 130},
                    ExitCase{"CtrlBreakInTheLineInput", std::nullopt, false, false,
                             [](Session& s) { TypeInLineInput(s, kCtrlBreak); }, true, 130},
                    ExitCase{"CtrlCWithStdoutRedirected", std::nullopt, true, false,
                             [](Session& s) { TypeInRedirectedLineInput(s, kCtrlC); }, false, 130}),
    CaseName<ExitCase>);

// ---------------------------------------------------------------------------
// Keys over a slow link

struct SlowLinkCase {
  int gap_ms;  // between the bytes of the sequence
  std::optional<std::string> escdelay;
};
std::string Name(const SlowLinkCase& c) {
  return "Gap" + NamePart(c.gap_ms) + "ms" + (c.escdelay ? "Escdelay" + NamePart(*c.escdelay) : "");
}
void PrintTo(const SlowLinkCase& c, std::ostream* out) { *out << Name(c); }

class BinarySlowLink : public testing::TestWithParam<SlowLinkCase> {};

// Reads the terminal for the whole time, however often output comes.
void PumpFor(Session& s, std::chrono::milliseconds time) {
  const auto until = tavo::MonotonicClock::now() + time;
  for (auto now = tavo::MonotonicClock::now(); now < until; now = tavo::MonotonicClock::now()) {
    s.Pump(std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
  }
}

// Up at the menu, its bytes as an ssh link may deliver them: no key that the
// menu takes for a choice, so it stands without a notice; a lone Esc then
// still ends the program at once.
TEST_P(BinarySlowLink, AnArrowKeyIsOneKeyAndALoneEscStillEnds) {
  SpawnOptions options;
  if (GetParam().escdelay) options.environment = {{"ESCDELAY", *GetParam().escdelay}};
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  for (const std::string_view byte : {"\x1b", "[", "A"}) {
    s.Send(byte);
    PumpFor(s, std::chrono::milliseconds(GetParam().gap_ms));
  }
  PumpFor(s, 300ms);
  ASSERT_TRUE(s.running()) << "Up ended the program";
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
  EXPECT_EQ(RowWith(s, "Scelta errata"), 0) << s.ScreenDump();
  s.Send(kEsc);
  const auto status = s.WaitExit(1s);
  ASSERT_TRUE(status.has_value()) << "a lone Esc did not end the program\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
}

INSTANTIATE_TEST_SUITE_P(Binary, BinarySlowLink,
                         testing::Values(SlowLinkCase{30, std::nullopt}, SlowLinkCase{60, std::nullopt},
                                         SlowLinkCase{150, "250"}, SlowLinkCase{60, "not a number"}),
                         CaseName<SlowLinkCase>);

}  // namespace
}  // namespace tavo
