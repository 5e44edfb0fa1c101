// libcups, loaded the first time a CUPS destination is chosen rather than at
// start-up: most runs never print, and the library with the dozens it pulls
// in would be mapped and relocated at every start. The functions that CUPS
// printing calls are fetched by name into one table, each typed as the
// libcups headers declare it.
#pragma once

#include <cups/cups.h>

namespace tavo {

// The soname that is loaded: the library of the libcups2 package.
inline constexpr const char* kCupsSoname = "libcups.so.2";

// Every libcups function that CUPS printing (and the printer check) calls,
// one row each.
#define TAVO_CUPS_FUNCTIONS(X) \
  X(cupsCopyDestInfo)          \
  X(cupsCreateDestJob)         \
  X(cupsDoRequest)             \
  X(cupsEncryption)            \
  X(cupsFinishDestDocument)    \
  X(cupsFreeDestInfo)          \
  X(cupsFreeDests)             \
  X(cupsGetDests2)             \
  X(cupsGetNamedDest)          \
  X(cupsGetOption)             \
  X(cupsLastError)             \
  X(cupsServer)                \
  X(cupsSetPasswordCB2)        \
  X(cupsStartDestDocument)     \
  X(cupsUser)                  \
  X(cupsWriteRequestData)      \
  X(httpClose)                 \
  X(httpConnect2)              \
  X(httpError)                 \
  X(httpSetTimeout)            \
  X(ippAddBoolean)             \
  X(ippAddString)              \
  X(ippAddStrings)             \
  X(ippDelete)                 \
  X(ippFindAttribute)          \
  X(ippFirstAttribute)         \
  X(ippGetGroupTag)            \
  X(ippGetInteger)             \
  X(ippGetName)                \
  X(ippGetString)              \
  X(ippNewRequest)             \
  X(ippNextAttribute)          \
  X(ippPort)

// The functions, each under its libcups name and of its declared type.
struct CupsLibrary {
#define TAVO_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
  TAVO_CUPS_FUNCTIONS(TAVO_CUPS_MEMBER)
#undef TAVO_CUPS_MEMBER
};

// The functions of libcups, loaded by the first call and kept for the run;
// nullptr, on this and every later call, when the library cannot be loaded
// or lacks any of them.
const CupsLibrary* LoadCups();

}  // namespace tavo
