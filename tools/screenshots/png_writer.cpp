/*
 * Builds a complete PNG in memory and writes it to disk in one go. WritePng compresses the pixel
 * rows first, so a compression failure leaves an existing file untouched. It then appends the
 * signature and the header, data and end chunks in that order, each framed by AppendChunk.
 * Failures come back as false with a text in error.
 */
#include "png_writer.h"

#include <zlib.h>

#include <fstream>
#include <string_view>

namespace tavo::shots {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColorTypeRgb = 2;
constexpr uint8_t kFilterNone = 0;

// Most significant byte first: 720 is appended as 00 00 02 D0.
void AppendBe32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk: its length, type, data and the CRC of type and data.
void AppendChunk(std::string& out, std::string_view type, std::string_view data) {
  // The length counts the data alone, while the CRC below also covers the four type letters.
  AppendBe32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  out += body;
  AppendBe32(out, static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string Header(const Image& image) {
  std::string data;
  AppendBe32(data, static_cast<uint32_t>(image.width));
  AppendBe32(data, static_cast<uint32_t>(image.height));
  data += static_cast<char>(kBitDepth);
  data += static_cast<char>(kColorTypeRgb);
  data += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  return data;
}

// The rows, each led by its filter byte, compressed as one zlib stream.
bool CompressedRows(const Image& image, std::string& out) {
  // Three bytes a pixel: an image 720 wide has 2160 bytes a row, 2161 with the filter byte.
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  std::string raw;
  raw.reserve((row_bytes + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw += static_cast<char>(kFilterNone);
    raw.append(reinterpret_cast<const char*>(image.rgb.data()) + y * row_bytes, row_bytes);
  }
  // The worst-case size gives compress2 enough room; it then sets size to the bytes really
  // written, and the second resize drops the rest.
  uLongf size = compressBound(raw.size());
  out.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  out.resize(size);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  std::string rows;
  if (!CompressedRows(image, rows)) {
    error = "compression failed";
    return false;
  }
  std::string png(kSignature);
  AppendChunk(png, "IHDR", Header(image));
  AppendChunk(png, "IDAT", rows);
  AppendChunk(png, "IEND", "");
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(png.data(), static_cast<std::streamsize>(png.size()));
  // A failed open also shows here, because the stream stays in its failed state through the write.
  if (!file.flush()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace tavo::shots
