// Code page 437, the PC's character set: the table of what each code shows,
// the look-up both ways, and the _cp437 literal that writes the program's own
// texts in source as UTF-8 and stores them as code page 437 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo::cp437 {

// What the PC shows for each code, row by row of sixteen codes. Codes 1-31
// and 127 are the PC's picture glyphs, not controls; 0 shows as a blank and
// 255 as a no-break space.
inline constexpr auto kGlyphs = std::to_array<char16_t>({
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 00-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 10-1F
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 20-2F
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 30-3F
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 40-4F
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 50-5F
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 60-6F
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 70-7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 80-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 90-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A0-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B0-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C0-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D0-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E0-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F0-FF
});
static_assert(kGlyphs.size() == 256, "a glyph for every code");

// The Unicode character that the PC shows for a code.
constexpr char32_t ToUnicode(uint8_t code) { return kGlyphs[code]; }

// The code of a Unicode character, if the page holds it. ASCII, controls
// included, maps to itself.
constexpr std::optional<uint8_t> FromUnicode(char32_t ch) {
  if (ch < 0x80) return static_cast<uint8_t>(ch);
  for (int code = 128; code < 256; ++code) {
    if (kGlyphs[code] == ch) return static_cast<uint8_t>(code);
  }
  for (int code = 1; code < 32; ++code) {
    if (kGlyphs[code] == ch) return static_cast<uint8_t>(code);
  }
  if (ch == 0x2302) return 127;
  return std::nullopt;
}

// Appends the UTF-8 bytes of a Unicode character.
void AppendUtf8(std::string& out, char32_t ch);

// The UTF-8 text of a code page 437 text.
std::string ToUtf8(std::string_view cp437_text);

// Decodes one UTF-8 character from the front of bytes: the character and how
// many bytes it took, or 0 bytes when more are needed, or U+FFFD for 1 bad byte.
struct Utf8Step {
  char32_t ch;
  std::size_t length;
};
constexpr Utf8Step DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return {0, 0};
  const auto b0 = static_cast<uint8_t>(bytes[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t ch = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    ch = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    ch = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    ch = b0 & 0x07;
  } else return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {0, 0};
    const auto b = static_cast<uint8_t>(bytes[i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    ch = (ch << 6) | (b & 0x3F);
  }
  return {ch, length};
}

// A UTF-8 string literal usable as a template argument.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  // Implicit, so that a string literal becomes the template argument.
  consteval Utf8Literal(const char (&text)[N]) {  // NOLINT(google-explicit-constructor)
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

// A code page 437 text built at compile time.
template <std::size_t N>
struct Text {
  char bytes[N]{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes, size}; }
};

template <std::size_t N>
consteval Text<N> Encode(const Utf8Literal<N>& literal) {
  Text<N> out;
  std::string_view rest(literal.bytes, N - 1);
  while (!rest.empty()) {
    const Utf8Step step = DecodeUtf8(rest);
    if (step.length == 0) throw "truncated UTF-8 in a code page 437 literal";
    const auto code = FromUnicode(step.ch);
    if (!code) throw "character outside code page 437";
    out.bytes[out.size++] = static_cast<char>(*code);
    rest.remove_prefix(step.length);
  }
  return out;
}

template <Utf8Literal L>
inline constexpr auto kEncoded = Encode(L);

}  // namespace tavo::cp437

namespace tavo {
// "Stampante è"_cp437: the text's code page 437 bytes.
template <cp437::Utf8Literal L>
constexpr std::string_view operator""_cp437() {
  return cp437::kEncoded<L>.view();
}
}  // namespace tavo
