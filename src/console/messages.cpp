#include "console/messages.h"

#include <array>

#include "pc/cp437.h"

namespace tavo {
namespace {

using enum Error;

struct Message {
  uint16_t code;
  std::string_view text;
};

// Every message, by code; the high byte is its class.
constexpr auto kMessages = std::to_array<Message>({
    Message{ErrorCode(kIllegalFunctionCall), "Chiamata di funzione non lecita"_cp437},  // bad argument
    Message{ErrorCode(kOverflow), "Overflow"_cp437},                                    // overflow or invalid operation
    Message{ErrorCode(kOutOfMemory), "Memoria esaurita"_cp437},                         // no memory for the sound queue
    Message{ErrorCode(kDivisionByZero), "Divisione per zero"_cp437},                    // division by zero
    Message{ErrorCode(kTypeMismatch), "Mancata corrispondenza dei tipi"_cp437},         // type mark of a typed number
    Message{ErrorCode(kDeviceTimeout), "Timeout di periferica"_cp437},                  // printer not ready in time
    Message{ErrorCode(kDeviceFault), "Difetto di periferica"_cp437},                    // printer write fault
    Message{ErrorCode(kOutOfPaper), "Carta esaurita"_cp437},                            // out of paper
    Message{ErrorCode(kDeviceIoError), "Errore di I/O su periferica"_cp437},            // any other device failure
    Message{ErrorCode(kInputPastEnd), "Input oltre la fine del file"_cp437},            // redirected input ended
    Message{ErrorCode(kDeviceUnavailable), "Periferica non disponibile"_cp437},         // no printer device
    Message{ErrorCode(kPermissionDenied), "Permesso negato"_cp437},                     // printer access refused
    Message{ErrorCode(kDiskNotReady), "Disco non pronto"_cp437},                        // disk not ready
    Message{ErrorCode(kDiskMediaError), "Errore di supporto del disco"_cp437},          // disk media error
    Message{kNoTextError, "Errore non visualizzabile"_cp437},                           // any number without a text
    Message{kRestartNotice, "Ricominciare da capo"_cp437},                              // the line input asks again
    Message{kKeyPrompt, "Premere un tasto per tornare al sistema"_cp437},               // the closing key prompt
    Message{kPieceIn, " nel "_cp437},                                                   // place: in
    Message{kPieceOf, " del "_cp437},                                                   // place: of
    Message{kPieceLine, "riga "_cp437},                                                 // place: line
    Message{kPieceModule, "modulo "_cp437},                                             // place: module
    Message{kPieceAddress, " all'indirizzo "_cp437},                                    // place: address
    Message{kInterrupted, "*Interruzione*"_cp437},                                      // Ctrl+C or Ctrl+Break
    // The system-version check of the start has nothing to check on Linux;
    // its texts stay with the rest of the start-up failures.
    Message{0x9800, "E' necessaria una versione DOS 2.10 o successiva"_cp437},
    Message{0x9801, "Errore durante l'inizializzazione dell'esecuzione"_cp437},
    Message{0x9802, "Memoria esaurita"_cp437}, Message{0x9803, "Errore nella zona memoria di DOS"_cp437},
    Message{0x9804, "Spazio memoria a distanza alterato"_cp437},
    Message{kStackOverflow, "R6000\r\n- overflow dello stack\r\n"_cp437},           // stack overflow
    Message{kNoFloatingPoint, "R6002\r\n- virgola mobile non caricata\r\n"_cp437},  // no floating point
    Message{kFatalPrefix, "\r\nerrore durante l'esecuzione "_cp437},                // before a fatal error
});

// Codes rise from row to row, so none stands twice.
constexpr bool CodesRise() {
  for (std::size_t i = 1; i < kMessages.size(); ++i) {
    if (kMessages[i].code <= kMessages[i - 1].code) return false;
  }
  return true;
}
static_assert(CodesRise());

}  // namespace

std::optional<std::string_view> FindMessage(uint16_t code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return message.text;
  }
  return std::nullopt;
}

std::string_view MessageText(uint16_t code) { return FindMessage(code).value_or(*FindMessage(kNoTextError)); }

}  // namespace tavo
