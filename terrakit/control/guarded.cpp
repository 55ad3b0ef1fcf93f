#include "terrakit/control/guarded.h"

#include <mutex>
#include <string>

#include "platform/fault/translator.h"

#include "terrakit/model/fault_injection.h"

namespace terrakit {

#ifdef MW_TEST_HOOKS
namespace {
std::mutex injectionMutex;
std::string injectedContext;
} // namespace

void injectFaultIn(const char* context)
{
    std::lock_guard<std::mutex> lock(injectionMutex);
    injectedContext = context ? context : "";
}

bool takeInjectedFault(const char* context)
{
    std::lock_guard<std::mutex> lock(injectionMutex);
    if (injectedContext.empty() || !context || injectedContext != context)
        return false;
    injectedContext.clear();
    return true;
}

void causeInjectedFault() { test_hooks::causeAccessViolation(); }
#endif

} // namespace terrakit

#ifdef MW_TEST_HOOKS
// For hosts that load the engine by ProgID and so link none of its names.
extern "C" __attribute__((visibility("default"))) void mwTestInjectFaultIn(const char* context)
{
    terrakit::injectFaultIn(context);
}
#endif

namespace terrakit {

void prepareThreadForGuards() { fault::installThreadTranslator(); }

} // namespace terrakit
