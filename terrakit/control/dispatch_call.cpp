// The life of one automation call: find the row, check and convert the arguments, run the body
// inside its guard, and answer the result. No C++ exception leaves this boundary: the host would
// see it as a crash of its own call.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/dispatch_map.h"
#include "terrakit/control/guarded.h"
#include "terrakit/control/host_entry.h"
#include "terrakit/core/log.h"

namespace terrakit {
namespace {

constexpr unsigned kMaxParams = 16;

void runBody(CTerrakitCtrl& control, const DispatchMethod& method, const com::Variant* args, com::Variant& out)
{
    if (!method.hasGuard) {
        method.body.call(control, args, &out);
        return;
    }
    bool completed = guarded(method.contextName.c_str(), false, [&] {
        method.body.call(control, args, &out);
        return true;
    });
    if (!completed) {
        com::VariantClear(out);
        putFailureValue(method, &out);
    }
}

} // namespace

com::HRESULT CTerrakitCtrl::getIDsOfNames(const char* name, com::DISPID* id)
{
    if (!name || !id)
        return com::E_POINTER;
    *id = dispatchMap().idOfName(name);
    return *id == com::DISPID_UNKNOWN ? com::DISP_E_UNKNOWNNAME : com::S_OK;
}

com::HRESULT CTerrakitCtrl::invoke(com::DISPID id, com::Variant* args, unsigned count, com::Variant* result,
    com::ExcepInfo* /*excep*/, unsigned* argError)
{
    const DispatchMethod* method = dispatchMap().find(id);
    if (!method)
        return com::DISP_E_MEMBERNOTFOUND;
    if (count && !args)
        return com::E_POINTER;
    com::Variant converted[kMaxParams];
    if (method->info.params.size() > kMaxParams)
        return com::E_UNEXPECTED;
    com::HRESULT hr = com::convertArguments(method->info.params, args, count, converted, argError);
    if (com::FAILED(hr))
        return hr;
    if (!method->body)
        return com::DISP_E_MEMBERNOTFOUND;

    com::Variant out;
    HostEntry entry;
    try {
        runBody(*this, *method, converted, out);
    } catch (const std::exception& e) {
        logPrintf("%s: exception %s\n", method->contextName.c_str(), e.what());
        com::VariantClear(out);
        putFailureValue(*method, &out);
    } catch (...) {
        logPrintf("%s: unknown exception\n", method->contextName.c_str());
        com::VariantClear(out);
        putFailureValue(*method, &out);
    }
    if (result)
        *result = out;
    else
        com::VariantClear(out);
    return com::S_OK;
}

} // namespace terrakit
