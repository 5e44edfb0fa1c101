// The numeric line input: a prompt, an editable line, and its conversion.
#pragma once

#include <string>
#include <string_view>

namespace tavo {

class TextScreen;
class Keyboard;
class Lifecycle;
class Platform;

struct InputOptions {
  bool no_question_mark = false;  // the prompt is written alone, without "? "
  bool stay_on_line = false;      // no new line after Enter
};

class LineInput {
 public:
  LineInput(Platform& platform, TextScreen& screen, Keyboard& keyboard, Lifecycle& lifecycle)
      : platform_(platform), screen_(screen), keyboard_(keyboard), lifecycle_(lifecycle) {}

  // Asks for one number until a line converts; raises 62 when redirected
  // stdin ends; Ctrl+C or Ctrl+Break ends the program.
  float InputNumber(std::string_view prompt, InputOptions options);

  // Edits one line at the cursor and returns it when Enter ends it.
  std::string EditLine();

 private:
  Platform& platform_;
  TextScreen& screen_;
  Keyboard& keyboard_;
  Lifecycle& lifecycle_;
};

}  // namespace tavo
