// Every message the program can show when something goes wrong, by code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/errors.h"

namespace tavo {

// Message codes: class in the high byte.
inline constexpr uint16_t kErrorClass = 0x1000;  // + error number 1-255
// The code of run-time error n's text.
constexpr uint16_t ErrorCode(uint16_t number) { return static_cast<uint16_t>(kErrorClass + number); }
constexpr uint16_t ErrorCode(Error error) { return ErrorCode(NumberOf(error)); }
inline constexpr uint16_t kNoTextError = ErrorCode(0xFF);  // any number without a text
inline constexpr uint16_t kRestartNotice = 0x8000;         // "Ricominciare da capo"
inline constexpr uint16_t kKeyPrompt = 0x8007;
inline constexpr uint16_t kPieceIn = 0x8008;       // " nel "
inline constexpr uint16_t kPieceOf = 0x8009;       // " del "
inline constexpr uint16_t kPieceLine = 0x800A;     // "riga "
inline constexpr uint16_t kPieceModule = 0x800B;   // "modulo "
inline constexpr uint16_t kPieceAddress = 0x800C;  // " all'indirizzo "
inline constexpr uint16_t kInterrupted = 0x800D;   // "*Interruzione*"
inline constexpr uint16_t kFatalPrefix = 0x9AFF;
inline constexpr uint16_t kStackOverflow = 0x9A00;    // R6000
inline constexpr uint16_t kNoFloatingPoint = 0x9A02;  // R6002

// The code page 437 text of a code, if the table has one.
std::optional<std::string_view> FindMessage(uint16_t code);
// The text of a code, or that of kNoTextError for a code without one.
std::string_view MessageText(uint16_t code);
// The text of run-time error n (1-255).
inline std::string_view ErrorText(uint16_t number) { return MessageText(ErrorCode(number)); }
inline std::string_view ErrorText(Error error) { return ErrorText(NumberOf(error)); }

}  // namespace tavo
