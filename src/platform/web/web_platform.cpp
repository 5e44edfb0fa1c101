#include "platform/web/web_platform.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/web/page_bridge.h"

namespace tavo::web {
namespace {

WebPlatform* active_platform = nullptr;

}  // namespace

WebPlatform::WebPlatform() {
  epoch_ms_ = PageMonotonicMs();
  active_platform = this;
}

WebPlatform::~WebPlatform() {
  if (active_platform == this) active_platform = nullptr;
}

WebPlatform* WebPlatform::Active() { return active_platform; }

bool WebPlatform::QueueKey(const KeyEvent& event, bool text_selected) {
  if (RouteFor(event, text_selected) == KeyRoute::Browser) return false;
  input_.push_back(ActionFor(event, alt_entry_));
  return true;
}

void WebPlatform::QueuePaste(std::string_view utf8_text) {
  for (const Key key : PastedKeys(utf8_text)) input_.push_back(KeyAction{.press = true, .word = key});
}

void WebPlatform::SetCursor(int row, int column, CursorShape shape) {
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_shape_ = shape;
}

void WebPlatform::Pump() {
  DeliverInput();
  DeliverTicks();
  AttendPrinter();
}

// The program waits: the frame goes out, then the page sleeps until an
// event or the next deadline (WaitTimeoutMs). With no deadline no timer is
// set at all.
void WebPlatform::Wait() {
  // A pause that began with keys waiting is ended by the next of them.
  if (keys_.MoveIn()) return;
  Present();
  if (input_.empty()) PageSleep(WaitTimeoutMs());
  Pump();
}

// Milliseconds until the next thing that is not an input event: the tick
// the program waits for, the end of an idle print job; -1 for none.
int WebPlatform::WaitTimeoutMs() const {
  int64_t timeout_ms = -1;
  auto consider = [&](int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
  };
  const int64_t now_ms = NowMs();
  if (const auto tick_ms = ticks_.WakeInMs(now_ms, hooks_)) consider(*tick_ms);
  if (const auto job_end_ms = job_cutter_.DeadlineMs()) consider(*job_end_ms - now_ms);
  return static_cast<int>(timeout_ms);
}

void WebPlatform::SetTickCounting(bool on) { ticks_.SetCounting(on, NowMs()); }

void WebPlatform::DeliverTicks() { ticks_.Deliver(NowMs(), hooks_); }

// Each event as the PC keyboard reports it: the key going down to the
// watch, then its stroke or its word (which waits in order for room).
void WebPlatform::DeliverInput() {
  while (!input_.empty()) {
    const KeyAction action = input_.front();
    input_.pop_front();
    if (action.press && hooks_ != nullptr) hooks_->OnKeyDown();
    if (action.stroke && hooks_ != nullptr) hooks_->OnKeyStroke(*action.stroke);
    if (action.word) keys_.Arrive(*action.word);
  }
}

DateTime WebPlatform::Now() { return PageNow(); }

// Only a frame that differs from the one shown goes to the page: with no
// cell noted as changed the cells are not even compared. The bells rung
// since the last frame sound with it, as one tone (a long paste that the
// line refuses group by group rings thousands at once).
void WebPlatform::Present() {
  const std::span<const uint8_t> page = video_.bytes().first<kShownBytes>();
  const auto& changes = video_.changes();
  const bool noted = std::any_of(changes.begin(), changes.end(), [](ChangedColumns row) { return !row.empty(); });
  const bool same = shown_once_ && shown_row_ == cursor_row_ && shown_column_ == cursor_column_ &&
                    shown_shape_ == cursor_shape_ && (!noted || std::equal(page.begin(), page.end(), shown_.begin()));
  video_.ForgetChanges();
  if (!same) {
    std::copy(page.begin(), page.end(), shown_.begin());
    shown_once_ = true;
    shown_row_ = cursor_row_;
    shown_column_ = cursor_column_;
    shown_shape_ = cursor_shape_;
    PagePresent(page, cursor_row_, cursor_column_, cursor_shape_);
  }
  if (pending_bells_ > 0) PageBeep();
  pending_bells_ = 0;
}

// The pause reads nothing: events that come meanwhile wait in the queue.
void WebPlatform::ShortPause(int milliseconds) {
  Present();
  const int64_t end_ms = NowMs() + milliseconds;
  for (int64_t now_ms = NowMs(); now_ms < end_ms; now_ms = NowMs()) PageSleep(static_cast<int>(end_ms - now_ms));
}

bool WebPlatform::ReserveSoundQueue(std::size_t bytes) {
  sound_queue_.reset(new (std::nothrow) char[bytes]);
  return sound_queue_ != nullptr;
}

// LPT1 opens as long as the browser can print at all.
Error WebPlatform::PrinterOpen() {
  if (printing_refused_ || !PageCanPrint()) return Error::kDeviceUnavailable;
  return Error::kNone;
}

// The bytes gather into the open job, cut as a spooler cuts them; a job
// that cannot start fails at its first byte.
Error WebPlatform::PrinterWrite(uint8_t byte) {
  const JobPlan plan = job_cutter_.Plan(EventFor(byte), NowMs());
  if (plan.end_open) EndJob();
  if (plan.begin) {
    if (printing_refused_ || !PageCanPrint()) return Error::kDeviceUnavailable;
    job_cutter_.Begun();
  }
  job_.push_back(byte);
  job_cutter_.Sent(NowMs());
  if (plan.end_after) EndJob();
  return Error::kNone;
}

void WebPlatform::PrinterClose() {
  if (job_cutter_.Plan(JobEvent::Close, NowMs()).end_open) EndJob();
}

void WebPlatform::AttendPrinter() {
  if (job_cutter_.Plan(JobEvent::Time, NowMs()).end_open) EndJob();
}

// A finished job goes to the page's print view, which opens the print dialog.
void WebPlatform::EndJob() {
  job_cutter_.Ended();
  const std::vector<uint8_t> job = std::move(job_);
  job_.clear();
  if (!PagePrintJob(job)) printing_refused_ = true;
}

// The last frame stays on the page, the open print job is finished, and the
// program leaves through main, which tells the page.
void WebPlatform::ExitProcess(int code) {
  Present();
  PrinterClose();
  throw Ended{code};
}

int64_t WebPlatform::NowMs() const { return static_cast<int64_t>(PageMonotonicMs() - epoch_ms_); }

}  // namespace tavo::web

// The page's calls into the program (exported from the WebAssembly module).
extern "C" {

// Flags of tavo_key, as main.js packs them.
enum : int {
  kKeyDown = 1,
  kKeyShift = 2,
  kKeyCtrl = 4,
  kKeyAlt = 8,
  kKeyAltGraph = 16,
  kKeyMeta = 32,
  kTextSelected = 64,
};

// A keydown or keyup: 1 when the program takes it (the page then prevents
// the browser's own action), 0 when the browser keeps it.
__attribute__((used, visibility("default"))) int tavo_key(const char* code, const char* key, int flags) {
  tavo::web::WebPlatform* platform = tavo::web::WebPlatform::Active();
  if (platform == nullptr) return 0;
  const tavo::web::KeyEvent event{code,
                                  key,
                                  (flags & kKeyDown) != 0,
                                  (flags & kKeyShift) != 0,
                                  (flags & kKeyCtrl) != 0,
                                  (flags & kKeyAlt) != 0,
                                  (flags & kKeyAltGraph) != 0,
                                  (flags & kKeyMeta) != 0};
  return platform->QueueKey(event, (flags & kTextSelected) != 0) ? 1 : 0;
}

// A text pasted from the clipboard, UTF-8.
__attribute__((used, visibility("default"))) void tavo_paste(const char* text) {
  if (tavo::web::WebPlatform* platform = tavo::web::WebPlatform::Active()) platform->QueuePaste(text);
}

}  // extern "C"
