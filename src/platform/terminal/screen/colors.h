// How the PC's sixteen text colours are asked of the terminal.
#pragma once

#include <cstdint>
#include <string>

namespace tavo {

enum class ColorLayer : uint8_t { Foreground, Background };

// Appends the SGR parameters (no CSI, no final "m") that paint PC colour
// 0-15 on the given layer: the VGA shades as 24-bit colour when the terminal
// takes truecolor, else the nearest of the 16 ANSI colours.
//
// The ANSI order differs from the PC's (red and blue swap places), so PC 1
// blue is ANSI 4 and PC 4 red is ANSI 1. PC 6 is brown, which the VGA makes
// by halving the green of dark yellow; ANSI has no brown, so it becomes ANSI 3
// "yellow", which many terminals show as brown or olive anyway. Colours 8-15
// are the bright ANSI 90-97 as foreground and 100-107 as background. A
// cell's own background is one of colours 0-7 (40-47), as on the PC; a
// bright one is asked only for a full block sent as a blank.
void AppendColorSgr(std::string& out, uint8_t pc_color, ColorLayer layer, bool truecolor);

}  // namespace tavo
