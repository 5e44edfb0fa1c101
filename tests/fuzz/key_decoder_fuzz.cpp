// The key decoder on arbitrary bytes, cut into arbitrary chunks.
//
// An answer is a decision DecodeKey makes about the front of its bytes: a
// key, or bytes to drop, with how many bytes it took. NeedMore is no answer:
// it waits for the next byte or for the lone-Esc time-out, and DecodeFinal
// is what the time-out decides. The properties:
//  1. An answer for a prefix never changes when more bytes come: whenever
//     DecodeKey(prefix) answers, DecodeKey(longer) gives the same answer.
//  2. The time-out only settles what was open: DecodeFinal agrees with every
//     answer DecodeKey gives, and itself always answers, taking 1 to all of
//     the bytes.
//  3. Only a sequence or a string still coming waits for long: a prefix
//     longer than kLongestOpenPrefix is open only while it is ESC [ or
//     ESC O (after an Alt prefix, perhaps) and parameter and intermediate
//     bytes, or a string (ESC ] P _ ^ X) with no end yet, which the time-out
//     then settles; a terminal's answer, however long, is thus read whole.
//  4. So the chunks do not matter: the keys from feeding the chunks one by
//     one (decoding after each, as the terminal platform does when bytes come
//     in time) equal the keys from all the bytes at once.
//  5. The key input, which scans each byte once as it comes, gives the same
//     words whatever the chunks, and keeps no more than its bound.
//  6. So does the hand-back's fence scan: the same release, answer and
//     flags whatever the chunks.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "pc/key_buffer.h"
#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/keys/key_input.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "platform/terminal/keys/sequence_scan.h"

namespace tavo {
namespace {

using fuzz::Check;

// Every other open prefix is short: a UTF-8 character, a Linux console key,
// Escs and the introducer, with slack on top.
constexpr std::size_t kLongestOpenPrefix = 8;

bool SameAnswer(const Decoded& a, const Decoded& b) {
  return a.status == b.status && a.consumed == b.consumed && (a.status != DecodeStatus::Key || a.key == b.key);
}

bool Answers(const Decoded& decoded) { return decoded.status != DecodeStatus::NeedMore; }

// Longer prefixes are mostly sequences still coming; checking each of them
// at every front would only cost time.
constexpr std::size_t kLongestPrefixChecked = 80;

// ESC [ or ESC O, perhaps after an Alt prefix, then only bytes that can
// stand inside a control sequence.
bool SequenceStillComing(std::string_view prefix) {
  if (prefix.starts_with("\x1b\x1b")) prefix.remove_prefix(1);
  if (!prefix.starts_with("\x1b[") && !prefix.starts_with("\x1bO")) return false;
  return std::ranges::all_of(prefix.substr(2), [](char c) { return c >= 0x20 && c <= 0x3F; });
}

// ESC and a string's introducer, then only bytes a string holds, with an
// ESC (the start of ST) only last.
bool StringStillComing(std::string_view prefix) {
  if (prefix.size() < 2 || prefix[0] != '\x1b' || !OpensString(prefix[1])) return false;
  if (prefix.back() == '\x1b') prefix.remove_suffix(1);
  return std::ranges::all_of(prefix.substr(2), [](char c) { return InString(c); });
}

// Properties 1 to 3 at the front of bytes, for every prefix.
void CheckPrefixes(std::string_view bytes, DecoderOptions options) {
  const Decoded whole = DecodeKey(bytes, options);
  for (std::size_t length = 1; length <= std::min(bytes.size(), kLongestPrefixChecked); ++length) {
    const std::string_view prefix = bytes.substr(0, length);
    const Decoded part = DecodeKey(prefix, options);
    const Decoded final_part = DecodeFinal(prefix, options);
    Check(Answers(final_part), "DecodeFinal answers");
    Check(final_part.consumed >= 1 && final_part.consumed <= length, "DecodeFinal takes 1 to all bytes");
    if (!Answers(part)) {
      Check(length <= kLongestOpenPrefix || SequenceStillComing(prefix) || StringStillComing(prefix),
            "an open prefix is a sequence or a string coming");
      continue;
    }
    Check(part.consumed >= 1 && part.consumed <= length, "an answer takes 1 to all bytes");
    Check(SameAnswer(part, whole), "an answer stays when more bytes come");
    Check(SameAnswer(part, final_part), "the time-out agrees with an answer");
  }
}

// Decodes what bytes holds as the platform does, appending the keys; with
// final, the rest is settled as after the time-out.
void Drain(std::string& bytes, DecoderOptions options, bool final, std::vector<Key>& keys) {
  while (!bytes.empty()) {
    const Decoded decoded = final ? DecodeFinal(bytes, options) : DecodeKey(bytes, options);
    if (!Answers(decoded)) return;
    if (decoded.status == DecodeStatus::Key) keys.push_back(decoded.key);
    bytes.erase(0, decoded.consumed);
  }
}

// The words the key input gives for the bytes fed in chunks of the given
// lengths (all at once when none), the time-out settling the rest.
std::vector<Key> KeyInputWords(std::string_view bytes, const std::vector<std::size_t>& chunks, DecoderOptions options) {
  KeyInput input(options);
  KeyBuffer buffer;
  std::vector<Key> words;
  const auto take = [&] {
    while (buffer.Peek()) words.push_back(buffer.Take());
  };
  for (std::size_t i = 0, next = 0; next < bytes.size(); ++i) {
    const std::size_t length = chunks.empty() ? bytes.size() : chunks[i % chunks.size()];
    input.Add(bytes.substr(next, length), 0);
    next += length;
    input.Deliver(0, nullptr, buffer);
    Check(input.undecoded().size() <= kLongestHeldSequence + 16, "the key input keeps within its bound");
    take();
  }
  input.Deliver(1'000'000, nullptr, buffer);
  take();
  Check(input.undecoded().empty(), "the time-out settles everything");
  return words;
}

// What the fence finds in the bytes fed in chunks of the given lengths
// (all at once when none), awaiting the release of Esc.
FenceScan FenceFinds(std::string_view bytes, const std::vector<std::size_t>& chunks) {
  constexpr uint8_t kEscMakeCode = 0x01;
  FenceScan scan;
  for (std::size_t i = 0, next = 0; next < bytes.size(); ++i) {
    const std::size_t length = chunks.empty() ? bytes.size() : chunks[i % chunks.size()];
    ScanFenceBytes(scan, bytes.substr(next, length), kEscMakeCode);
    next += length;
  }
  return scan;
}

bool SameFinds(const FenceScan& a, const FenceScan& b) {
  return a.released == b.released && a.answered == b.answered && a.flags == b.flags;
}

}  // namespace
}  // namespace tavo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tavo;
  FuzzedDataProvider provider(data, size);
  const DecoderOptions options{provider.ConsumeBool()};
  // Chunk lengths first (a length byte each, 0 ends the list), then the bytes.
  std::vector<std::size_t> chunks;
  for (uint8_t length; chunks.size() < 16 && (length = provider.ConsumeIntegralInRange<uint8_t>(0, 16)) != 0;) {
    chunks.push_back(length);
  }
  const std::string bytes = provider.ConsumeRemainingBytesAsString();

  std::vector<Key> at_once;
  std::string rest = bytes;
  for (std::size_t front = 0; front < bytes.size();) {
    const std::string_view tail = std::string_view(bytes).substr(front);
    CheckPrefixes(tail, options);
    const Decoded decoded = DecodeKey(tail, options);
    const Decoded step = Answers(decoded) ? decoded : DecodeFinal(tail, options);
    if (step.status == DecodeStatus::Key) at_once.push_back(step.key);
    front += step.consumed;
  }

  std::vector<Key> chunked;
  std::string pending;
  std::size_t next = 0;
  for (std::size_t i = 0; next < bytes.size(); ++i) {
    const std::size_t length = chunks.empty() ? bytes.size() : chunks[i % chunks.size()];
    pending.append(bytes, next, length);
    next += length;
    Drain(pending, options, false, chunked);
  }
  Drain(pending, options, true, chunked);
  Check(chunked == at_once, "the chunks do not change the keys");
  Check(KeyInputWords(bytes, chunks, options) == KeyInputWords(bytes, {}, options),
        "the chunks do not change the key input's words");
  Check(SameFinds(FenceFinds(bytes, chunks), FenceFinds(bytes, {})), "the chunks do not change what the fence finds");
  return 0;
}
