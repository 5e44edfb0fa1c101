#include "console/messages.h"

#include <array>

#include "console/cp437.h"

namespace tavo {
namespace {

struct Message {
  uint16_t code;
  std::string_view text;
};

// Every message, by code; the high byte is its class.
constexpr std::array kMessages = {
    Message{0x1005, "Chiamata di funzione non lecita"_cp437},            // bad argument
    Message{0x1006, "Overflow"_cp437},                                   // overflow or invalid operation
    Message{0x1007, "Memoria esaurita"_cp437},                           // no memory for the sound queue
    Message{0x100B, "Divisione per zero"_cp437},                         // division by zero
    Message{0x100D, "Mancata corrispondenza dei tipi"_cp437},            // type mark of a typed number
    Message{0x1018, "Timeout di periferica"_cp437},                      // printer not ready in time
    Message{0x1019, "Difetto di periferica"_cp437},                      // printer write fault
    Message{0x101B, "Carta esaurita"_cp437},                             // out of paper
    Message{0x1039, "Errore di I/O su periferica"_cp437},                // any other device failure
    Message{0x103E, "Input oltre la fine del file"_cp437},               // redirected input ended
    Message{0x1044, "Periferica non disponibile"_cp437},                 // no printer device
    Message{0x1046, "Permesso negato"_cp437},                            // printer access refused
    Message{0x1047, "Disco non pronto"_cp437},                           // disk not ready
    Message{0x1048, "Errore di supporto del disco"_cp437},               // disk media error
    Message{0x10FF, "Errore non visualizzabile"_cp437},                  // any number without a text
    Message{0x8000, "Ricominciare da capo"_cp437},                       // the line input asks again
    Message{0x8007, "Premere un tasto per tornare al sistema"_cp437},    // the closing key prompt
    Message{0x8008, " nel "_cp437},                                      // place: in
    Message{0x8009, " del "_cp437},                                      // place: of
    Message{0x800A, "riga "_cp437},                                      // place: line
    Message{0x800B, "modulo "_cp437},                                    // place: module
    Message{0x800C, " all'indirizzo "_cp437},                            // place: address
    Message{0x800D, "*Interruzione*"_cp437},                             // Ctrl+C or Ctrl+Break
    // The system-version check of the start has nothing to check on Linux;
    // its texts stay with the rest of the start-up failures.
    Message{0x9800, "E' necessaria una versione DOS 2.10 o successiva"_cp437},
    Message{0x9801, "Errore durante l'inizializzazione dell'esecuzione"_cp437},
    Message{0x9802, "Memoria esaurita"_cp437},
    Message{0x9803, "Errore nella zona memoria di DOS"_cp437},
    Message{0x9804, "Spazio memoria a distanza alterato"_cp437},
    Message{0x9A00, "R6000\r\n- overflow dello stack\r\n"_cp437},         // stack overflow
    Message{0x9A02, "R6002\r\n- virgola mobile non caricata\r\n"_cp437},  // no floating point
    Message{0x9AFF, "\r\nerrore durante l'esecuzione "_cp437},            // before a fatal error
};
static_assert(kMessages.size() == 31);

}  // namespace

std::optional<std::string_view> FindMessage(uint16_t code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return message.text;
  }
  return std::nullopt;
}

std::string_view MessageText(uint16_t code) {
  return FindMessage(code).value_or(*FindMessage(0x10FF));
}

}  // namespace tavo
