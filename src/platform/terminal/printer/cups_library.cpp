#include "platform/terminal/printer/cups_library.h"

#include <dlfcn.h>

#include <optional>

namespace tavo {
namespace {

// Sets a slot to the function of that name; false when the library has none.
template <typename Function>
bool Fetch(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  return slot != nullptr;
}

std::optional<CupsLibrary> Load() {
  // Every symbol is bound now, so a library that lacks one is refused here
  // and not at a call in the middle of a job.
  void* library = dlopen(kCupsSoname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  CupsLibrary functions;
  bool complete = true;
#define TAVO_CUPS_FETCH(name) complete = Fetch(library, #name, functions.name) && complete;
  TAVO_CUPS_FUNCTIONS(TAVO_CUPS_FETCH)
#undef TAVO_CUPS_FETCH
  if (!complete) {
    dlclose(library);
    return std::nullopt;
  }
  return functions;  // the library stays loaded until the process ends
}

}  // namespace

const CupsLibrary* LoadCups() {
  static const std::optional<CupsLibrary> functions = Load();
  return functions ? &*functions : nullptr;
}

}  // namespace tavo
