// Runs the built program in a pseudo-terminal, the way a user starts it from
// a shell, and shows what it draws through libvterm: a real terminal emulator
// reads every byte the program writes, and the tests look at its cells.
//
// The session keeps the slave side of the terminal open, so its modes can be
// read before the program starts, while it runs and after it has gone.
// Standard input can come from a file and standard output can go to a pipe
// instead of the terminal; the terminal stays the controlling one either way.
//
// Everything runs on the test's thread: the master is read only while one of
// the waiting calls (Pump, WaitFor, WaitExit) runs.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/monotonic_clock.h"
#include "support/synchronized_updates.h"

namespace tavo::pty {

using namespace std::chrono_literals;

// Generous: a screen state the program reaches in milliseconds on a quiet
// machine may take seconds on a loaded one.
inline constexpr std::chrono::milliseconds kScreenTimeout = 15s;

struct SpawnOptions {
  std::string binary;                  // TAVO_BINARY when empty
  std::vector<std::string> arguments;  // after argv[0]
  int rows = 25;
  int columns = 80;
  // Set ("NAME", value) or removed ("NAME", nullopt), over the test's own
  // environment. TERM is xterm-256color unless set here; NO87, TAVO_LPT1
  // and COLORTERM are removed unless set here.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // When set, standard input is a file holding exactly these bytes.
  std::optional<std::string> stdin_bytes;
  // When true, standard output is a pipe read by the session (StdoutBytes).
  bool stdout_to_pipe = false;
  // When true, the program runs as a shell runs a foreground job: in a
  // process group of its own, under a parent that stays in the terminal's
  // session and passes on how it ended. Only then do stop signals stop it.
  bool foreground_job = false;
  // How the terminal answers the program's queries: as libvterm does (device
  // attributes only), as a terminal speaking the kitty keyboard protocol
  // (its flags first, then the device attributes), or never.
  enum class Answers { Emulator, KittyKeyboard, None };
  Answers answers = Answers::Emulator;
  // When set (and answers is not None), the terminal answers the primary
  // device attributes (ESC [ c) with these bytes, as a real terminal does,
  // instead of with libvterm's own answer.
  std::optional<std::string> attributes_answer;
  // When true, only the start-up questions are answered: a terminal whose
  // later answers are lost.
  bool silent_after_start = false;
  // How long every answer takes to come back, as over a slow remote link:
  // it is sent by the first waiting call (Pump, WaitFor, WaitExit) after
  // this long, in the order the questions came.
  std::chrono::milliseconds answer_delay{0};
  // When set, the answers after the start-up questions' (the first device
  // attributes) take this long instead, as a link whose delay grew.
  std::optional<std::chrono::milliseconds> later_answer_delay;
  // When not 0, every answer comes one byte at a time, this far apart, as
  // over a link slower than the Esc timeout. A key typed while an answer
  // is coming arrives after it, as a terminal writes its answer whole.
  std::chrono::milliseconds answer_byte_gap{0};
  // A terminal that takes in a pop of the keyboard flags late, as kitty does
  // between repaints: pop_delay after reading it, it first sends
  // before_pop (a release still encoded under the flags), then applies it.
  std::chrono::milliseconds pop_delay{0};
  std::string before_pop;
};

// How the child ended: with an exit code or by a signal.
struct ExitStatus {
  bool exited = false;
  int code = -1;
  int signal = 0;
};
std::string Describe(const ExitStatus& status);

// A screen cell as the emulator holds it. Colours are PC colour numbers
// (0-15), read back from the ANSI or 24-bit colour the program sent; -1 for
// the terminal's default colour or one that is not a PC colour.
struct CellLook {
  std::string text;  // UTF-8 of the cell's character, " " for an empty cell
  int foreground = -1;
  int background = -1;
  // The colours the emulator shows, as 0xRRGGBB: default colours resolved
  // and reverse video applied.
  uint32_t foreground_rgb = 0;
  uint32_t background_rgb = 0;
};

// The terminal modes that matter for handing a terminal back.
bool SameModes(const termios& a, const termios& b);
std::string DescribeModes(const termios& modes);

class Session {
 public:
  explicit Session(SpawnOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the terminal and starts the program; false (with error()) when
  // the terminal cannot be opened or the program not started.
  bool Start();
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }
  // The program itself: the job's process, or the child when there is no job.
  pid_t program_pid() const;
  int master_fd() const { return master_; }
  int slave_fd() const { return slave_; }

  // Writes bytes to the master, as if typed.
  void Send(std::string_view bytes);
  // Sends a signal to the program (not to the job's parent).
  void Signal(int signal_number);
  // Sets a new window size on the master and tells the program (SIGWINCH);
  // the emulator takes the same size.
  void Resize(int rows, int columns);

  // Reads what the program has written for up to timeout (less when output
  // arrives), feeding the emulator; notes the program's end.
  void Pump(std::chrono::milliseconds timeout);
  // Reads for the whole time, however often output comes.
  void PumpFor(std::chrono::milliseconds duration);
  // Pumps until the predicate holds; false when the time ran out first.
  bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = kScreenTimeout);
  // Waits for the text to stand in a row, anywhere or from a column.
  bool WaitForText(int row, std::string_view text, std::chrono::milliseconds timeout = kScreenTimeout);
  bool WaitForTextAt(int row, int column, std::string_view text, std::chrono::milliseconds timeout = kScreenTimeout);
  // Waits for the program to end and reaps it; nullopt when it did not end
  // in time (it is then still running).
  std::optional<ExitStatus> WaitExit(std::chrono::milliseconds timeout = kScreenTimeout);
  bool running() const { return pid_ > 0 && !status_; }

  // The screen, rows and columns counted from 1.
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  std::string RowText(int row) const;
  // length cells of a row from a column, UTF-8. A blank whose foreground
  // and background are the same colour reads as the full block "█" that it
  // looks like (the program sends most blocks so).
  std::string Text(int row, int column, int length) const;
  CellLook Cell(int row, int column) const;
  // Every row, one per line, for failure messages.
  std::string ScreenDump() const;
  bool CursorVisible() const { return cursor_visible_; }
  int CursorRow() const;
  int CursorColumn() const;
  int bells() const { return bells_; }

  // The kitty keyboard flags that the program pushed ("+15") and popped
  // ("-"), in order, and the flags in force now (0 with none pushed).
  const std::string& KeyboardModeLog() const { return keyboard_log_; }
  int KeyboardFlags() const { return keyboard_flags_.empty() ? 0 : keyboard_flags_.back(); }

  // Everything read from the master, and from the stdout pipe.
  const std::string& TerminalBytes() const { return transcript_; }
  const std::string& StdoutBytes() const { return stdout_bytes_; }

  // The slave's modes just before the program started, and now.
  const termios& ModesBefore() const { return modes_before_; }
  termios ModesNow() const;

 private:
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  static void OnOutput(const char* bytes, std::size_t length, void* user);
  void Feed(const char* bytes, std::size_t length);
  // Feeds the emulator what the update filter still holds.
  void ShowHeld();
  void AnswerKeyboardQueries();
  // Sends an answer now, or after the answer delay.
  void Answer(std::string_view bytes);
  // Sends the delayed answers that are due; the time until the next one.
  std::optional<std::chrono::milliseconds> SendDueAnswers();
  bool AnswersAttributes();
  void Reap(bool block);

  SpawnOptions options_;
  std::string error_;
  int master_ = -1;
  int slave_ = -1;
  int stdout_read_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  termios modes_before_{};
  int rows_ = 25;
  int columns_ = 80;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  int bells_ = 0;
  SynchronizedUpdates updates_;  // the emulator is fed each frame whole
  std::string transcript_;
  std::string stdout_bytes_;
  bool attributes_answered_ = false;
  std::size_t keyboard_scanned_ = 0;  // how far AnswerKeyboardQueries has read the transcript
  std::vector<int> keyboard_flags_;
  // Bytes on their way back, in order; continues marks the bytes of an
  // answer after its first.
  struct Delayed {
    tavo::MonotonicClock::time_point at;
    std::string bytes;
    bool continues = false;
  };
  std::vector<Delayed> delayed_answers_;
  bool start_answered_ = false;  // the start-up questions' answers are on their way
  std::string keyboard_log_;
};

// A second pseudo-terminal standing for a device the program writes to (the
// printer): the program opens the slave by its path; the test reads what
// arrives on the master. The slave is kept open here and set raw, so no byte
// is translated on the way.
class PtyDevice {
 public:
  PtyDevice();
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& path() const { return path_; }
  // Reads whatever has arrived, without waiting.
  void Drain();
  const std::string& Received() const { return received_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::string received_;
};

}  // namespace tavo::pty
