// What the program asks of the page around it (src/platform/web/js/
// library_tavo.js, which hands each call to the page's main.js): the frame,
// the bell, the sleep, the clock, the printer and the end. Nothing else in
// the program touches JavaScript.
#pragma once

#include <cstdint>
#include <span>

#include "console/platform.h"

namespace tavo::web {

// Shows page 0 (80x25 character and attribute pairs) and the cursor.
void PagePresent(std::span<const uint8_t> page, int row, int column, CursorShape shape);
// Sounds the bell once.
void PageBeep();
// Gives the browser control until input arrives or timeout_ms pass (-1: no
// timeout, and no timer is set). Returns when either happened.
void PageSleep(int timeout_ms);
// Milliseconds of the page's monotonic clock.
double PageMonotonicMs();
// The local date and time of the page's clock.
DateTime PageNow();
// Whether the browser can print at all now (a print dialog can open).
bool PageCanPrint();
// Hands a finished print job (code page 437 bytes) to the page's print view;
// false when it could not be shown.
bool PagePrintJob(std::span<const uint8_t> bytes);
// Tells the page that the program has ended with an exit status.
void PageEnded(int code);

}  // namespace tavo::web
