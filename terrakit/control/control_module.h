#pragma once
// The control module: its fixed identifiers, the class factories of the control and of its
// property page, self-registration and the count of live objects that says whether the library
// may be unloaded.
#include <string>

#include "platform/com/dispatch.h"

namespace terrakit {

extern const com::GUID LIBID_TERRAKITLib;
extern const com::GUID DIID__DTerrakit;
extern const com::GUID DIID__DTerrakitEvents;
extern const com::GUID CLSID_TerrakitCtrl;
extern const com::GUID CLSID_TerrakitPropPage;

inline constexpr const char* kControlProgId = "TERRAKIT.TerrakitCtrl.1";
inline constexpr const char* kPropPageProgId = "TERRAKIT.TerrakitPropPage.1";
inline constexpr const char* kTypeLibVersion = "1.0";
inline constexpr unsigned kControlMiscStatus = 0x20191;
inline constexpr unsigned kControlVersion = 0x10000; // major 1, minor 0

// The module's string resources.
inline constexpr const char* kControlTypeName = "Terrakit Control";        // string 1
inline constexpr const char* kPropPageTypeName = "Terrakit Property Page"; // string 2
inline constexpr const char* kPropPageCaption = "General";                 // string 200

// The property page: dialog 200 with one static text and no input; it edits no property.
struct PropertyPageDescriptor {
    com::GUID clsid;
    const char* caption;
    int widthDlu;
    int heightDlu;
    const char* font;
    int fontPoints;
    const char* staticText;
};
const PropertyPageDescriptor& propertyPage();

// The module object: lives from load to unload.
class CTerrakitApp {
public:
    bool InitInstance() { return true; }
    int ExitInstance() { return 0; }
};
extern CTerrakitApp theApp;

// Objects and server locks alive; the library may unload only when both are zero.
void moduleObjectCreated();
void moduleObjectDestroyed();
long moduleObjectCount();

// The path of libterrakit.so as loaded.
std::string moduleLibraryPath();

} // namespace terrakit

// Self-registration and class objects, exported with C linkage from libterrakit.so.
extern "C" {
__attribute__((visibility("default"))) com::HRESULT DllRegisterServer();
__attribute__((visibility("default"))) com::HRESULT DllUnregisterServer();
__attribute__((visibility("default"))) com::HRESULT DllGetClassObject(
    const com::GUID* clsid, const com::GUID* iid, void** out);
__attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow();
}
