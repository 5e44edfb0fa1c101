// The drawing subroutines of the failure dialog. Both read their arguments
// and never change them.
#include "app/flow.h"

namespace tavo {
namespace {

constexpr char kRightHalfBlock = '\xDE';
constexpr char kLeftHalfBlock = '\xDD';

// A run of n blanks; a negative count is an illegal function call.
std::string Blanks(int n) {
  if (n < 0) RaiseError(Error::kIllegalFunctionCall);
  return Repeat(n, ' ');
}

}  // namespace

void Flow::DrawPanel(const int16_t& top, const int16_t& left, const int16_t& bottom, const int16_t& right) {
  Subroutine(Label::DrawPanel, [&] {
    con.SetColor(pc::Black, pc::DarkGrey);
    const int first = top;
    const int last = bottom;
    for (int row = first; row <= last; ++row) {
      con.MoveCursor(row, left);
      con.SetColor(pc::Cyan, pc::LightGrey);
      con.Print({{std::string_view(&kRightHalfBlock, 1), ItemSeparator::Semicolon}});
      // The inside, from column left + 1 to right: the blank in column right
      // is then covered by the shadow.
      const std::string inside = Blanks(right - left);
      PutText(inside, 3, 1);
      con.SetColor(pc::Black, pc::Blue);
      con.MoveCursor(row, right);
      con.Print({{std::string_view(&kLeftHalfBlock, 1), ItemSeparator::Semicolon}});
    }
  });
}

void Flow::PutText(const std::string& text, const int16_t& high, const int16_t& low) {
  Subroutine(Label::PutText, [&] {
    // Neither value is masked: high carries the background and the blink bit.
    const auto attribute = static_cast<uint8_t>((high * 16 + low) & 0xFF);
    auto offset = static_cast<uint16_t>((con.CursorRow() - 1) * 160 + (con.CursorColumn() - 1) * 2);
    // In memory order: past column 80 the text goes on in the next row, unscrolled.
    for (const char code : text) {
      con.StoreScreenByte(offset, static_cast<uint8_t>(code));
      con.StoreScreenByte(static_cast<uint16_t>(offset + 1), attribute);
      offset = static_cast<uint16_t>(offset + 2);
    }
  });
}

}  // namespace tavo
