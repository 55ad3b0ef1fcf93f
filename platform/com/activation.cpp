/*
 * Activation runs as a chain: CreateObjectByProgID resolves the name, CoCreateInstance obtains the
 * class object, and loadServerSymbol supplies the library's entry point. A failure at one step is
 * returned unchanged by the steps above it. The map of open handles is the state the calls share,
 * and it is touched only under one mutex, which is released before the entry point is called.
 */
#include "platform/com/activation.h"

#include <dlfcn.h>
#include <map>
#include <mutex>

#include "platform/com/registry.h"

namespace com {
namespace {

std::mutex& libraryMutex()
{
    static std::mutex m;
    return m;
}

// Libraries stay loaded: objects they created may outlive any unload test, and a library that
// owns threads must never be unmapped under them.
std::map<std::string, void*>& loadedLibraries()
{
    static std::map<std::string, void*> libraries;
    return libraries;
}

} // namespace

void* loadServerSymbol(const std::string& libraryPath, const char* symbol, std::string* error)
{
    // Held across dlopen, so two threads asking for one path cannot both open it. The mutex is not
    // recursive: a library's initialisers, which run inside dlopen, must not call back here.
    std::lock_guard<std::mutex> lock(libraryMutex());
    auto& libraries = loadedLibraries();
    auto it = libraries.find(libraryPath);
    if (it == libraries.end()) {
        // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
        // keeps one server's exports from resolving another's. A failed open is not stored, so the
        // next call tries again.
        void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (error)
                *error = ::dlerror();
            return nullptr;
        }
        it = libraries.emplace(libraryPath, handle).first;
    }
    void* found = ::dlsym(it->second, symbol);
    if (!found && error)
        *error = std::string("no symbol ") + symbol;
    return found;
}

std::string modulePathOf(const void* address)
{
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

HRESULT CLSIDFromProgID(const std::string& progId, GUID* clsid)
{
    if (!clsid)
        return E_POINTER;
    auto id = classIdFromProgId(progId);
    if (!id)
        return CO_E_CLASSSTRING;
    *clsid = *id;
    return S_OK;
}

HRESULT CoGetClassObject(const GUID& clsid, const GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto path = inprocServerOf(clsid);
    if (!path)
        return REGDB_E_CLASSNOTREG;
    std::string error;
    void* library = loadServerSymbol(*path, "DllGetClassObject", &error);
    // Relies on the "no symbol" prefix that loadServerSymbol writes; change both together, or a
    // missing entry point is reported as a missing library.
    if (!library)
        return error.rfind("no symbol", 0) == 0 ? CO_E_ERRORINDLL : CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(library);
    return getClassObject(&clsid, &iid, out);
}

HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, const GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->createInstance(outer, iid, out);
    // The factory is needed for one creation only, so its reference is dropped whether or not that
    // succeeded.
    factory->release();
    return hr;
}

HRESULT CreateObjectByProgID(const std::string& progId, const GUID& iid, void** out)
{
    GUID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr))
        return hr;
    return CoCreateInstance(clsid, nullptr, iid, out);
}

} // namespace com
