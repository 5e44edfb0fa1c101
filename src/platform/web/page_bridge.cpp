/*
 * Turns the program's typed calls into plain C ones that JavaScript can implement: spans become a
 * pointer and a length, the cursor shape an int, and int answers a bool.
 */
#include "platform/web/page_bridge.h"

#include <array>

// The functions of library_tavo.js (linked with --js-library).
extern "C" {
void tavo_present(const uint8_t* page, int bytes, int row, int column, int shape);
void tavo_beep();
void tavo_sleep(int timeout_ms);  // an Asyncify import: the program sleeps here
double tavo_monotonic_ms();
void tavo_now(int* fields);  // year, month, day, hour, minute, second, hundredths
int tavo_can_print();
int tavo_print_job(const uint8_t* bytes, int size);
void tavo_ended(int code);
}

namespace tavo::web {

void PagePresent(std::span<const uint8_t> page, int row, int column, CursorShape shape) {
  tavo_present(page.data(), static_cast<int>(page.size()), row, column, static_cast<int>(shape));
}

void PageBeep() { tavo_beep(); }

// While this sleeps the page may call tavo_key or tavo_paste, so the input queue can have grown on
// return.
void PageSleep(int timeout_ms) { tavo_sleep(timeout_ms); }

double PageMonotonicMs() { return tavo_monotonic_ms(); }

DateTime PageNow() {
  // Seven ints in the order DateTime is built from; reordering one side alone still compiles but
  // gives wrong dates.
  std::array<int, 7> fields{};
  tavo_now(fields.data());
  return DateTime{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

bool PageCanPrint() { return tavo_can_print() != 0; }

bool PagePrintJob(std::span<const uint8_t> bytes) {
  // The caller's job buffer dies soon after this returns, so the page must copy any bytes it
  // keeps.
  return tavo_print_job(bytes.data(), static_cast<int>(bytes.size())) != 0;
}

void PageEnded(int code) { tavo_ended(code); }

}  // namespace tavo::web
