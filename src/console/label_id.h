// The program's labels as the services see them.
#pragma once

#include <cstdint>

namespace tavo {

// A label by its index in the program text. The flow names its labels; the
// services only keep one (the armed error handler), hand it back (where to
// go on after an error), and derive a label's code address from it.
enum class LabelId : uint16_t {};

}  // namespace tavo
