/*
 * Loads a console font into one block of glyph bitmaps and a map from characters to glyph numbers.
 * Load reads the whole file, chooses a parser by the leading magic bytes, and the parser checks
 * sizes before copying the bitmaps and walking the Unicode table behind them. Drawing code then
 * asks GlyphOf for a number and Pixel for its dots. A failed load may leave some fields already
 * set, so the font is usable only after Load returns true.
 */
#include "psf_font.h"

#include <zlib.h>

#include "pc/cp437.h"

namespace tavo::shots {
namespace {

constexpr uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr uint8_t kPsf1Has512 = 0x01;
constexpr uint8_t kPsf1HasTable = 0x02;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1Sequence = 0xFFFE;
constexpr std::size_t kPsf1HeaderBytes = 4;

constexpr uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2Sequence = 0xFE;

// gzread passes an uncompressed file through unchanged.
bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t chunk[16384];
  int got = 0;
  while ((got = gzread(file, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + got);
  // The loop ends on 0 at the end of the file and on a negative value after a read error; only the
  // first counts as success.
  const bool ok = got == 0;
  gzclose(file);
  return ok;
}

uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t at) {
  // Least significant byte first: 20 00 00 00 gives 32. The caller must have checked that four
  // bytes exist at this offset. The top byte is widened to unsigned before the shift to keep it
  // out of the sign bit.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

bool StartsWith(const std::vector<uint8_t>& file, const uint8_t* magic, std::size_t length) {
  return file.size() >= length && std::equal(magic, magic + length, file.begin());
}

}  // namespace

// Returns false so that a caller can record the reason and leave in one statement.
bool PsfFont::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

bool PsfFont::Load(const std::string& path) {
  std::vector<uint8_t> file;
  if (!ReadAll(path, file)) return Fail("cannot read " + path);
  if (StartsWith(file, kPsf1Magic, sizeof kPsf1Magic)) return ParseVersion1(file);
  if (StartsWith(file, kPsf2Magic, sizeof kPsf2Magic)) return ParseVersion2(file);
  return Fail(path + " is not a PSF font");
}

// Version 1: 8 pixels wide, 256 or 512 glyphs, a table of 16-bit codes.
bool PsfFont::ParseVersion1(const std::vector<uint8_t>& file) {
  if (file.size() < kPsf1HeaderBytes) return Fail("short font header");
  const uint8_t mode = file[2];
  if ((mode & kPsf1HasTable) == 0) return Fail("the font has no Unicode table");
  width_ = 8;
  height_ = file[3];
  bytes_per_row_ = 1;
  glyph_count_ = (mode & kPsf1Has512) != 0 ? 512 : 256;
  const std::size_t bitmap_bytes = static_cast<std::size_t>(glyph_count_) * height_;
  if (file.size() < kPsf1HeaderBytes + bitmap_bytes) return Fail("short font bitmaps");
  bitmaps_.assign(file.begin() + kPsf1HeaderBytes, file.begin() + kPsf1HeaderBytes + bitmap_bytes);
  int glyph = 0;
  bool in_sequence = false;
  // The table starts right after the bitmaps and lists the codes of glyph 0, a separator, those of
  // glyph 1, and so on. Testing at + 1 keeps a lone last byte from being read as half a code.
  for (std::size_t at = kPsf1HeaderBytes + bitmap_bytes; at + 1 < file.size() && glyph < glyph_count_; at += 2) {
    const uint16_t code = static_cast<uint16_t>(file[at] | file[at + 1] << 8);
    if (code == kPsf1Separator) {
      ++glyph;
      in_sequence = false;
    } else if (code == kPsf1Sequence) {
      in_sequence = true;  // combining sequences are not needed here
    } else if (!in_sequence) {
      // The first glyph to claim a character keeps it; later entries for the same code change
      // nothing.
      glyph_of_.try_emplace(code, glyph);
    }
  }
  return true;
}

// Version 2: any size, a table of UTF-8 texts.
bool PsfFont::ParseVersion2(const std::vector<uint8_t>& file) {
  // The last field read below starts at byte 28 and takes four bytes, hence 32.
  if (file.size() < 32) return Fail("short font header");
  const uint32_t header_bytes = Le32(file, 8);
  const uint32_t flags = Le32(file, 12);
  glyph_count_ = static_cast<int>(Le32(file, 16));
  const uint32_t glyph_bytes = Le32(file, 20);
  height_ = static_cast<int>(Le32(file, 24));
  width_ = static_cast<int>(Le32(file, 28));
  // Rows are padded to whole bytes: 8 pixels take 1 byte, 9 take 2.
  bytes_per_row_ = (width_ + 7) / 8;
  if ((flags & kPsf2HasTable) == 0) return Fail("the font has no Unicode table");
  // Pixel computes offsets from height and row bytes alone, so glyphs must follow each other
  // without extra bytes.
  if (glyph_bytes != static_cast<uint32_t>(bytes_per_row_ * height_)) return Fail("odd glyph size");
  const std::size_t bitmap_bytes = static_cast<std::size_t>(glyph_count_) * glyph_bytes;
  if (file.size() < header_bytes + bitmap_bytes) return Fail("short font bitmaps");
  bitmaps_.assign(file.begin() + header_bytes, file.begin() + header_bytes + bitmap_bytes);
  int glyph = 0;
  bool in_sequence = false;
  std::size_t at = header_bytes + bitmap_bytes;
  while (at < file.size() && glyph < glyph_count_) {
    // Neither marker byte can occur in UTF-8 text, so one byte is enough to tell a marker from a
    // character.
    if (file[at] == kPsf2Separator || file[at] == kPsf2Sequence) {
      in_sequence = file[at] == kPsf2Sequence;
      if (!in_sequence) ++glyph;
      ++at;
      continue;
    }
    const std::string_view rest(reinterpret_cast<const char*>(file.data() + at), file.size() - at);
    const cp437::Utf8Step step = cp437::DecodeUtf8(rest);
    // A step of length 0 would never advance the loop. The characters mapped so far are kept and
    // the load still succeeds.
    if (step.length == 0) break;
    if (!in_sequence) glyph_of_.try_emplace(step.ch, glyph);
    at += step.length;
  }
  return true;
}

int PsfFont::GlyphOf(char32_t ch) const {
  const auto found = glyph_of_.find(ch);
  return found == glyph_of_.end() ? -1 : found->second;
}

// The glyph must be a number from GlyphOf other than -1, with x and y inside the font's size. The
// leftmost pixel is the high bit: in an 8x16 font, glyph 65 at x 2, y 3 tests mask 0x20 of byte 65
// * 16 + 3 = 1043.
bool PsfFont::Pixel(int glyph, int x, int y) const {
  const std::size_t row = (static_cast<std::size_t>(glyph) * height_ + y) * bytes_per_row_;
  return (bitmaps_[row + x / 8] & (0x80 >> (x % 8))) != 0;
}

}  // namespace tavo::shots
