// Video memory notes the cells of page 0 that a store changed, and only those.
#include "pc/video_memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/case_name.h"

namespace tavo {
namespace {

struct StoreCase {
  const char* name;
  std::function<void(VideoMemory&)> stores;
  int row;  // 0-based; the only row with changes, or -1 for none
  ChangedColumns columns;
};
std::string Name(const StoreCase& c) { return c.name; }
void PrintTo(const StoreCase& c, std::ostream* out) { *out << Name(c); }

// Offsets count bytes, two to a cell with the character first, and 80 cells to a row: 2 * 85 is
// cell 85, so row 1, column 5. The noted range {5, 6} ends one past the last changed column.
const StoreCase kStores[] = {
    {"CharacterOfOneCell", [](VideoMemory& v) { v.Store(2 * 85, 'A'); }, 1, {5, 6}},
    {"AttributeOfOneCell", [](VideoMemory& v) { v.Store(2 * 85 + 1, 0x1E); }, 1, {5, 6}},
    {"CellsFarApartInARow",
     [](VideoMemory& v) {
       // A row keeps one range, so the stores at columns 70 and 9 give {9, 71}, untouched columns
       // between them included.
       v.Store(2 * (3 * 80 + 70), 'x');
       v.StoreCell(2 * (3 * 80 + 9), 'y', 0x70);
     },
     3,
     {9, 71}},
    {"LastShownCell", [](VideoMemory& v) { v.StoreCell(kShownBytes - 2, 0xDB, 0x4E); }, 24, {79, 80}},
    {"SameValueAgain", [](VideoMemory& v) { v.StoreCell(0, ' ', 0x07); }, -1, {}},
    {"ChangedAndBackIsStillNoted",
     [](VideoMemory& v) {
       // Putting the starting blank back does not withdraw the note.
       v.Store(0, 'Q');
       v.Store(0, ' ');
     },
     0,
     {0, 1}},
    {"PastTheShownCells", [](VideoMemory& v) { v.Store(kShownBytes, 'Q'); }, -1, {}},
    {"OtherPage", [](VideoMemory& v) { v.StoreCell(kVideoPageBytes + 10, 'Q', 0x1F); }, -1, {}},
};

class VideoMemoryTest : public ::testing::TestWithParam<StoreCase> {};
INSTANTIATE_TEST_SUITE_P(Stores, VideoMemoryTest, ::testing::ValuesIn(kStores), CaseName<StoreCase>);

TEST_P(VideoMemoryTest, NotesTheColumnsChanged) {
  VideoMemory video;
  GetParam().stores(video);
  for (int row = 0; row < kScreenRows; ++row) {
    const ChangedColumns noted = video.changes()[static_cast<std::size_t>(row)];
    // A case with row -1 matches no row here, so all rows must then be empty.
    if (row == GetParam().row) {
      EXPECT_EQ(noted, GetParam().columns) << "row " << row;
    } else {
      EXPECT_TRUE(noted.empty()) << "row " << row;
    }
  }
  video.ForgetChanges();
  for (const ChangedColumns& noted : video.changes()) EXPECT_TRUE(noted.empty());
}

// The SameValueAgain case rests on this start state: its store changes nothing because cell 0
// already holds a space and 07h.
TEST(VideoMemoryStartTest, BlanksInLightGreyAndNothingChanged) {
  const VideoMemory video;
  // ASSERT stops at the first wrong byte instead of reporting one failure per cell.
  for (std::size_t i = 0; i < kVideoBytes; i += 2) {
    ASSERT_EQ(video[i], ' ');
    ASSERT_EQ(video[i + 1], 0x07);
  }
  for (const ChangedColumns& noted : video.changes()) EXPECT_TRUE(noted.empty());
}

}  // namespace
}  // namespace tavo
