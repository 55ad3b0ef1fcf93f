#pragma once
// Work shared between the calling thread and helper threads kept from call to call: starting a
// thread costs a few hundred microseconds on a virtual machine, and reading one large file
// shares out its work a hundred times.
#include <cstddef>
#include <functional>

namespace terrakit {

// Runs work on the calling thread and on up to helpers other threads at once, and returns when
// every one of them has returned; work takes its own share each time it runs (an atomic counter
// of parts, say), so fewer helpers than asked may take part. The kept helpers have the fault
// translator. A call made while they are busy (from another thread, or from inside work) starts
// threads of its own, as does one in a process that cannot keep threads.
void runSideBySide(size_t helpers, const std::function<void()>& work);

} // namespace terrakit
