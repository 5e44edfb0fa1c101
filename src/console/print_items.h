// Print items: texts and single-precision numbers with their separators, the
// 14-column print zones, and the channel (screen or printer) they go to.
#pragma once

#include <string_view>
#include <variant>

#include "console/platform.h"

namespace tavo {

class TextScreen;

enum class ItemSeparator { Comma, Semicolon, EndOfLine };

// Where print items go: the screen, or the printer for one statement.
class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  virtual int Column() = 0;  // characters already on the current line
  virtual int Width() = 0;
  virtual void SendText(std::string_view text) = 0;
  virtual void EndLine() = 0;
  virtual void EndStatement() = 0;
};

// The screen as an output channel.
class ScreenChannel final : public OutputChannel {
 public:
  explicit ScreenChannel(TextScreen& screen) : screen_(screen) {}
  int Column() override;
  int Width() override { return kScreenColumns; }
  void SendText(std::string_view text) override;
  void EndLine() override;
  void EndStatement() override {}

 private:
  TextScreen& screen_;
};

// One print item: a code page 437 text or a single-precision number.
using PrintValue = std::variant<std::string_view, float>;

// Writes one item on a channel and performs its separator.
void PrintItemOn(OutputChannel& channel, const PrintValue& item, ItemSeparator separator);

}  // namespace tavo
