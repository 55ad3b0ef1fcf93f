#pragma once
// Creating an in-process object the way a host does: the ProgID gives the class id, the
// registry gives the library, the library (loaded once and kept) gives the class object, and
// the class object creates the instance.
#include <string>

#include "platform/com/dispatch.h"

namespace com {

// REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING when the ProgID is not registered.
HRESULT CLSIDFromProgID(const std::string& progId, GUID* clsid);
// Loads the class's registered library and asks its DllGetClassObject. CO_E_DLLNOTFOUND when it
// cannot be loaded, CO_E_ERRORINDLL when it has no DllGetClassObject.
HRESULT CoGetClassObject(const GUID& clsid, const GUID& iid, void** out);
HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, const GUID& iid, void** out);
HRESULT CreateObjectByProgID(const std::string& progId, const GUID& iid, void** out);

// The self-registration entry points a server library exports with C linkage.
using DllGetClassObjectProc = HRESULT (*)(const GUID* clsid, const GUID* iid, void** out);
using DllCanUnloadNowProc = HRESULT (*)();
using DllRegisterServerProc = HRESULT (*)();

// The path of the loaded library that contains `address` (for self-registration).
std::string modulePathOf(const void* address);
// Loads a library (kept loaded for the rest of the run) and finds an exported symbol.
void* loadServerSymbol(const std::string& libraryPath, const char* symbol, std::string* error = nullptr);

} // namespace com
