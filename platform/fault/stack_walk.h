#pragma once
// The crash report's stack block: the module list, then at most 29 frames, each with its
// addresses, its symbol (demangled, with the offset into it) and its module.
#include <string>

#include "platform/fault/translator.h"

namespace fault {

// firstIsFaulting: frames[0] is the faulting instruction itself (every other frame is a return
// address, looked up one byte back so that a call at a function's end names that function).
std::string formatStackWalk(const StackFrame* frames, int count, bool firstIsFaulting);

} // namespace fault
