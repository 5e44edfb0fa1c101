// When the software blink changes phase. By itself it keeps its own time, a
// phase every kBlinkHalfPeriodMs. While ticks are counted it keeps time with
// them instead, a phase every kBlinkHalfPeriodTicks from the tick counting
// began on: a one-second timer event (18 ticks) begun with the counting then
// always fires on a phase change, and a blinking notice redrawn by it costs
// one wake-up a phase, not one more a second.
#pragma once

#include <cstdint>
#include <optional>

namespace tavo {

// Half period of the software blink, by itself and while ticks are counted
// (4.5 ticks: 247 ms).
inline constexpr int kBlinkHalfPeriodMs = 250;
inline constexpr double kBlinkHalfPeriodTicks = 4.5;

// The blink's phase at now_ms (even: blinking cells are shown); counted from
// anchor_tick while ticks are counted, else from time 0.
int64_t BlinkPhase(int64_t now_ms, std::optional<uint64_t> anchor_tick);
// The first millisecond after now_ms at which the phase has changed.
int64_t NextBlinkChangeMs(int64_t now_ms, std::optional<uint64_t> anchor_tick);

}  // namespace tavo
