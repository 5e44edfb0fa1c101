// The browser as the machine: video memory shown by the page, keys from its
// keyboard events, ticks from a browser timer set only while ticks are
// counted and the program waits, the page's local clock, and the browser's
// print dialog as the printer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.h"
#include "pc/key_buffer.h"
#include "pc/print_jobs.h"
#include "platform/web/web_keys.h"

namespace tavo::web {

// Thrown by the program's end, to leave it through main: the exit status.
struct Ended {
  int code;
};

class WebPlatform final : public Platform {
 public:
  WebPlatform();
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  // The platform the page's events go to, while one runs.
  static WebPlatform* Active();
  // A keyboard event from the page, taken now and delivered at the next
  // Pump; false when the browser keeps it.
  bool QueueKey(const KeyEvent& event, bool text_selected);
  // A pasted text, typed key by key.
  void QueuePaste(std::string_view utf8_text);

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
  bool StdinRedirected() override { return false; }
  bool StdoutRedirected() override { return false; }
  std::optional<uint8_t> ReadStdinByte() override { return std::nullopt; }
  void WriteStdout(std::string_view) override {}
  std::optional<std::string> Environment(std::string_view) override { return std::nullopt; }
  void Present() override;
  void ShortPause(int milliseconds) override;
  bool ReserveSoundQueue(std::size_t bytes) override;
  void ReleaseSoundQueue() override { sound_queue_.reset(); }
  Error PrinterOpen() override;
  Error PrinterWrite(uint8_t byte) override;
  void PrinterClose() override;

 protected:
  [[noreturn]] void ExitProcess(int code) override;

 private:
  int64_t NowMs() const;
  int WaitTimeoutMs() const;
  void DeliverInput();
  void DeliverTicks();
  void AttendPrinter();
  void EndJob();

  VideoMemory video_;
  std::array<uint8_t, kShownBytes> shown_{};  // page 0 as last presented
  InputHooks* hooks_ = nullptr;
  KeyBuffer keys_;
  std::deque<KeyAction> input_;  // key actions not yet delivered
  AltEntry alt_entry_;
  double epoch_ms_ = 0;
  TickSource ticks_;
  int cursor_row_ = 0, cursor_column_ = 0;
  CursorShape cursor_shape_ = CursorShape::Hidden;
  bool shown_once_ = false;
  int shown_row_ = -1, shown_column_ = -1;
  CursorShape shown_shape_ = CursorShape::Hidden;
  int pending_bells_ = 0;
  std::unique_ptr<char[]> sound_queue_;
  PrintJobs job_cutter_;
  std::vector<uint8_t> job_;
  bool printing_refused_ = false;  // the page could not show a job: later jobs cannot start
};

}  // namespace tavo::web
