/*
 * Turns code page 437 bytes into UTF-8 by looking up each byte's Unicode character and appending
 * its encoding to the caller's string.
 */
#include "pc/cp437.h"

namespace tavo::cp437 {

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    // Code 1 shows U+263A, which becomes E2 98 BA.
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string ToUtf8(std::string_view cp437_text) {
  std::string out;
  // Two bytes a character is only an estimate: box-drawing glyphs take three, and the string then
  // grows.
  out.reserve(cp437_text.size() * 2);
  for (const char c : cp437_text) AppendUtf8(out, ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace tavo::cp437
