/*
 * Makes the control and its property page available to COM: registration, class factories, and the
 * decision whether the library may be unloaded. A host's request enters at DllGetClassObject,
 * which picks one of two static factories by class id; the factory's createInstance then builds
 * the object and asks it for the wanted interface. Two atomic counters, one for live objects and
 * one for server locks, are shared by these paths, and DllCanUnloadNow agrees to unloading only
 * when both are zero.
 */
#include "terrakit/control/control_module.h"

#include <atomic>

#include "platform/com/activation.h"
#include "platform/com/registry.h"

#include "terrakit/control/TerrakitCtl.h"

namespace terrakit {
namespace {

std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};

// The property page as an object: it edits nothing, so it only answers for itself.
class CTerrakitPropPage final : public com::IUnknown {
public:
    CTerrakitPropPage() { moduleObjectCreated(); }
    // Answers to IUnknown alone. The out pointer is cleared before the id is checked, so a refused
    // caller holds null, and a successful one owns the reference added here.
    com::HRESULT queryInterface(const com::GUID& iid, void** out) override
    {
        if (!out)
            return com::E_POINTER;
        *out = nullptr;
        if (iid != com::IID_IUnknown)
            return com::E_NOINTERFACE;
        addRef();
        *out = static_cast<com::IUnknown*>(this);
        return com::S_OK;
    }
    uint32_t addRef() override { return ++refs_; }
    uint32_t release() override
    {
        // The new count is kept in a local because refs_ no longer exists once the object has
        // deleted itself.
        uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // Private, so the object can end only through release, which keeps the live count paired with
    // the constructor.
    ~CTerrakitPropPage() { moduleObjectDestroyed(); }
    // Starts at one: the creator's own reference, which createInstance gives back.
    std::atomic<uint32_t> refs_{1};
};

// One factory class serves both classes; each static instance knows what it creates.
class Factory final : public com::IClassFactory {
public:
    using Create = com::IUnknown* (*)();
    explicit Factory(Create create) : create_(create) { }

    com::HRESULT queryInterface(const com::GUID& iid, void** out) override
    {
        if (!out)
            return com::E_POINTER;
        *out = nullptr;
        if (iid != com::IID_IUnknown && iid != com::IID_IClassFactory)
            return com::E_NOINTERFACE;
        *out = static_cast<com::IClassFactory*>(this);
        return com::S_OK;
    }
    // Static objects: reference counts do not apply.
    uint32_t addRef() override { return 2; }
    uint32_t release() override { return 1; }

    com::HRESULT createInstance(com::IUnknown* outer, const com::GUID& iid, void** out) override
    {
        if (!out)
            return com::E_POINTER;
        *out = nullptr;
        if (outer)
            return com::CLASS_E_NOAGGREGATION;
        // A new property page starts with one reference. A successful query makes it two and the
        // release leaves one for the caller; a failed query leaves it at one, so the release
        // deletes the page and out stays null.
        com::IUnknown* object = create_();
        if (!object)
            return com::E_OUTOFMEMORY;
        com::HRESULT hr = object->queryInterface(iid, out);
        object->release();
        return hr;
    }
    // Keeps the library loaded for a host that holds only a factory, since handing one out raises
    // neither counter. Each lock needs its matching unlock.
    com::HRESULT lockServer(bool lock) override
    {
        lock ? ++serverLocks : --serverLocks;
        return com::S_OK;
    }

private:
    Create create_;
};

Factory controlFactory([]() -> com::IUnknown* { return new CTerrakitCtrl(); });
Factory propPageFactory([]() -> com::IUnknown* { return new CTerrakitPropPage(); });

// The "Apartment" model tells COM to create the control on a single-threaded apartment thread.
com::ClassRegistration controlRegistration()
{
    com::ClassRegistration r{CLSID_TerrakitCtrl, kControlProgId, kControlTypeName, moduleLibraryPath(), "Apartment"};
    r.control = true;
    r.miscStatus = kControlMiscStatus;
    r.toolboxBitmap = 1;
    r.typeLib = LIBID_TERRAKITLib;
    r.typeLibVersion = kTypeLibVersion;
    return r;
}

// The page has no ProgID; the empty string is passed again when it is unregistered.
com::ClassRegistration propPageRegistration()
{
    return com::ClassRegistration{CLSID_TerrakitPropPage, "", kPropPageTypeName, moduleLibraryPath(), "Apartment"};
}

} // namespace

// Hosts and the registry find the library and its classes by these ids, so a changed value cuts
// off whatever was registered or built with the old one. Standing above theApp, they are set
// before its constructor runs.
const com::GUID LIBID_TERRAKITLib = *com::parseGuid("{5B38E3C5-0E79-4D58-A572-1BA1DF4E742F}");
const com::GUID DIID__DTerrakit = *com::parseGuid("{BA284C94-2938-4F3A-9FD5-ED4D9EFD31CC}");
const com::GUID DIID__DTerrakitEvents = *com::parseGuid("{8738EF0B-E511-487D-861B-9950692D6B70}");
const com::GUID CLSID_TerrakitCtrl = *com::parseGuid("{8A51B180-B4AE-4B25-A267-B7E7093D2C5D}");
const com::GUID CLSID_TerrakitPropPage = *com::parseGuid("{33FFC8F6-C906-44A9-ABDF-3F32C28CF7AA}");

CTerrakitApp theApp;

const PropertyPageDescriptor& propertyPage()
{
    static const PropertyPageDescriptor page{CLSID_TerrakitPropPage, kPropPageCaption, 250, 62, "MS Sans Serif", 8,
        "Terrakit has no properties to set here."};
    return page;
}

void moduleObjectCreated() { ++liveObjects; }
void moduleObjectDestroyed() { --liveObjects; }
long moduleObjectCount() { return liveObjects.load(); }

// The address of a function in this library leads to the library's own path, not to that of the
// host program.
std::string moduleLibraryPath() { return com::modulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)); }

} // namespace terrakit

using namespace terrakit;

// The type library comes first, and a failure there leaves the classes untouched. The two error
// codes tell the caller which stage failed; steps already done are not rolled back.
extern "C" com::HRESULT DllRegisterServer()
{
    if (com::FAILED(com::registerTypeLib(
            LIBID_TERRAKITLib, kTypeLibVersion, "Terrakit ActiveX Control module", moduleLibraryPath())))
        return com::SELFREG_E_TYPELIB;
    if (com::FAILED(com::registerClass(controlRegistration())) ||
        com::FAILED(com::registerClass(propPageRegistration())))
        return com::SELFREG_E_CLASS;
    return com::S_OK;
}

// Mirrors the registration in the same order, so a type library failure returns before either
// class entry is removed.
extern "C" com::HRESULT DllUnregisterServer()
{
    if (com::FAILED(com::unregisterTypeLib(LIBID_TERRAKITLib, kTypeLibVersion)))
        return com::SELFREG_E_TYPELIB;
    if (com::FAILED(com::unregisterClass(CLSID_TerrakitCtrl, kControlProgId)) ||
        com::FAILED(com::unregisterClass(CLSID_TerrakitPropPage, "")))
        return com::SELFREG_E_CLASS;
    return com::S_OK;
}

// Each factory checks the interface id itself: IUnknown and IClassFactory are accepted, others get
// E_NOINTERFACE. An unknown class id leaves out null.
extern "C" com::HRESULT DllGetClassObject(const com::GUID* clsid, const com::GUID* iid, void** out)
{
    if (!clsid || !iid || !out)
        return com::E_POINTER;
    *out = nullptr;
    if (*clsid == CLSID_TerrakitCtrl)
        return controlFactory.queryInterface(*iid, out);
    if (*clsid == CLSID_TerrakitPropPage)
        return propPageFactory.queryInterface(*iid, out);
    return com::CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" com::HRESULT DllCanUnloadNow()
{
    return liveObjects.load() == 0 && serverLocks.load() == 0 ? com::S_OK : com::S_FALSE;
}
