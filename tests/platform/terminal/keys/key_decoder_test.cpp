#include "platform/terminal/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "pc/pc_keys.h"

namespace tavo {
namespace {

using namespace std::string_literals;

constexpr DecoderOptions kXterm{};
constexpr DecoderOptions kLinuxConsole{.linux_console = true};

std::string Word(Key key) {
  char text[16];
  std::snprintf(text, sizeof text, "{%02X,%02X}", key.character, key.scan);
  return text;
}

// One readable line for a result, so that a failure shows all of it.
std::string Describe(const Decoded& decoded) {
  switch (decoded.status) {
    case DecodeStatus::Key: return "Key " + Word(decoded.key) + " after " + std::to_string(decoded.consumed);
    case DecodeStatus::NoMatch: return "NoMatch of " + std::to_string(decoded.consumed);
    case DecodeStatus::NeedMore: return "NeedMore";
  }
  return "?";
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B) {
      out += "ESC ";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X ", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

Decoded KeyAfter(Key key, std::size_t consumed) { return {DecodeStatus::Key, key, consumed}; }
Decoded NoMatchOf(std::size_t consumed) { return {DecodeStatus::NoMatch, Key{}, consumed}; }
Decoded NeedMore() { return {DecodeStatus::NeedMore, Key{}, 0}; }

// A complete sequence and the key word a PC would have stored for its key.
struct SequenceCase {
  std::string bytes;
  Key key;
};

// Each sequence decodes whole, and alone: a following key is left for later.
void ExpectKeys(const std::vector<SequenceCase>& cases, DecoderOptions options) {
  for (const SequenceCase& c : cases) {
    const Decoded expected = KeyAfter(c.key, c.bytes.size());
    EXPECT_EQ(Describe(DecodeKey(c.bytes, options)), Describe(expected)) << Printable(c.bytes);
    EXPECT_EQ(Describe(DecodeKey(c.bytes + "z", options)), Describe(expected))
        << Printable(c.bytes) << " followed by z";
    EXPECT_EQ(Describe(DecodeFinal(c.bytes, options)), Describe(expected)) << Printable(c.bytes) << " as final bytes";
  }
}

const std::vector<SequenceCase>& XtermCases() {
  static const std::vector<SequenceCase> cases = {
      {"\x1b[A", {0x00, 0x48}},          // cursor up
      {"\x1b[B", {0x00, 0x50}},          // cursor down
      {"\x1b[C", {0x00, 0x4D}},          // cursor right
      {"\x1b[D", {0x00, 0x4B}},          // cursor left
      {"\x1bOA", {0x00, 0x48}},          // cursor up, application mode
      {"\x1bOD", {0x00, 0x4B}},          // cursor left, application mode
      {"\x1b[H", {0x00, 0x47}},          // Home
      {"\x1b[F", {0x00, 0x4F}},          // End
      {"\x1bOH", {0x00, 0x47}},          // Home, application mode
      {"\x1bOF", {0x00, 0x4F}},          // End, application mode
      {"\x1b[1~", {0x00, 0x47}},         // Home, VT220 style
      {"\x1b[4~", {0x00, 0x4F}},         // End, VT220 style
      {"\x1b[2~", {0x00, 0x52}},         // Insert
      {"\x1b[3~", {0x00, 0x53}},         // Delete
      {"\x1b[5~", {0x00, 0x49}},         // Page Up
      {"\x1b[6~", {0x00, 0x51}},         // Page Down
      {"\x1b[E", {0x00, 0x4C}},          // keypad 5: dropped later by key polling
      {"\x1bOM", {0x0D, 0xE0}},          // application keypad Enter
      {"\x1b[Z", {0x00, 0x0F}},          // Shift+Tab
      {"\x1b[1;5D", {0x00, 0x73}},       // Ctrl+Left
      {"\x1b[1;5C", {0x00, 0x74}},       // Ctrl+Right
      {"\x1b[1;5F", {0x00, 0x75}},       // Ctrl+End
      {"\x1b[6;5~", {0x00, 0x76}},       // Ctrl+Page Down
      {"\x1b[1;5H", {0x00, 0x77}},       // Ctrl+Home
      {"\x1b[5;5~", {0x00, 0x84}},       // Ctrl+Page Up
      {"\x1b[1;5A", {0x00, 0x8D}},       // Ctrl+Up, enhanced keyboard
      {"\x1b[1;5B", {0x00, 0x91}},       // Ctrl+Down, enhanced keyboard
      {"\x1b[2;5~", {0x00, 0x92}},       // Ctrl+Insert
      {"\x1b[3;5~", {0x00, 0x93}},       // Ctrl+Delete
      {"\x1b[1;2A", {0x00, 0x48}},       // Shift+Up is Up on a PC
      {"\x1b[1;3A", {0x00, 0x98}},       // Alt+Up
      {"\x1b[1;3D", {0x00, 0x9B}},       // Alt+Left
      {"\x1bO5D", {0x00, 0x73}},         // Ctrl+Left, older SS3 form
      {"\x1bO1;5P", {0x00, 0x5E}},       // Ctrl+F1, SS3 with both parameters
      {"\x1bOP", {0x00, 0x3B}},          // F1
      {"\x1bOQ", {0x00, 0x3C}},          // F2
      {"\x1bOR", {0x00, 0x3D}},          // F3
      {"\x1bOS", {0x00, 0x3E}},          // F4
      {"\x1b[15~", {0x00, 0x3F}},        // F5
      {"\x1b[17~", {0x00, 0x40}},        // F6
      {"\x1b[18~", {0x00, 0x41}},        // F7
      {"\x1b[19~", {0x00, 0x42}},        // F8
      {"\x1b[20~", {0x00, 0x43}},        // F9
      {"\x1b[21~", {0x00, 0x44}},        // F10
      {"\x1b[23~", {0x00, 0x85}},        // F11
      {"\x1b[24~", {0x00, 0x86}},        // F12
      {"\x1b[1;6P", {0x00, 0x5E}},       // Ctrl+Shift+F1: Ctrl wins over Shift
      {"\x1b[1;7P", {0x00, 0x68}},       // Ctrl+Alt+F1: Alt wins over Ctrl
      {"\x1b[1;4P", {0x00, 0x68}},       // Shift+Alt+F1: Alt wins over Shift
      {"\x1b[15;8~", {0x00, 0x6C}},      // Ctrl+Alt+Shift+F5
      {"\x1b[1;9A", {0x00, 0x48}},       // Meta+Up: the PC has no Meta
      {"\x1b[1;5Z", {0x00, 0x94}},       // Ctrl+Shift+Tab is Ctrl+Tab
      {"\x1b[57362u", kPauseKey},        // kitty Pause
      {"\x1b[57360;5u", kPauseKey},      // kitty Ctrl+Num Lock
      {"\x1b[57361;5u", kCtrlPrtScKey},  // kitty Ctrl+Print Screen
      {"\x1b[57362;5u", kCtrlBreakKey},  // kitty Ctrl+Pause is Ctrl+Break
      {"\x1b[97;5u", {0x01, 0x1E}},      // kitty Ctrl+A
      {"\x1b[49;2u", {0x21, 0x02}},      // kitty Shift+1
      {"\x1b[27u", {0x1B, 0x01}},        // kitty Esc
      {"\x1b[127;3u", {0x00, 0x0E}},     // kitty Alt+Backspace
      {"\x1b[97:65;2u", {0x41, 0x1E}},   // kitty Shift+A with its shifted code
      {"\x1b[57414u", {0x0D, 0xE0}},     // kitty keypad Enter
      {"\x1b[27;5;9~", {0x00, 0x94}},    // modifyOtherKeys Ctrl+Tab
      {"\x1b[27;3;97~", {0x00, 0x1E}},   // modifyOtherKeys Alt+A
      {"\x1b"
       "a",
       {0x00, 0x1E}},  // Alt+A
      {"\x1b"
       "A",
       {0x00, 0x1E}},              // Alt+Shift+A
      {"\x1b\x01", {0x00, 0x1E}},  // Ctrl+Alt+A
      {"\x1b"
       "1",
       {0x00, 0x78}},           // Alt+1
      {"\x1b!", {0x00, 0x78}},  // Alt+Shift+1
      {"\x1b"
       "0",
       {0x00, 0x81}},                // Alt+0
      {"\x1b-", {0x00, 0x82}},       // Alt+minus
      {"\x1b=", {0x00, 0x83}},       // Alt+equals
      {"\x1b\r", {0x00, 0x1C}},      // Alt+Enter: dropped later by key polling
      {"\x1b\x7f", {0x00, 0x0E}},    // Alt+Backspace
      {"\x1b\t", {0x00, 0xA5}},      // Alt+Tab
      {"\x1b ", {0x20, 0x39}},       // Alt+space is space
      {"\x1b\x1bOP", {0x00, 0x68}},  // Alt+F1 with an Esc prefix
  };
  return cases;
}

const std::vector<SequenceCase>& RxvtCases() {
  static const std::vector<SequenceCase> cases = {
      {"\x1b[11~", {0x00, 0x3B}},      // F1
      {"\x1b[12~", {0x00, 0x3C}},      // F2
      {"\x1b[13~", {0x00, 0x3D}},      // F3
      {"\x1b[14~", {0x00, 0x3E}},      // F4
      {"\x1b[7~", {0x00, 0x47}},       // Home
      {"\x1b[8~", {0x00, 0x4F}},       // End
      {"\x1b[a", {0x00, 0x48}},        // Shift+Up
      {"\x1b[d", {0x00, 0x4B}},        // Shift+Left
      {"\x1bOa", {0x00, 0x8D}},        // Ctrl+Up
      {"\x1bOb", {0x00, 0x91}},        // Ctrl+Down
      {"\x1bOc", {0x00, 0x74}},        // Ctrl+Right
      {"\x1bOd", {0x00, 0x73}},        // Ctrl+Left
      {"\x1b[7^", {0x00, 0x77}},       // Ctrl+Home
      {"\x1b[8^", {0x00, 0x75}},       // Ctrl+End
      {"\x1b[5^", {0x00, 0x84}},       // Ctrl+Page Up
      {"\x1b[6^", {0x00, 0x76}},       // Ctrl+Page Down
      {"\x1b[2^", {0x00, 0x92}},       // Ctrl+Insert
      {"\x1b[3$", {0x00, 0x53}},       // Shift+Delete is Delete
      {"\x1b[2@", {0x00, 0x92}},       // Ctrl+Shift+Insert is Ctrl+Insert
      {"\x1b[25~", {0x00, 0x56}},      // Shift+F3
      {"\x1b[26~", {0x00, 0x57}},      // Shift+F4
      {"\x1b[28~", {0x00, 0x58}},      // Shift+F5
      {"\x1b[29~", {0x00, 0x59}},      // Shift+F6
      {"\x1b[31~", {0x00, 0x5A}},      // Shift+F7
      {"\x1b[32~", {0x00, 0x5B}},      // Shift+F8
      {"\x1b[33~", {0x00, 0x5C}},      // Shift+F9
      {"\x1b[34~", {0x00, 0x5D}},      // Shift+F10
      {"\x1b[23$", {0x00, 0x87}},      // Shift+F11
      {"\x1b[24$", {0x00, 0x88}},      // Shift+F12
      {"\x1b[11^", {0x00, 0x5E}},      // Ctrl+F1
      {"\x1b[21^", {0x00, 0x67}},      // Ctrl+F10
      {"\x1b[24^", {0x00, 0x8A}},      // Ctrl+F12
      {"\x1b[25^", {0x00, 0x60}},      // Ctrl+Shift+F3 is Ctrl+F3
      {"\x1b[23@", {0x00, 0x89}},      // Ctrl+Shift+F11 is Ctrl+F11
      {"\x1b\x1b[A", {0x00, 0x98}},    // Alt+Up
      {"\x1b\x1b[6~", {0x00, 0xA1}},   // Alt+Page Down
      {"\x1b\x1b[11~", {0x00, 0x68}},  // Alt+F1
      {"\x1b\x1b[23~", {0x00, 0x8B}},  // Alt+F11
      {"\x1b\x1b[24~", {0x00, 0x8C}},  // Alt+F12
      {"\x1b\x1b[34~", {0x00, 0x71}},  // Alt+Shift+F10 is Alt+F10
      {"\x1b[Z", {0x00, 0x0F}},        // Shift+Tab
  };
  return cases;
}

const std::vector<SequenceCase>& LinuxConsoleCases() {
  static const std::vector<SequenceCase> cases = {
      {"\x1b[[A", {0x00, 0x3B}},   // F1
      {"\x1b[[B", {0x00, 0x3C}},   // F2
      {"\x1b[[C", {0x00, 0x3D}},   // F3
      {"\x1b[[D", {0x00, 0x3E}},   // F4
      {"\x1b[[E", {0x00, 0x3F}},   // F5
      {"\x1b[17~", {0x00, 0x40}},  // F6
      {"\x1b[21~", {0x00, 0x44}},  // F10
      {"\x1b[23~", {0x00, 0x85}},  // F11, also Shift+F1
      {"\x1b[24~", {0x00, 0x86}},  // F12, also Shift+F2
      {"\x1b[25~", {0x00, 0x56}},  // Shift+F3
      {"\x1b[34~", {0x00, 0x5D}},  // Shift+F10
      {"\x1b[1~", {0x00, 0x47}},   // Home
      {"\x1b[4~", {0x00, 0x4F}},   // End
      {"\x1b[2~", {0x00, 0x52}},   // Insert
      {"\x1b[3~", {0x00, 0x53}},   // Delete
      {"\x1b[5~", {0x00, 0x49}},   // Page Up
      {"\x1b[6~", {0x00, 0x51}},   // Page Down
      {"\x1b[A", {0x00, 0x48}},    // cursor up
      {"\x1b[D", {0x00, 0x4B}},    // cursor left
      {"\x1b[G", {0x00, 0x4C}},    // keypad 5
      {"\x1b[P", kPauseKey},       // Pause
      {"\x1bx", {0x00, 0x2D}},     // Alt+X
      {"\x1b"
       "5",
       {0x00, 0x7C}},          // Alt+5
      {"\x7f", {0x08, 0x0E}},  // Backspace
  };
  return cases;
}

// Modifier parameters: 2 Shift, 5 Ctrl, 3 Alt.
constexpr char kModifierDigits[] = {'2', '5', '3'};

// xterm's F1 to F12 with Shift, Ctrl and Alt, and the words a PC stores.
std::vector<SequenceCase> ModifiedFunctionKeyCases() {
  struct Row {
    std::string head;
    char final;
    uint8_t shift_scan, ctrl_scan, alt_scan;
  };
  const std::vector<Row> rows = {
      {"1", 'P', 0x54, 0x5E, 0x68},  {"1", 'Q', 0x55, 0x5F, 0x69},  {"1", 'R', 0x56, 0x60, 0x6A},
      {"1", 'S', 0x57, 0x61, 0x6B},  {"15", '~', 0x58, 0x62, 0x6C}, {"17", '~', 0x59, 0x63, 0x6D},
      {"18", '~', 0x5A, 0x64, 0x6E}, {"19", '~', 0x5B, 0x65, 0x6F}, {"20", '~', 0x5C, 0x66, 0x70},
      {"21", '~', 0x5D, 0x67, 0x71}, {"23", '~', 0x87, 0x89, 0x8B}, {"24", '~', 0x88, 0x8A, 0x8C},
  };
  std::vector<SequenceCase> cases;
  for (const Row& row : rows) {
    const uint8_t scans[] = {row.shift_scan, row.ctrl_scan, row.alt_scan};
    for (int i = 0; i < 3; ++i) {
      cases.push_back({"\x1b[" + row.head + ";" + kModifierDigits[i] + row.final, {0x00, scans[i]}});
    }
  }
  return cases;
}

// Esc followed by each letter and top-row key: Alt with that key.
std::vector<SequenceCase> AltKeyCases() {
  struct Row {
    std::string keys;
    uint8_t first_scan;
  };
  const std::vector<Row> rows = {
      {"qwertyuiop", 0x10},
      {"asdfghjkl", 0x1E},
      {"zxcvbnm", 0x2C},
      {"1234567890-=", 0x78},
  };
  std::vector<SequenceCase> cases;
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      const auto scan = static_cast<uint8_t>(row.first_scan + i);
      cases.push_back({"\x1b"s + row.keys[i], {0x00, scan}});
    }
  }
  return cases;
}

// Bytes that are keys by themselves: controls, ASCII and UTF-8 text.
const std::vector<SequenceCase>& CharacterCases() {
  static const std::vector<SequenceCase> cases = {
      {"\0"s, {0x00, 0x03}},           // Ctrl+2
      {"\x01", {0x01, 0x1E}},          // Ctrl+A
      {"\x02", {0x02, 0x30}},          // Ctrl+B, word left in the line input
      {"\x03", {0x03, 0x2E}},          // Ctrl+C
      {"\x06", {0x06, 0x21}},          // Ctrl+F
      {"\x08", {0x08, 0x0E}},          // BS is Backspace
      {"\x7f", {0x08, 0x0E}},          // DEL is Backspace too
      {"\t", {0x09, 0x0F}},            // Tab
      {"\n", {0x0A, 0x1C}},            // line feed is Ctrl+Enter
      {"\x0b", {0x0B, 0x25}},          // Ctrl+K
      {"\r", {0x0D, 0x1C}},            // Enter
      {"\x0e", {0x0E, 0x31}},          // Ctrl+N
      {"\x12", {0x12, 0x13}},          // Ctrl+R
      {"\x14", {0x14, 0x14}},          // Ctrl+T
      {"\x15", {0x15, 0x16}},          // Ctrl+U
      {"\x1a", {0x1A, 0x2C}},          // Ctrl+Z
      {"\x1c", {0x1C, 0x2B}},          // Ctrl+backslash
      {"\x1d", {0x1D, 0x1B}},          // Ctrl+]
      {"\x1e", {0x1E, 0x07}},          // Ctrl+^
      {"\x1f", {0x1F, 0x0C}},          // Ctrl+_
      {"a", {0x61, 0x1E}},             // a
      {"A", {0x41, 0x1E}},             // A
      {"1", {0x31, 0x02}},             // 1
      {"!", {0x21, 0x02}},             // !
      {"@", {0x40, 0x03}},             // @
      {" ", {0x20, 0x39}},             // space
      {"~", {0x7E, 0x29}},             // ~
      {"*", {0x2A, 0x09}},             // * from the top row, not the keypad
      {"+", {0x2B, 0x0D}},             // + from the top row, not the keypad
      {"/", {0x2F, 0x35}},             // /
      {"\xc3\xa8", {138, 0x00}},       // è
      {"\xc2\xa3", {156, 0x00}},       // £
      {"\xc3\xa9", {130, 0x00}},       // é
      {"\xc2\xb0", {0xF8, 0x00}},      // °
      {"\xe2\x96\x91", {0xB0, 0x00}},  // light shade
      {"\xe2\x98\xba", {0x01, 0x00}},  // ☺ is code 1 typed, not Ctrl+A
  };
  return cases;
}

TEST(TerminalKeyDecoder, XtermSequences) { ExpectKeys(XtermCases(), kXterm); }

TEST(TerminalKeyDecoder, RxvtSequences) { ExpectKeys(RxvtCases(), kXterm); }

TEST(TerminalKeyDecoder, LinuxConsoleSequences) { ExpectKeys(LinuxConsoleCases(), kLinuxConsole); }

TEST(TerminalKeyDecoder, ModifiedFunctionKeys) { ExpectKeys(ModifiedFunctionKeyCases(), kXterm); }

TEST(TerminalKeyDecoder, AltWithLettersAndTopRow) { ExpectKeys(AltKeyCases(), kXterm); }

TEST(TerminalKeyDecoder, CharactersAndControls) { ExpectKeys(CharacterCases(), kXterm); }

// Only the Linux console sends CSI P alone, for Pause; elsewhere it is F1.
TEST(TerminalKeyDecoder, CsiPDependsOnTheConsole) {
  EXPECT_EQ(Describe(DecodeKey("\x1b[P", kLinuxConsole)), Describe(KeyAfter(kPauseKey, 3)));
  EXPECT_EQ(Describe(DecodeKey("\x1b[P", kXterm)), Describe(KeyAfter({0x00, 0x3B}, 3)));
  EXPECT_EQ(Describe(DecodeKey("\x1b[1;5P", kLinuxConsole)), Describe(KeyAfter({0x00, 0x5E}, 6)));
}

// Every extended key that key polling returns must be reachable from some
// terminal: the scan codes of its table, gathered from all the cases above.
TEST(TerminalKeyDecoder, EveryPolledExtendedKeyIsReachable) {
  struct ScanRange {
    uint8_t first, last;
    const char* keys;
  };
  const std::vector<ScanRange> polled = {
      {3, 3, "Ctrl+2"},
      {15, 15, "Shift+Tab"},
      {16, 25, "Alt+Q to P"},
      {30, 38, "Alt+A to L"},
      {44, 50, "Alt+Z to M"},
      {59, 68, "F1 to F10"},
      {71, 73, "Home, Up, PgUp"},
      {75, 75, "Left"},
      {77, 77, "Right"},
      {79, 83, "End, Down, PgDn, Ins, Del"},
      {84, 113, "Shift, Ctrl, Alt with F1 to F10"},
      {114, 114, "Ctrl+PrtSc"},
      {115, 119, "Ctrl with Left, Right, End, PgDn, Home"},
      {120, 131, "Alt with 1 to 0, minus, equals"},
      {132, 132, "Ctrl+PgUp"},
      {133, 140, "F11, F12 and their Shift, Ctrl, Alt forms"},
  };
  std::set<uint8_t> reached;
  const auto gather = [&](const std::vector<SequenceCase>& cases, DecoderOptions options) {
    for (const SequenceCase& c : cases) {
      const Decoded decoded = DecodeKey(c.bytes, options);
      if (decoded.status == DecodeStatus::Key && decoded.key.character == 0) {
        reached.insert(decoded.key.scan);
      }
    }
  };
  gather(XtermCases(), kXterm);
  gather(RxvtCases(), kXterm);
  gather(LinuxConsoleCases(), kLinuxConsole);
  gather(ModifiedFunctionKeyCases(), kXterm);
  gather(AltKeyCases(), kXterm);
  gather(CharacterCases(), kXterm);
  for (const ScanRange& range : polled) {
    for (int scan = range.first; scan <= range.last; ++scan) {
      EXPECT_TRUE(reached.contains(static_cast<uint8_t>(scan)))
          << "scan " << scan << " (" << range.keys << ") is not reachable";
    }
  }
}

struct PartialCase {
  std::string bytes;
  Decoded expected;
};

void ExpectResults(const std::vector<PartialCase>& cases, bool final) {
  for (const PartialCase& c : cases) {
    const Decoded decoded = final ? DecodeFinal(c.bytes, kXterm) : DecodeKey(c.bytes, kXterm);
    EXPECT_EQ(Describe(decoded), Describe(c.expected)) << Printable(c.bytes);
  }
}

TEST(TerminalKeyDecoder, PrefixesOfSequencesNeedMore) {
  ExpectResults(
      {
          {"", NeedMore()},
          {"\x1b", NeedMore()},  // Esc, or the start of a sequence
          {"\x1b[", NeedMore()},
          {"\x1b[1", NeedMore()},
          {"\x1b[1;", NeedMore()},
          {"\x1b[1;5", NeedMore()},
          {"\x1b[15;2", NeedMore()},
          {"\x1b[57362", NeedMore()},
          {"\x1bO", NeedMore()},
          {"\x1bO5", NeedMore()},
          {"\x1b[[", NeedMore()},    // Linux console function key
          {"\x1b\x1b", NeedMore()},  // Alt+Esc, or Alt and a sequence
          {"\x1b\x1b[", NeedMore()},
          {"\x1b\x1b[1;", NeedMore()},
          {"\xc3", NeedMore()},      // first byte of è
          {"\xe2\x82", NeedMore()},  // two bytes of €
          {"\x1b\xc3", NeedMore()},
      },
      false);
}

// When nothing more is coming, a prefix is a key after all, or noise.
TEST(TerminalKeyDecoder, FinalBytesEndAnOpenPrefix) {
  ExpectResults(
      {
          {"\x1b", KeyAfter(EscapeKey(), 1)},
          {"\x1b", KeyAfter({0x1B, 0x01}, 1)},
          {"\x1b\x1b", KeyAfter({0x00, 0x01}, 2)},   // Alt+Esc
          {"\x1b[", KeyAfter({0x00, 0x1A}, 2)},      // Alt+[
          {"\x1bO", KeyAfter({0x00, 0x18}, 2)},      // Alt+Shift+O
          {"\x1b\x1b[", KeyAfter({0x00, 0x01}, 2)},  // Alt+Esc, then [
          {"\x1b[1;5", NoMatchOf(5)},                // a sequence cut off
          {"\x1b[[", NoMatchOf(3)},
          {"\xc3", NoMatchOf(1)},
          {"\x1b\xc3", NoMatchOf(2)},
          {"", NeedMore()},
      },
      true);
}

TEST(TerminalKeyDecoder, UnknownBytesAreDropped) {
  ExpectResults(
      {
          {"\xe2\x82\xac", NoMatchOf(3)},      // € is not in code page 437
          {"\xf0\x9f\x98\x80", NoMatchOf(4)},  // an emoji
          {"\xff", NoMatchOf(1)},              // never valid in UTF-8
          {"\x80", NoMatchOf(1)},              // a stray continuation byte
          {"\xc3x", NoMatchOf(1)},             // a broken character: x follows
          {"\xc1\x81", NoMatchOf(2)},          // overlong A
          {"\xc2\x85", NoMatchOf(2)},          // a C1 control
          {"\x1b[200~", NoMatchOf(6)},         // bracketed paste start
          {"\x1b[<0;3;4M", NoMatchOf(9)},      // SGR mouse report
          {"\x1b[?1;2c", NoMatchOf(7)},        // device attributes report
          {"\x1b[99~", NoMatchOf(5)},          // no such key
          {"\x1b[1;5;7A", NoMatchOf(8)},       // too many parameters for a cursor key
          {"\x1b[2;5A", NoMatchOf(6)},         // a first parameter other than 1
          {"\x1bOX", NoMatchOf(3)},            // keypad =, which the PC lacks
          {"\x1b[[Z", NoMatchOf(4)},           // not a Linux console function key
          {"\x1b[1;3E", NoMatchOf(6)},         // Alt+keypad 5: the PC ignores it
          {"\x1b[27;5;49~", NoMatchOf(10)},    // Ctrl+1: the PC ignores it
          {"\x1b[57361u", NoMatchOf(8)},       // Print Screen alone never reaches the buffer
          {"\x1b[57363u", NoMatchOf(8)},       // kitty Menu: no such PC key
          {"\x1b\xc3\xa8", NoMatchOf(3)},      // Alt+è: no key to hold Alt with
          {"\x1b\x1b[99~", NoMatchOf(6)},      // Alt with an unknown sequence
      },
      false);
}

// A broken sequence is cut where it breaks, so the bytes after it survive.
TEST(TerminalKeyDecoder, BrokenSequencesKeepWhatFollows) {
  ExpectResults(
      {
          {"\x1b[1;\x1b[A", NoMatchOf(4)},
          {"\x1b[\x01", KeyAfter({0x00, 0x1A}, 2)},  // Alt+[ typed, then Ctrl+A
          {"\x1bO\r", KeyAfter({0x00, 0x18}, 2)},    // Alt+O typed, then Enter
          {"\x1b[[\x1b", NoMatchOf(3)},
      },
      false);
}

// A sequence is read to its final byte whatever its length; only then is it
// a key, a report or noise, and none of its bytes is ever a key of its own.
TEST(TerminalKeyDecoder, LongSequencesAreTakenWhole) {
  const std::string parameters(200, '1');
  ExpectResults(
      {
          {"\x1b[" + parameters, NeedMore()},                                // still coming
          {"\x1b[" + parameters + "~x", NoMatchOf(203)},                     // no such key, x follows
          {"\x1b[1" + std::string(60, ';') + "5A", NoMatchOf(65)},           // too many parameters
          {"\x1b[?" + parameters + ";" + parameters + "c", NoMatchOf(405)},  // a report
          {"\x1b[?2026;2$y1", NoMatchOf(11)},                                // a mode report, $ inside it
          {"\x1b[1 q2", NoMatchOf(5)},                                       // an intermediate byte
          {"\x1b[3$3", KeyAfter({0x00, 0x53}, 4)},                           // rxvt Shift+Delete, then 3
      },
      false);
  ExpectResults(
      {
          {"\x1b[" + parameters, NoMatchOf(202)},  // cut off for good: dropped whole
          {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;2", NoMatchOf(33)},
      },
      true);
}

// Strings (OSC, DCS, APC, PM, SOS) are read whole to ST or BEL, however
// long, and are no keys; one cut off by a byte that cannot be in it is
// dropped up to that byte. No key sends Esc before a string or a report:
// such an Esc is the Esc key alone.
TEST(TerminalKeyDecoder, StringsAreReadWholeAndAreNoKeys) {
  const std::string colour = "\x1b]11;rgb:1111/2222/3333\x1b\\";
  const std::string capability = "\x1bP1+r544e=787465726d2d323536636f6c6f72\x1b\\";
  const std::string long_title = "\x1b]2;" + std::string(100'000, 't') + "\x07";
  for (const std::string& whole : {colour, capability, long_title, std::string("\x1b_Gi=31;OK\x1b\\")}) {
    const Decoded decoded = DecodeKey(whole + "1", kXterm);
    EXPECT_EQ(Describe(decoded), Describe(NoMatchOf(whole.size()))) << Printable(whole.substr(0, 40));
    EXPECT_FALSE(decoded.key_event);
  }
  ExpectResults(
      {
          {"\x1b]11;rgb:1111", NeedMore()},   // still coming
          {"\x1bP1$r0m\x1b", NeedMore()},     // ST's first byte
          {"\x1b]0;ab\x03", NoMatchOf(6)},    // cut off by Ctrl+C, which is a key again
          {"\x1b]0;ab\x1b[A", NoMatchOf(6)},  // cut off by the ESC of Up
          {"\x1b\x1b]0;a\x07", KeyAfter(EscapeKey(), 1)},
          {"\x1b\x1b[?62;c", KeyAfter(EscapeKey(), 1)},
          {"\x1b\x1b[A", KeyAfter({0x00, 0x98}, 4)},  // rxvt's Alt+Up still
      },
      false);
  ExpectResults({{"\x1b]11;rgb:1111", NoMatchOf(13)}, {"\x1b]", NoMatchOf(2)}, {"\x1bP1$r0m\x1b", NoMatchOf(8)}}, true);
}

TEST(TerminalKeyDecoder, OnlyTheFrontKeyIsConsumed) {
  ExpectResults(
      {
          {"\x1b[A\x1b[B", KeyAfter({0x00, 0x48}, 3)},
          {"\x1b[1;5Dabc", KeyAfter({0x00, 0x73}, 6)},
          {"\xc3\xa8!", KeyAfter({138, 0x00}, 2)},
          {"ab", KeyAfter({0x61, 0x1E}, 1)},
          {"\x1b\x1b\x1b", KeyAfter({0x00, 0x01}, 2)},  // Alt+Esc, then Esc
          {"\x1b\x1bx", KeyAfter({0x00, 0x01}, 2)},     // Alt+Esc, then x
      },
      false);
}

TEST(TerminalPcKeys, ModifierColumns) {
  struct Case {
    PcKey key;
    Modifiers modifiers;
    std::optional<Key> word;
  };
  const std::vector<Case> cases = {
      {PcKey::A, kNoModifiers, Key{0x61, 0x1E}},
      {PcKey::A, kShift | kCtrl, Key{0x01, 0x1E}},  // Ctrl over Shift
      {PcKey::A, kCtrl | kAlt, Key{0x00, 0x1E}},    // Alt over Ctrl
      {PcKey::Tab, kShift, Key{0x00, 0x0F}},
      {PcKey::Enter, kCtrl, Key{0x0A, 0x1C}},
      {PcKey::Digit2, kCtrl, Key{0x00, 0x03}},
      {PcKey::Digit6, kCtrl, Key{0x1E, 0x07}},
      {PcKey::Backspace, kCtrl, Key{0x7F, 0x0E}},
      {PcKey::F11, kAlt, Key{0x00, 0x8B}},
      {PcKey::NumLock, kCtrl, kPauseKey},
      {PcKey::Pause, kNoModifiers, kPauseKey},
      {PcKey::Pause, kCtrl, kCtrlBreakKey},
      {PcKey::PrintScreen, kCtrl, kCtrlPrtScKey},
      {PcKey::Digit1, kCtrl, std::nullopt},  // Ctrl+1 is ignored
      {PcKey::Semicolon, kCtrl, std::nullopt},
      {PcKey::KeypadCenter, kAlt, std::nullopt},
      {PcKey::PrintScreen, kNoModifiers, std::nullopt},  // the BIOS prints the screen instead
      {PcKey::NumLock, kNoModifiers, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Key> word = KeyFor(c.key, c.modifiers);
    const std::string got = word ? Word(*word) : "none";
    const std::string want = c.word ? Word(*c.word) : "none";
    EXPECT_EQ(got, want) << "key " << static_cast<int>(c.key) << " modifiers " << static_cast<int>(c.modifiers);
  }
}

// Every ASCII code is typed by some key of the table and comes back as
// that code; this is what lets the decoder treat all ASCII bytes as keys.
TEST(TerminalPcKeys, EveryAsciiCodeHasAKeyThatTypesIt) {
  for (int code = 1; code < 0x7F; ++code) {
    const auto byte = static_cast<uint8_t>(code);
    const Key word = KeyForCharacter(byte);
    EXPECT_EQ(word.character, byte) << "code " << code;
    EXPECT_NE(word.scan, 0) << "code " << code;
  }
}

TEST(TerminalPcKeys, CharactersWithoutAKeyGetScanZero) {
  for (int code = 0x80; code <= 0xFF; ++code) {
    const auto byte = static_cast<uint8_t>(code);
    EXPECT_EQ(Word(KeyForCharacter(byte)), Word(Key{byte, 0x00})) << "code " << code;
  }
  EXPECT_EQ(Word(KeyForCharacter(0x00)), Word(Key{0x00, 0x03}));
  EXPECT_EQ(Word(KeyForCharacter(0x7F)), Word(Key{0x7F, 0x0E}));
}

}  // namespace
}  // namespace tavo
