// tavo_screenshots FONT DIR: runs the built program in a pseudo-terminal,
// drives it through its screens and writes each screen, as the terminal
// emulator holds it, to DIR as a PNG drawn with the console font FONT.
// tavo_screenshots --cells DUMP FONT PNG: draws the cells of a screen dump
// (the golden files' form) instead, so that other pictures of the same
// cells can be compared with this one pixel for pixel.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cell_dump.h"
#include "pc/cp437.h"
#include "support/pty_harness.h"
#include "support/pty_settle.h"
#include "text_image.h"

namespace tavo::shots {
namespace {

using namespace std::chrono_literals;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kScale = 1;
// A screen is taken once no byte has come for this long.
constexpr auto kQuiet = 400ms;
constexpr auto kMostSettling = 3s;
// A path that is no character device: printing fails at once.
constexpr const char* kMissingPrinter = "/nonexistent/tavo-printer";

// One step of the tour: keys to type, the text that shows the screen has
// come, and the file that takes its picture (none for a step in between).
struct Step {
  std::string_view keys;
  int row, column;
  std::string_view text;
  const char* file;
};

constexpr auto kTour = std::to_array<Step>({
    {"", 10, 26, "│  Questo programma è stato  │", "home_screen.png"},         // the credit box
    {"", 7, 26, "│     MENU' PRINCIPALE     │", "menu.png"},                   // after two seconds
    {"1", 8, 5, "Inserisci la potenza di un apparecchio elettrico", nullptr},  // the cost screen
    {"2000\r", 9, 5, "Inserisci il tempo di utilizzo (in ore)", nullptr},      //
    {"3\r", 20, 52, "3=Stampa il risultato :", "result.png"},                  // 2000 W for 3 hours
    {"3", 21, 1, "", nullptr},                                                 // the print prompt
    {" ", 11, 29, "Stampante non risponde!!!", "printer_dialog.png"},          // no printer there
    {" ", 7, 26, "│     MENU' PRINCIPALE     │", nullptr},                     // home screen, menu
    {"3", 7, 23, "Informazioni su... TAVO", "info_screen.png"},                //
});

char32_t FirstCharacter(std::string_view utf8) {
  const cp437::Utf8Step step = cp437::DecodeUtf8(utf8);
  return step.length == 0 ? U' ' : step.ch;
}

TextScreen ScreenOf(const pty::Session& session) {
  TextScreen screen;
  screen.rows = kRows;
  screen.columns = kColumns;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const pty::CellLook look = session.Cell(row, column);
      screen.cells.push_back(TextCell{FirstCharacter(look.text), look.foreground_rgb, look.background_rgb});
    }
  }
  if (session.CursorVisible()) screen.cursor = std::pair{session.CursorRow() - 1, session.CursorColumn() - 1};
  return screen;
}

bool Take(const pty::Session& session, const PsfFont& font, const std::string& path) {
  int missing = 0;
  const Image image = DrawTextScreen(ScreenOf(session), font, kScale, missing);
  if (missing > 0) std::fprintf(stderr, "%s: %d characters not in the font\n", path.c_str(), missing);
  std::string error;
  if (!WritePng(path, image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::printf("wrote %s (%dx%d)\n", path.c_str(), image.width, image.height);
  return true;
}

int DrawDump(const PsfFont& font, const std::string& dump, const std::string& path) {
  TextScreen screen;
  std::string error;
  if (!ReadCellDump(dump, screen, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  int missing = 0;
  if (!WritePng(path, DrawTextScreen(screen, font, kScale, missing), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (missing > 0) std::fprintf(stderr, "%s: %d characters not in the font\n", dump.c_str(), missing);
  return 0;
}

int Tour(const PsfFont& font, const std::string& directory) {
  pty::SpawnOptions options;
  options.rows = kRows;
  options.columns = kColumns;
  options.environment = {{"COLORTERM", "truecolor"}, {"TAVO_LPT1", kMissingPrinter}};
  pty::Session session(options);
  if (!session.Start()) {
    std::fprintf(stderr, "%s\n", session.error().c_str());
    return 1;
  }
  for (const Step& step : kTour) {
    session.Send(step.keys);
    if (!session.WaitForTextAt(step.row, step.column, step.text)) {  // the screen has come
      std::fprintf(stderr, "no \"%.*s\" on row %d:\n%s", static_cast<int>(step.text.size()), step.text.data(), step.row,
                   session.ScreenDump().c_str());
      return 1;
    }
    if (step.file == nullptr) continue;
    // Blinking text comes and goes: after the drawing, wait for its shown phase.
    pty::Settle(session, kQuiet, kMostSettling);
    if (!session.WaitForTextAt(step.row, step.column, step.text)) return 1;
    if (!Take(session, font, directory + "/" + step.file)) return 1;
  }
  session.Send("\x1b");
  session.WaitExit();
  return 0;
}

}  // namespace
}  // namespace tavo::shots

int main(int argc, char** argv) {
  const bool dump = argc == 5 && std::string_view(argv[1]) == "--cells";
  if (argc != 3 && !dump) {
    std::fprintf(stderr,
                 "usage: tavo_screenshots FONT.psf[.gz] DIRECTORY\n"
                 "       tavo_screenshots --cells DUMP.txt FONT.psf[.gz] PICTURE.png\n");
    return 2;
  }
  tavo::shots::PsfFont font;
  if (!font.Load(argv[dump ? 3 : 1])) {
    std::fprintf(stderr, "%s\n", font.error().c_str());
    return 1;
  }
  return dump ? tavo::shots::DrawDump(font, argv[2], argv[4]) : tavo::shots::Tour(font, argv[2]);
}
