// The colour adapter's video memory: 16 KiB of character and attribute
// pairs in 4 pages, page 0 shown. Every store goes through one accessor,
// which notes the cells of page 0 it changed, so that a frame can visit
// only those.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavo {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr std::size_t kVideoPageBytes = 4096;
inline constexpr std::size_t kVideoPages = 4;
inline constexpr std::size_t kVideoBytes = kVideoPages * kVideoPageBytes;
// The bytes of page 0 that hold the shown cells; the rest of the page shows nothing.
inline constexpr std::size_t kShownBytes = std::size_t{kScreenRows} * kScreenColumns * 2;

// The columns of one row changed since the last frame: [first, end), empty
// when first >= end.
struct ChangedColumns {
  uint8_t first = kScreenColumns;
  uint8_t end = 0;
  bool empty() const { return first >= end; }
  friend bool operator==(ChangedColumns, ChangedColumns) = default;
};
using ChangedCells = std::array<ChangedColumns, kScreenRows>;

class VideoMemory {
 public:
  // Every cell a blank in light grey on black, as the adapter starts.
  VideoMemory() {
    for (std::size_t i = 0; i < kVideoBytes; i += 2) {
      bytes_[i] = 0x20;
      bytes_[i + 1] = 0x07;
    }
  }

  uint8_t operator[](std::size_t offset) const { return bytes_[offset]; }
  std::span<const uint8_t, kVideoBytes> bytes() const { return bytes_; }

  // Stores one byte (offset below kVideoBytes); a shown cell whose byte
  // changes is noted as changed.
  void Store(std::size_t offset, uint8_t value) {
    if (bytes_[offset] == value) return;
    bytes_[offset] = value;
    NoteChanged(offset);
  }
  // Stores a cell's character and attribute (an even offset), as two Stores do.
  void StoreCell(std::size_t offset, uint8_t code, uint8_t attribute) {
    if (bytes_[offset] == code && bytes_[offset + 1] == attribute) return;
    bytes_[offset] = code;
    bytes_[offset + 1] = attribute;
    NoteChanged(offset);
  }

  // The shown cells changed since the last ForgetChanges, row by row.
  const ChangedCells& changes() const { return changed_; }
  // Forgets the changes: a frame has shown them.
  void ForgetChanges() { changed_.fill(ChangedColumns{}); }

 private:
  void NoteChanged(std::size_t offset) {
    if (offset >= kShownBytes) return;
    const std::size_t cell = offset / 2;
    ChangedColumns& row = changed_[cell / kScreenColumns];
    const auto column = static_cast<uint8_t>(cell % kScreenColumns);
    row.first = std::min(row.first, column);
    row.end = std::max(row.end, static_cast<uint8_t>(column + 1));
  }

  std::array<uint8_t, kVideoBytes> bytes_{};
  ChangedCells changed_{};
};

}  // namespace tavo
