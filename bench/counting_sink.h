#pragma once
// An event sink for benchmarks: it only counts what the control fires at it.
#include <atomic>

#include "platform/com/dispatch.h"

namespace benchsupport {

class CountingSink : public com::IDispatch {
public:
    com::HRESULT queryInterface(const com::GUID&, void**) override { return com::E_NOINTERFACE; }
    uint32_t addRef() override { return 2; }
    uint32_t release() override { return 1; }
    com::HRESULT getIDsOfNames(const char*, com::DISPID*) override { return com::E_NOTIMPL; }
    com::HRESULT invoke(com::DISPID, com::Variant*, unsigned, com::Variant*, com::ExcepInfo*, unsigned*) override
    {
        ++count;
        return com::S_OK;
    }
    std::atomic<long> count{0};
};

} // namespace benchsupport
