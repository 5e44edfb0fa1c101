// The real machine: a Linux terminal for screen and keyboard, the monotonic
// clock for ticks, the local clock, and a character device or a CUPS
// destination as the printer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/platform.h"
#include "pc/key_buffer.h"
#include "platform/terminal/blink_clock.h"
#include "platform/terminal/keys/key_input.h"
#include "platform/terminal/printer/lpt_device.h"
#include "platform/terminal/repaint_pacing.h"
#include "platform/terminal/screen/renderer.h"

namespace tavo {

class TerminalPlatform final : public Platform {
 public:
  TerminalPlatform();
  ~TerminalPlatform() override;

  // Takes the terminal: raw mode, signal handlers, first size. Call once.
  void Open();

  VideoMemory& Video() override { return video_; }
  void SetCursor(int row, int column, CursorShape shape) override;
  int StartCursorRow() override { return 0; }
  int StartCursorColumn() override { return 0; }
  void SetHooks(InputHooks* hooks) override {
    hooks_ = hooks;
    keys_.SetWatch(hooks);
  }
  void Pump() override;
  void Wait() override;
  void SetTickCounting(bool on) override;
  std::optional<Key> PeekKey() override { return keys_.Peek(); }
  Key TakeKey() override { return keys_.Take(); }
  void FlushKeys() override { keys_.Clear(); }
  DateTime Now() override;
  void Beep() override { ++pending_bells_; }
  bool StdinRedirected() override { return !stdin_tty_; }
  bool StdoutRedirected() override { return !stdout_tty_; }
  std::optional<uint8_t> ReadStdinByte() override;
  void WriteStdout(std::string_view bytes) override;
  std::optional<std::string> Environment(std::string_view name) override;
  void Present() override;
  void ShortPause(int milliseconds) override;
  bool ReserveSoundQueue(std::size_t bytes) override;
  void ReleaseSoundQueue() override { sound_queue_.reset(); }
  Error PrinterOpen() override;
  Error PrinterWrite(uint8_t byte) override;
  void PrinterClose() override;

 protected:
  void ExitProcess(int code) override;

 private:
  int64_t NowMs() const;
  int WaitTimeoutMs();
  void ReadInput(int timeout_ms);
  bool WaitForInput(int timeout_ms);
  void ReadAvailableInput();
  void DeliverInput();
  void NoteRoundTrip();
  void AskKittyKeyboard();
  void AttendProbe();
  void DeliverTicks();
  void AttendPrinter();
  void HandleRepaint();
  void UpdateSize();
  FrameInput Frame() const;
  // Gives back what every ending gives back: the printer device and the terminal.
  void CloseDown();
  // Closes down and ends when an ending signal waits.
  void EndIfEnding();
  // Tells the signal handlers how to hand the terminal back, after a frame.
  void HandOverLeaveBytes();
  bool BlinkVisible() const;

  VideoMemory video_;
  InputHooks* hooks_ = nullptr;
  Renderer renderer_;
  RepaintPacing repaint_pacing_;
  KeyInput key_input_;
  KeyBuffer keys_;
  bool stdin_tty_ = false;
  bool stdout_tty_ = false;
  int screen_fd_ = -1;  // the terminal the screen is drawn on; -1 for none
  bool opened_ = false;
  TickSource ticks_;  // while counted, also the tick the blink keeps time from
  int cursor_row_ = 0, cursor_column_ = 0;
  int leave_row_ = -1, leave_column_ = -1;  // the cursor the leave bytes name
  CursorShape cursor_shape_ = CursorShape::Hidden;
  int pending_bells_ = 0;
  std::unique_ptr<char[]> sound_queue_;
  std::unique_ptr<LptDevice> printer_;
  bool printing_whole_ = true;  // the program waited since the last byte it printed
  int64_t epoch_ms_ = 0;
  std::optional<int64_t> asked_ms_;     // when the start-up question went out
  bool round_trip_noted_ = false;       // its answer's round trip is known to the fences
  bool probe_settled_ = false;          // the start-up question is decided (or was never asked)
  bool escape_timeout_ending_ = false;  // pushed: the Esc timeout goes once the legacy bytes are read
};

}  // namespace tavo
