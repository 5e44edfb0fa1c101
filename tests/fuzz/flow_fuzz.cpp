// The whole program on the simulated machine with arbitrary keys at
// arbitrary times, a printer that may fail at any byte, and the start-up
// choices (redirected standard input and output, NO87, a failing sound
// queue): it must end or wait for a key, never crash, trip a sanitizer or
// run on in virtual time.
#include <array>
#include <cstdint>
#include <string>

#include "app/flow.h"
#include "fuzz_check.h"
#include "pc/errors.h"
#include "platform/sim/sim_platform.h"

namespace tavo {
namespace {

using fuzz::Check;

// Past the last key the program may still run: the 2-second home screen, the
// 15-second printing wait, a printer deadline. Far more than that is a hang.
constexpr double kQuietLimitSeconds = 120;

// The failures the printer device reports.
constexpr auto kPrinterErrors = std::to_array<Error>({
    Error::kDeviceTimeout,      // nobody reads the device
    Error::kDeviceFault,        // the device refuses the write
    Error::kOutOfPaper,         // the printer says so
    Error::kDeviceIoError,      // an I/O error
    Error::kDeviceUnavailable,  // no device at all
});

// The simulated machine, stopped when it runs on long after the last key.
class BoundedSim : public sim::SimPlatform {
 public:
  double last_key_s = 0;
  void Wait() override {
    Check(now_seconds() <= last_key_s + kQuietLimitSeconds, "the program settles after the last key");
    SimPlatform::Wait();
  }
};

// The fuzzer's bytes, read front to back; 0 once they run out. Read this
// way, a seed is easy to write by hand (see tests/fuzz/flow_fuzz/).
class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return next_ < size_; }
  uint8_t Byte() { return More() ? data_[next_++] : 0; }
  std::string Bytes(std::size_t count) {
    std::string bytes;
    while (count-- > 0 && More()) bytes.push_back(static_cast<char>(Byte()));
    return bytes;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

// The input: a setup byte (bit 0 standard output redirected, bit 1 NO87 set,
// bit 2 with a value, bit 3 the sound queue fails, bit 4 standard input
// redirected: a length byte and the bytes follow), a printer byte (0 works;
// else bit 0 fails the opening or a byte, two more bytes give that byte's
// index, and the value / 2 picks the error), then keys: a gap byte (below
// 240: that many ticks modulo 40; up to 254: 2.5 s; 255: 17 s) and a key
// byte (1-254: that character, as typed; 0: an extended key, whose scan code
// follows; 255: a key-down that stores nothing).
void Script(Reader& in, BoundedSim& sim) {
  const uint8_t setup = in.Byte();
  if (setup & 1) sim.SetStdoutRedirected(true);
  if (setup & 2) sim.SetEnvironment("NO87", setup & 4 ? "Emulazione" : "");
  if (setup & 8) sim.FailSoundQueue();
  if (setup & 16) sim.SetStdin(in.Bytes(in.Byte()));
  if (const uint8_t printer = in.Byte(); printer != 0) {
    const Error error = kPrinterErrors[printer / 2 % kPrinterErrors.size()];
    if (printer & 1) sim.FailPrinterOpen(error);
    else sim.FailPrinterByte(in.Byte() + 256u * in.Byte(), error);
  }
  uint64_t tick = 0;
  while (in.More()) {
    const uint8_t gap = in.Byte();
    tick += gap < 240 ? gap % 40 : sim::TicksIn(gap == 255 ? 17.0 : 2.5);
    const uint8_t key = in.Byte();
    if (key == 255) sim.AddKeyDownOnly(tick);
    else if (key == 0) sim.AddKey(tick, Key{0, in.Byte()});
    else sim.AddText(tick, std::string(1, static_cast<char>(key)));
    ++tick;
  }
  sim.last_key_s = static_cast<double>(tick) / kTicksPerSecond;
}

}  // namespace
}  // namespace tavo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tavo;
  Reader in(data, size);
  BoundedSim sim;
  Script(in, sim);
  try {
    RunProgram(sim);
  } catch (const sim::Exited&) {
  } catch (const sim::Idle&) {
  }
  return 0;
}
