// The simulated machine for tests: virtual time that moves only while the
// program waits, scripted keys, a captured printer and screen dumps.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.h"
#include "pc/key_buffer.h"
#include "pc/pc_keys.h"
#include "pc/print_jobs.h"

namespace tavo::sim {

// One job of a spooled printer: its bytes and when it began and ended.
struct SimJob {
  std::string bytes;
  double begun_s = 0;
  std::optional<double> ended_s;  // nullopt while it is open
};

// Thrown when the program ends: the exit code.
struct Exited {
  int code;
};
// Thrown when the program would wait for ever: the script has run out.
struct Idle {};

// Ticks in a number of seconds, rounded down.
uint64_t TicksIn(double seconds);

class SimPlatform : public Platform {
 public:
  SimPlatform();

  // --- Script -------------------------------------------------------------
  // The date and time at tick 0.
  void SetClock(const DateTime& start) { start_ = start; }
  // A key press at a tick (counted from the start of the run).
  void AddKey(uint64_t at_tick, Key key);
  // Each character of a text as the key that types it on the PC keyboard
  // (scan 0 for codes no key types), one tick apart from at_tick on.
  void AddText(uint64_t at_tick, std::string_view cp437_text);
  // A key press that puts nothing in the buffer (Shift alone, by default).
  void AddKeyDownOnly(uint64_t at_tick, PcKey key = PcKey::LeftShift);
  // A key coming up: a key event that neither ends a Sleep nor is buffered.
  void AddKeyRelease(uint64_t at_tick, PcKey key);
  // A moment at which a wait returns with nothing delivered, as when a
  // signal wakes the program: virtual time stops there.
  void AddWakeUp(uint64_t at_tick);
  void SetStdin(std::string bytes);
  void SetStdoutRedirected(bool on) { stdout_redirected_ = on; }
  void SetEnvironment(std::string name, std::string value) { environment_[std::move(name)] = std::move(value); }
  void SetStartCursor(int row, int column) {
    start_row_ = row;
    start_column_ = column;
  }
  // The printer's answers: an error for the opening, or for the n-th byte written (0-based).
  void FailPrinterOpen(Error error) { printer_open_error_ = error; }
  void FailPrinterByte(std::size_t index, Error error) {
    printer_fail_index_ = index;
    printer_fail_error_ = error;
  }
  void FailSoundQueue() { sound_queue_fails_ = true; }
  // Makes the printer a spooler that cuts what it is sent into jobs, as a
  // CUPS destination does; the program then also wakes when a job ends.
  void SetSpooledPrinter(bool on) { spooled_ = on; }

  // --- Observation --------------------------------------------------------
  // Characters (as UTF-8) and attributes of page 0, with the cursor.
  std::string ScreenDump() const;
  // The text of one row (1-25), as UTF-8.
  std::string RowText(int row) const;
  uint8_t CharAt(int row, int column) const;
  uint8_t AttributeAt(int row, int column) const;
  const std::string& printed() const { return printed_; }
  const std::string& stdout_bytes() const { return stdout_; }
  int beeps() const { return beeps_; }
  // Keys typed that wait for room in the full key buffer.
  std::size_t keys_waiting() const { return buffer_.waiting(); }
  uint64_t now_tick() const;
  double now_seconds() const { return now_s_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  int printer_opens() const { return printer_opens_; }
  // The spooled printer's jobs, in order.
  const std::vector<SimJob>& jobs() const { return jobs_; }
  bool printer_closed() const { return printer_closed_; }
  // How often the program waited: each would be a wake-up on a real machine
  // (and a frame sent).
  int waits() const { return waits_; }
  // The moment the next Wait would return at, unless it moves waiting keys
  // in at once; nullopt when it would wait for ever.
  std::optional<double> NextWakeSeconds() const;
  bool tick_counting() const { return counting_; }

  // --- Platform -----------------------------------------------------------
  VideoMemory& Video() override { return video_; }
  void SetCursor(int row, int column, CursorShape shape) override;
  int StartCursorRow() override { return start_row_; }
  int StartCursorColumn() override { return start_column_; }
  void SetHooks(InputHooks* hooks) override {
    hooks_ = hooks;
    buffer_.SetWatch(hooks);
  }
  void Pump() override;
  void Wait() override;
  void SetTickCounting(bool on) override;
  std::optional<Key> PeekKey() override { return buffer_.Peek(); }
  Key TakeKey() override { return buffer_.Take(); }
  void FlushKeys() override { buffer_.Clear(); }
  DateTime Now() override;
  void Beep() override { ++beeps_; }
  bool StdinRedirected() override { return stdin_.has_value(); }
  bool StdoutRedirected() override { return stdout_redirected_; }
  std::optional<uint8_t> ReadStdinByte() override;
  void WriteStdout(std::string_view bytes) override { stdout_.append(bytes); }
  std::optional<std::string> Environment(std::string_view name) override;
  void Present() override {}
  void ShortPause(int milliseconds) override;
  bool ReserveSoundQueue(std::size_t) override { return !sound_queue_fails_; }
  void ReleaseSoundQueue() override {}
  Error PrinterOpen() override;
  Error PrinterWrite(uint8_t byte) override;
  void PrinterClose() override;

 protected:
  void ExitProcess(int code) override { throw Exited{code}; }

 private:
  struct ScriptedKey {
    std::optional<Key> key;  // nullopt: a key event without a word,
    uint8_t stroke = 0;      // with this make code (and kReleaseBit for a release)
    bool wake_only = false;  // no key event at all: only the wait returns
  };
  void AdvanceTo(double seconds);
  void DeliverKeysUpTo(double seconds);
  void DeliverTick();
  int64_t NowMs() const;
  void SpoolByte(uint8_t byte);
  void AttendJobs();
  void EndJob();

  VideoMemory video_;
  InputHooks* hooks_ = nullptr;
  std::multimap<double, ScriptedKey> script_;
  KeyBuffer buffer_;
  DateTime start_{2024, 3, 7, 14, 5, 9, 0};
  double now_s_ = 0;
  bool counting_ = false;
  uint64_t next_tick_ = 0;  // index of the next tick to deliver
  std::optional<std::string> stdin_;
  std::size_t stdin_read_ = 0;
  bool stdout_redirected_ = false;
  std::string stdout_;
  std::map<std::string, std::string, std::less<>> environment_;
  int start_row_ = 0, start_column_ = 0;
  int cursor_row_ = 0, cursor_column_ = 0;
  CursorShape cursor_shape_ = CursorShape::Hidden;
  int beeps_ = 0;
  int waits_ = 0;
  std::string printed_;
  Error printer_open_error_ = Error::kNone;
  std::optional<std::size_t> printer_fail_index_;
  Error printer_fail_error_ = Error::kNone;
  std::size_t printer_written_ = 0;
  int printer_opens_ = 0;
  bool printer_closed_ = false;
  bool spooled_ = false;
  PrintJobs job_cutter_;
  std::vector<SimJob> jobs_;
  bool sound_queue_fails_ = false;
};

}  // namespace tavo::sim
