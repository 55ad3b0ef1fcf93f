/*
 * Counts nested entries per thread, so that only the outermost HostEntry, if built to report,
 * calls reportUntoldChanges as it ends.
 */
#include "terrakit/control/host_entry.h"

#include <exception>

#include "terrakit/core/log.h"
#include "terrakit/model/layer_store.h"

namespace terrakit {
namespace {

thread_local int entryDepth = 0;

} // namespace

HostEntry::HostEntry(bool reports) : reports_(reports) { ++entryDepth; }

HostEntry::~HostEntry()
{
    if (--entryDepth > 0 || !reports_)
        return;
    // An exception leaving a destructor would end the process.
    try {
        reportUntoldChanges();
    } catch (const std::exception& e) {
        logPrintf("reportUntoldChanges: exception %s\n", e.what());
    } catch (...) {
        logPrintf("reportUntoldChanges: unknown exception\n");
    }
}

} // namespace terrakit
