// A screen dump in the golden files' form (tests/app/golden/*.txt): 25 rows
// of characters between bars (UTF-8), 25 rows of attributes (two hexadecimal
// digits a cell) and "cursor ROW COLUMN SHAPE". Read here so that the tool
// draws any cells it is given, as the browser tests compare pixels with it.
#pragma once

#include <string>

#include "text_image.h"

namespace tavo::shots {

// The cells of the dump in the file at path, coloured with the VGA palette:
// the foreground from the attribute's low four bits, the background from
// the next three, blinking cells in their shown phase; the cursor when its
// shape is not 0 (hidden). False, with the reason in error, when the file
// is not such a dump.
bool ReadCellDump(const std::string& path, TextScreen& screen, std::string& error);

}  // namespace tavo::shots
