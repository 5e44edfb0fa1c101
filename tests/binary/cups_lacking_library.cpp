// A shared library that loads as libcups would and has one of its functions
// only: bound over libcups, it shows what the program does with a libcups
// that lacks what it calls.
#include <cups/cups.h>

const char* cupsServer() { return "/nonexistent"; }
