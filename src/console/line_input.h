// The numeric line input: a prompt, an editable line, and its conversion.
#pragma once

#include <string>
#include <string_view>

namespace tavo {

class TextScreen;
class Keyboard;
class Lifecycle;
class Platform;
struct Conversion;

struct InputOptions {
  bool no_question_mark = false;  // the prompt is written alone, without "? "
  bool stay_on_line = false;      // no new line after Enter
};

// A finished line and where the cursor stood when Enter ended it.
struct EditedLine {
  std::string text;
  int enter_row = 1;
  int enter_column_counter = 1;  // 81 when Enter came right after a full row
};

class LineInput {
 public:
  LineInput(Platform& platform, TextScreen& screen, Keyboard& keyboard, Lifecycle& lifecycle)
      : platform_(platform), screen_(screen), keyboard_(keyboard), lifecycle_(lifecycle) {}

  // Asks for one number until a line converts; raises 62 when redirected
  // stdin ends; Ctrl+C or Ctrl+Break ends the program.
  float InputNumber(std::string_view prompt, InputOptions options);

  // Edits one line at the cursor until Enter; the cursor is left after the
  // line, which has been written once more for the printer echo.
  EditedLine EditLine();

 private:
  void WritePrompt(std::string_view prompt, InputOptions options);
  void AnswerRefusal(const Conversion& conversion);

  Platform& platform_;
  TextScreen& screen_;
  Keyboard& keyboard_;
  Lifecycle& lifecycle_;
  // The function-key label line on row 25 outlives a single call.
  bool labels_shown_ = false;
};

}  // namespace tavo
