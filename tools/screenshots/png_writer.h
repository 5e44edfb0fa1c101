// Writes an image as a PNG file: 8-bit RGB, no interlace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::shots {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width x height pixels, 3 bytes each, row by row
};

// Writes the image; false, with the reason in error, when it cannot.
bool WritePng(const std::string& path, const Image& image, std::string& error);

}  // namespace tavo::shots
