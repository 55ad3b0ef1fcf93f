#include "terrakit/model/crash_report.h"

#include "terrakit/model/exception_guard.h"
#include "terrakit/model/log.h"

namespace terrakit {

int reportException(uint32_t code, const fault::ExceptionPointers*, const char* function)
{
    logPrintf("\nCaught Exception:\n");
    logPrintf(" Function: %s\n", function);
    logPrintf(" Exception: %s\n\n", fault::exceptionName(code));
    return 1;
}

namespace guard_detail {

void reportJumpedFault(const char* context)
{
    const fault::ExceptionPointers& pointers = fault::lastFault();
    reportException(pointers.record.code, &pointers, context);
}

void reportFault(const SE_Exception& caught, const char* context)
{
    SE_Exception copy = caught;
    reportException(copy.code, copy.pointers, context);
}

void reportCppException(const char* context) { reportException(fault::EXCEPTION_CPP, nullptr, context); }

} // namespace guard_detail

} // namespace terrakit
