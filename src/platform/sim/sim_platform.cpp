/*
 * Runs a program against virtual time, replaying a time-ordered script of keys and wake-ups. Wait
 * asks NextWakeSeconds for the earliest moment of interest and ShortPause adds a fixed span; both
 * go through AdvanceTo, which hands out due ticks and script entries in time order and leaves
 * now_s_ at the target. They then call AttendJobs, so that a spooled job whose idle time ran out
 * on the way is ended. Printer bytes are captured in PrinterWrite and, when spooling, cut into
 * jobs as PrintJobs plans.
 */
#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "pc/cp437.h"

namespace tavo::sim {
namespace {

double TickTime(uint64_t tick) { return static_cast<double>(tick) / kTicksPerSecond; }

// The last tick at or before a time. Exact at the tick times themselves,
// where time * rate may come out just below the whole number.
uint64_t TickAt(double seconds) {
  // The product is only a first estimate; the loops below settle it against TickTime, the same
  // function AdvanceTo compares with, so both agree on which tick has begun.
  auto tick = static_cast<uint64_t>(std::floor(seconds * kTicksPerSecond));
  while (TickTime(tick + 1) <= seconds) ++tick;
  while (tick > 0 && TickTime(tick) > seconds) --tick;
  return tick;
}

}  // namespace

uint64_t TicksIn(double seconds) { return static_cast<uint64_t>(std::floor(seconds * kTicksPerSecond)); }

SimPlatform::SimPlatform() = default;

void SimPlatform::AddKey(uint64_t at_tick, Key key) {
  // Half a tick after the tick, so that keys and ticks never coincide.
  script_.emplace(TickTime(at_tick) + 0.5 / kTicksPerSecond, ScriptedKey{key});
}

void SimPlatform::AddText(uint64_t at_tick, std::string_view cp437_text) {
  for (const char c : cp437_text) {
    // Through unsigned, so that codes above 127 do not turn negative where char is signed.
    const auto code = static_cast<uint8_t>(c);
    AddKey(at_tick++, KeyForCharacter(code));
  }
}

void SimPlatform::AddKeyDownOnly(uint64_t at_tick, PcKey key) {
  script_.emplace(TickTime(at_tick) + 0.5 / kTicksPerSecond, ScriptedKey{std::nullopt, MakeCodeOf(key)});
}

void SimPlatform::AddKeyRelease(uint64_t at_tick, PcKey key) {
  // The release bit makes DeliverKeysUpTo skip OnKeyDown and report the stroke alone.
  const auto code = static_cast<uint8_t>(MakeCodeOf(key) | kReleaseBit);
  script_.emplace(TickTime(at_tick) + 0.5 / kTicksPerSecond, ScriptedKey{std::nullopt, code});
}

void SimPlatform::AddWakeUp(uint64_t at_tick) {
  script_.emplace(TickTime(at_tick) + 0.5 / kTicksPerSecond, ScriptedKey{std::nullopt, 0, true});
}

void SimPlatform::SetStdin(std::string bytes) {
  // Even an empty string counts as redirected input: StdinRedirected is then true and the first
  // read is already at the end.
  stdin_ = std::move(bytes);
  stdin_read_ = 0;
}

void SimPlatform::SetCursor(int row, int column, CursorShape shape) {
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_shape_ = shape;
}

// Delivers what is due at the present moment; time stands still and no tick is handed out.
void SimPlatform::Pump() { DeliverKeysUpTo(now_s_); }

void SimPlatform::Wait() {
  ++waits_;
  // A pause that began with keys waiting is ended by the next of them.
  if (buffer_.MoveIn()) return;
  const std::optional<double> next = NextWakeSeconds();
  // No awaited tick, script entry or open job is left to move time on, so returning would let the
  // caller loop for ever.
  if (!next) throw Idle{};
  AdvanceTo(*next);
  AttendJobs();
}

std::optional<double> SimPlatform::NextWakeSeconds() const {
  std::optional<double> next;
  auto consider = [&](double seconds) {
    if (!next || seconds < *next) next = seconds;
  };
  // Straight to the tick the program waits for: the ticks before it are
  // delivered on the way, each at its own time.
  if (const auto ticks = counting_ && hooks_ != nullptr ? hooks_->TicksUntilWake() : std::nullopt) {
    // next_tick_ is itself the first tick awaited, hence the - 1: with next_tick_ 10 and 3 ticks
    // to go, the wait ends at tick 12.
    consider(*ticks == 0 ? now_s_ : TickTime(next_tick_ + *ticks - 1));
  }
  if (!script_.empty()) consider(script_.begin()->first);
  if (const auto job_end_ms = job_cutter_.DeadlineMs()) consider(static_cast<double>(*job_end_ms) / 1000.0);
  return next;
}

void SimPlatform::SetTickCounting(bool on) {
  if (on && !counting_) {
    // The first tick comes at the next tick boundary after now.
    next_tick_ = TickAt(now_s_) + 1;
  }
  counting_ = on;
}

DateTime SimPlatform::Now() {
  std::tm tm{};
  tm.tm_year = start_.year - 1900;
  tm.tm_mon = start_.month - 1;
  tm.tm_mday = start_.day;
  const long start_cs = ((start_.hour * 60L + start_.minute) * 60L + start_.second) * 100L + start_.hundredths;
  // Counted in hundredths from the start day's midnight: a start at 23:59:59.50 plus one second
  // gives 8,640,050, which is one day and 50 hundredths, so 00:00:00.50 on the next date.
  const long total_cs = start_cs + static_cast<long>(std::floor(now_s_ * 100.0));
  tm.tm_mday += static_cast<int>(total_cs / 8640000L);
  const long day_cs = total_cs % 8640000L;
  std::mktime(&tm);  // normalises the date after a midnight
  return DateTime{tm.tm_year + 1900,
                  tm.tm_mon + 1,
                  tm.tm_mday,
                  static_cast<int>(day_cs / 360000),
                  static_cast<int>(day_cs / 6000 % 60),
                  static_cast<int>(day_cs / 100 % 60),
                  static_cast<int>(day_cs % 100)};
}

std::optional<uint8_t> SimPlatform::ReadStdinByte() {
  if (!stdin_ || stdin_read_ >= stdin_->size()) return std::nullopt;
  return static_cast<uint8_t>((*stdin_)[stdin_read_++]);
}

std::optional<std::string> SimPlatform::Environment(std::string_view name) {
  const auto it = environment_.find(name);
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

void SimPlatform::ShortPause(int milliseconds) {
  AdvanceTo(now_s_ + milliseconds / 1000.0);
  AttendJobs();
}

Error SimPlatform::PrinterOpen() {
  if (printer_open_error_ != Error::kNone) return printer_open_error_;
  ++printer_opens_;
  return Error::kNone;
}

Error SimPlatform::PrinterWrite(uint8_t byte) {
  // The index counts accepted bytes and the error is given once: with index 2 the third write
  // fails, and the write after it is stored as the third byte.
  if (printer_fail_index_ && printer_written_ == *printer_fail_index_) {
    printer_fail_index_.reset();
    return printer_fail_error_;
  }
  ++printer_written_;
  printed_.push_back(static_cast<char>(byte));
  if (spooled_) SpoolByte(byte);
  return Error::kNone;
}

void SimPlatform::PrinterClose() {
  printer_closed_ = true;
  if (job_cutter_.Plan(JobEvent::Close, NowMs()).end_open) EndJob();
}

void SimPlatform::SpoolByte(uint8_t byte) {
  const JobPlan plan = job_cutter_.Plan(EventFor(byte), NowMs());
  // Must come before the new job is added, because EndJob stamps the last entry of jobs_.
  if (plan.end_open) EndJob();
  if (plan.begin) {
    jobs_.push_back(SimJob{"", now_s_, std::nullopt});
    job_cutter_.Begun();
  }
  // A job is open here, either from before or just begun, so jobs_ is not empty. A form feed with
  // no job open makes a job of that one byte.
  jobs_.back().bytes.push_back(static_cast<char>(byte));
  job_cutter_.Sent(NowMs());
  if (plan.end_after) EndJob();
}

void SimPlatform::AttendJobs() {
  if (job_cutter_.Plan(JobEvent::Time, NowMs()).end_open) EndJob();
}

void SimPlatform::EndJob() {
  // The end is the moment it was noticed: after a byte at 0 s, a ShortPause of 3000 ms ends the
  // job at 3.0 s, not at its 2.0 s deadline.
  jobs_.back().ended_s = now_s_;
  job_cutter_.Ended();
}

// Whole milliseconds of virtual time; the small margin keeps a time reached
// as a job's deadline from reading one millisecond short of it.
int64_t SimPlatform::NowMs() const { return static_cast<int64_t>(std::floor(now_s_ * 1000.0 + 1e-6)); }

uint64_t SimPlatform::now_tick() const { return TickAt(now_s_); }

void SimPlatform::AdvanceTo(double seconds) {
  // The condition is read afresh after each tick, since a hook may turn counting off in OnTick.
  while (counting_ && TickTime(next_tick_) <= seconds) {
    DeliverKeysUpTo(TickTime(next_tick_));
    // Time is set to the tick's own moment first, so that a hook reading the clock sees that and
    // not the target.
    now_s_ = TickTime(next_tick_);
    DeliverTick();
  }
  DeliverKeysUpTo(seconds);
  now_s_ = std::max(now_s_, seconds);  // a key scripted in the past does not turn time back
}

void SimPlatform::DeliverKeysUpTo(double seconds) {
  while (!script_.empty() && script_.begin()->first <= seconds) {
    const ScriptedKey scripted = script_.begin()->second;
    now_s_ = std::max(now_s_, script_.begin()->first);
    // Copied and erased before any hook runs, so that a hook that pumps again does not deliver the
    // same entry twice.
    script_.erase(script_.begin());
    if (scripted.wake_only) continue;
    const bool release = !scripted.key && (scripted.stroke & kReleaseBit) != 0;
    if (hooks_ != nullptr && !release) hooks_->OnKeyDown();
    if (!scripted.key) {
      if (hooks_ != nullptr) hooks_->OnKeyStroke(scripted.stroke);
      continue;
    }
    buffer_.Arrive(*scripted.key);
  }
}

void SimPlatform::DeliverTick() {
  // Moved on before the hook is called, so that a wake-up time asked for inside OnTick counts from
  // the following tick.
  ++next_tick_;
  if (hooks_ != nullptr) hooks_->OnTick();
}

std::string SimPlatform::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    cp437::AppendUtf8(text, cp437::ToUnicode(CharAt(row, column)));
  }
  return text;
}

uint8_t SimPlatform::CharAt(int row, int column) const {
  // Rows and columns count from 1, two bytes a cell: row 2, column 3 is cell 82, its character at
  // offset 164 and its attribute at 165.
  return video_[static_cast<std::size_t>(((row - 1) * kScreenColumns + column - 1) * 2)];
}

uint8_t SimPlatform::AttributeAt(int row, int column) const {
  return video_[static_cast<std::size_t>(((row - 1) * kScreenColumns + column - 1) * 2 + 1)];
}

std::string SimPlatform::ScreenDump() const {
  // The text rows come first between bars, then a line of two hex digits per attribute for each
  // row, then the cursor, changed from 0-based to 1-based to match.
  std::string dump;
  for (int row = 1; row <= kScreenRows; ++row) dump += "|" + RowText(row) + "|\n";
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", AttributeAt(row, column));
      dump += hex;
    }
    dump += '\n';
  }
  char cursor[64];
  std::snprintf(cursor, sizeof cursor, "cursor %d %d %d\n", cursor_row_ + 1, cursor_column_ + 1,
                static_cast<int>(cursor_shape_));
  return dump + cursor;
}

}  // namespace tavo::sim
