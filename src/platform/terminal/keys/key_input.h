// The keyboard side of the terminal: bytes as they arrive, decoded into key
// events for the keyboard watch and key words for the buffer, with a lone
// Esc told apart from a sequence by time, and codes typed with Alt and the
// keypad digits put together as the PC does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.h"
#include "pc/key_buffer.h"
#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "platform/terminal/keys/sequence_scan.h"

namespace tavo {

// How long the bytes of an unfinished sequence wait for the next one, counted
// from the last byte received, before a lone Esc is Esc: long enough for the
// gaps of a remote link.
inline constexpr int kEscapeTimeoutMs = 100;
// The longest time ESCDELAY may ask for, so that a lone Esc still acts at once.
inline constexpr int kLongestEscapeTimeoutMs = 1000;
// How much of a sequence is kept: more than any key's or answer's. Past
// that, its bytes are skipped up to its end without being kept.
inline constexpr std::size_t kLongestHeldSequence = 4096;

// The Esc timeout that ESCDELAY asks for (milliseconds, as curses programs
// read it; nullptr when unset): a whole number from 0 to
// kLongestEscapeTimeoutMs, otherwise the default.
int EscapeTimeoutMs(const char* escdelay);

// What the undecoded bytes are: none; keys or a key's sequence still coming;
// an Esc that may start the start-up question's answer; a report or string
// coming, which no key sends; a sequence skipped past the bound.
enum class HeldKind { Nothing, Keys, AnswerStart, NoKey, Skipped };
// When such bytes are taken as they are: a key's sequence after the Esc
// timeout (never without one); an answer's start not before the answer's
// deadline either; a report or string after kQuietStringMs; a skipped
// sequence after the Esc timeout, or kQuietStringMs without one.
std::optional<int64_t> HeldDeadlineMs(HeldKind kind, int64_t last_byte_ms, std::optional<int> timeout_ms,
                                      int64_t answer_deadline_ms);

// A code typed with Alt held and keypad digits: the code so far, while any
// digit has been typed.
struct AltEntry {
  bool active = false;
  uint8_t code = 0;
};

// One key event's effect on the Alt entry: a digit adds to the code, another
// key press cancels it, Alt coming up ends it. Returns the word of the typed
// code when Alt comes up (none for code 0).
std::optional<Key> StepAltEntry(AltEntry& entry, const Decoded& event);

class KeyInput {
 public:
  explicit KeyInput(DecoderOptions options = {}) : options_(options) {}
  void set_options(DecoderOptions options) { options_ = options; }
  // How long unfinished bytes wait for more; nullopt for as long as it takes,
  // as under the kitty keyboard protocol, where Esc is a sequence of its own.
  void set_escape_timeout(std::optional<int> timeout_ms) { timeout_ms_ = timeout_ms; }

  // Bytes read from the terminal at now_ms, each looked at once as it comes:
  // a string's bytes are not kept, nor those of a sequence that outgrew
  // kLongestHeldSequence.
  void Add(std::string_view bytes, int64_t now_ms);
  // Decodes every complete key (and, once the Esc timeout has passed since
  // the last byte, what is left) and reports it as the PC keyboard does: key-downs and strokes
  // to the hooks, words to the buffer, where they wait for room.
  void Deliver(int64_t now_ms, InputHooks* hooks, KeyBuffer& keys);
  // When the bytes left undecoded must be taken as they are; nullopt when
  // none wait. A string or report coming waits kQuietStringMs from its last
  // byte; while the start-up question's answer is awaited, an Esc that may
  // be its start waits for the answer's deadline.
  std::optional<int64_t> DeadlineMs() const;
  // Whether a string or a terminal's report is coming: its bytes are no keys.
  bool NoKeyArriving() const { return NoKeyComing(scan_); }
  // The make code of the last key that went down and has not come up (0 for
  // none, or a terminal that reports no releases), and the bytes not decoded
  // yet: what the program's ending waits for and hands on.
  uint8_t held_make_code() const { return held_make_code_; }
  std::string_view undecoded() const { return bytes_; }
  // The start-up question, stepped by its answers as they are decoded among
  // the keys (which they never become); Legacy when none was asked.
  ProbeState probe_state() const { return probe_; }
  void set_probe_state(ProbeState state) { probe_ = state; }
  // When the answers to the start-up question are given up: the deadline
  // set, or later once the keyboard flags came.
  void set_answer_deadline(int64_t deadline_ms) { answer_deadline_ms_ = deadline_ms; }
  int64_t answer_deadline_ms() const { return answer_deadline_ms_; }
  // Whether the bytes held may be the answer arriving: a report or string
  // coming, or an Esc held for the answer's deadline. The question is not
  // given up meanwhile; the bytes' own deadline settles them.
  bool AnswerMayBeArriving() const { return NoKeyArriving() || HeldForAnswer(); }
  // When the first answer to the start-up question was decoded, late or not.
  std::optional<int64_t> first_answer_ms() const { return first_answer_ms_; }

 private:
  void Take(char byte);
  void Act(const ScanStep& step, char byte);
  void Keep(char byte, const ScanState& next);
  void KeepEnd(char byte);
  void DropOpenUnit();
  void SettleOpenUnit();
  bool FrontOpen() const { return UnitOpen(scan_) && open_start_ == 0; }
  bool HeldForAnswer() const;
  HeldKind Held() const;
  void DeliverOne(const Decoded& event, InputHooks* hooks, KeyBuffer& keys);
  void StepProbe(std::string_view report, int64_t now_ms);

  DecoderOptions options_;
  // The bytes not decoded yet: whole units, then the one still coming, from
  // open_start_, which scan_ describes (of a string only its introducer; of
  // a sequence skipped, its introducer and marker).
  std::string bytes_;
  ScanState scan_;
  std::size_t open_start_ = 0;
  // Where a unit was dropped: the bytes before each are whole, and never
  // join those after it.
  std::vector<std::size_t> seals_;
  bool skipping_ = false;  // the sequence coming outgrew kLongestHeldSequence
  int64_t answer_deadline_ms_ = 0;
  std::optional<int64_t> first_answer_ms_;
  std::optional<int> timeout_ms_ = kEscapeTimeoutMs;
  int64_t last_byte_ms_ = 0;  // when the undecoded bytes last grew
  AltEntry alt_entry_;
  uint8_t held_make_code_ = 0;
  ProbeState probe_ = ProbeState::Legacy;
};

}  // namespace tavo
