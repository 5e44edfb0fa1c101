#include "console/print_items.h"

#include <string>

#include "console/number_text.h"
#include "console/text_screen.h"

namespace tavo {
namespace {

constexpr int kZoneWidth = 14;
constexpr std::size_t kLongestItem = 255;

// The room test: an item that does not fit starts a new line, unless the
// line is still empty, where it goes out whole and the channel breaks it.
void MakeRoom(OutputChannel& channel, std::size_t length) {
  const int column = channel.Column();
  const bool fits = length <= kLongestItem && static_cast<std::size_t>(channel.Width() - column) >= length;
  if (!fits && column > 0) channel.EndLine();
}

// Comma: on to the next zone when a whole zone still fits after it, else a new line.
void NextZone(OutputChannel& channel) {
  const int column = channel.Column();
  const int blanks = kZoneWidth - column % kZoneWidth;
  if (blanks + kZoneWidth <= channel.Width() - column) {
    channel.SendText(std::string(static_cast<std::size_t>(blanks), ' '));
  } else if (column > 0) {
    channel.EndLine();
  }
}

void Separate(OutputChannel& channel, ItemSeparator separator) {
  switch (separator) {
    case ItemSeparator::EndOfLine:
      channel.EndLine();
      channel.EndStatement();
      break;
    case ItemSeparator::Semicolon: break;
    case ItemSeparator::Comma: NextZone(channel); break;
  }
}

}  // namespace

int ScreenChannel::Column() { return screen_.column_counter() - 1; }

void ScreenChannel::SendText(std::string_view text) { screen_.WriteText(text); }

void ScreenChannel::EndLine() { screen_.NewLine(); }

void PrintItemOn(OutputChannel& channel, const PrintValue& item, ItemSeparator separator) {
  std::string number;
  std::string_view text;
  if (const auto* value = std::get_if<float>(&item)) {
    number = NumberText(*value) + ' ';  // every number is followed by one blank
    text = number;
  } else {
    text = std::get<std::string_view>(item);
  }
  if (!text.empty()) {
    MakeRoom(channel, text.size());
    channel.SendText(text);
  }
  Separate(channel, separator);
}

}  // namespace tavo
