/*
 * Takes the control through its life as a COM server: registered, found by its ProgID, created,
 * called, unloaded and unregistered. The registration tests look the entry points up by name in
 * the library and judge them by the registry file they leave behind. The longest test depends on
 * its order: registration comes before the lookup, and the host must be gone before the library
 * reports that it can be unloaded. A last test, which needs no registration, asks the control for
 * its property page and the class factory for an instance of it.
 */
#include "terrakit/control/control_module.h"

#include <gtest/gtest.h>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/registry.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/control_host.h"

using namespace terrakit;
using shelltest::ScratchDir;

namespace {

// Every test gets its own per-user data folder, so the real registry file is never touched.
class Registration : public ::testing::Test {
protected:
    // The registry file's default place follows this variable, so it has to be set before an entry
    // point runs. The final 1 replaces a value that is already set.
    void SetUp() override { setenv("XDG_DATA_HOME", dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

    std::string registryPath() const { return com::RegistryFile::defaultPath(); }
    // Finds the library from the address of one of its own functions, so no build path is written
    // into the test. The same path is expected in the InprocServer32 entry.
    std::string library() const { return com::modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)); }

    // The entry points as a host finds them: in the built library, loaded by its path.
    com::HRESULT callEntry(const char* name)
    {
        // A name the library does not export gives a null pointer, reported as E_FAIL so that the
        // test fails instead of calling through it.
        auto entry = reinterpret_cast<com::DllRegisterServerProc>(com::loadServerSymbol(library(), name));
        return entry ? entry() : com::E_FAIL;
    }

    ScratchDir dir;
};

TEST_F(Registration, RegisterThenUnregisterLeavesTheRegistryFileAsItWas)
{
    std::filesystem::create_directories(std::filesystem::path(registryPath()).parent_path());
    // Entries of another control, which both registering and unregistering must leave alone.
    const std::string before = "CLSID\\{11111111-2222-3333-4444-555555555555}=Other Control\n"
                               "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32=/opt/other.so\n"
                               "Other.Control.1\\CLSID={11111111-2222-3333-4444-555555555555}\n";
    {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the entry point reads it.
        std::ofstream(registryPath(), std::ios::binary) << before;
    }

    ASSERT_EQ(callEntry("DllRegisterServer"), com::S_OK);
    std::string registered = shelltest::readFile(registryPath());
    EXPECT_NE(
        registered.find("TERRAKIT.TerrakitCtrl.1\\CLSID={8A51B180-B4AE-4B25-A267-B7E7093D2C5D}"), std::string::npos);
    EXPECT_NE(registered.find("CLSID\\{8A51B180-B4AE-4B25-A267-B7E7093D2C5D}\\InprocServer32=" + library()),
        std::string::npos);
    EXPECT_NE(registered.find("\\MiscStatus\\1=131473"), std::string::npos);
    EXPECT_NE(
        registered.find("CLSID\\{33FFC8F6-C906-44A9-ABDF-3F32C28CF7AA}=Terrakit Property Page"), std::string::npos);
    EXPECT_NE(registered.find("TypeLib\\{5B38E3C5-0E79-4D58-A572-1BA1DF4E742F}\\1.0="), std::string::npos);

    ASSERT_EQ(callEntry("DllUnregisterServer"), com::S_OK);
    // The whole text is compared, so the order of the foreign entries and their line ends must
    // survive as well.
    EXPECT_EQ(shelltest::readFile(registryPath()), before);
}

TEST_F(Registration, WithoutAnEarlierFileUnregisterLeavesNone)
{
    ASSERT_EQ(callEntry("DllRegisterServer"), com::S_OK);
    ASSERT_TRUE(std::filesystem::exists(registryPath()));
    ASSERT_EQ(callEntry("DllUnregisterServer"), com::S_OK);
    // Here the file came into being with the registration, so it must disappear altogether and not
    // stay behind empty.
    EXPECT_FALSE(std::filesystem::exists(registryPath()));
}

TEST_F(Registration, UnreadableRegistryFailsTheRegistration)
{
    // A folder where the file should be: it can be neither read nor replaced.
    std::filesystem::create_directories(registryPath());
    EXPECT_EQ(callEntry("DllRegisterServer"), com::SELFREG_E_TYPELIB);
}

TEST_F(Registration, UnregisteredProgIdCannotBeCreated)
{
    com::IControl* control = nullptr;
    // The data folder is new and nothing was registered in it, so the ProgID leads to no class and
    // the pointer stays null.
    EXPECT_EQ(com::CreateObjectByProgID(kControlProgId, com::IID_IControl, reinterpret_cast<void**>(&control)),
        com::CO_E_CLASSSTRING);
    EXPECT_EQ(control, nullptr);
}

TEST_F(Registration, HostCreatesTheControlByProgIdCallsItAndReceivesEvents)
{
    ASSERT_EQ(callEntry("DllRegisterServer"), com::S_OK);
    com::GUID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(kControlProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_TerrakitCtrl);

    com::IClassFactory* factory = nullptr;
    ASSERT_EQ(com::CoGetClassObject(clsid, com::IID_IClassFactory, reinterpret_cast<void**>(&factory)), com::S_OK);
    {
        // The inner block bounds the host's life: while it exists the library must answer S_FALSE
        // to the unload question, and S_OK once the block has ended.
        shelltest::ControlHost host(factory);
        EXPECT_EQ(DllCanUnloadNow(), com::S_FALSE);

        com::DISPID version = 0;
        // Ids are looked up by name at run time, as a late-bound host does it.
        ASSERT_EQ(host.control->getIDsOfNames("getVersion", &version), com::S_OK);
        com::ScopedVariant result;
        ASSERT_EQ(host.call(version, {}, result.get()), com::S_OK);
        EXPECT_FLOAT_EQ(result->r4, 5.8f);

        // A call that changes a file's state: its events arrive before the call returns.
        {
            // The layer is put straight into the shared list, so no file is needed. The lock ends
            // with this block, before the control is called.
            EngineGuard lock(sceneLock);
            Layer layer;
            initLayer(layer);
            layer.path = "/data/ride.gpx";
            layers.push_back(std::move(layer));
        }
        com::DISPID toggle = 0;
        ASSERT_EQ(host.control->getIDsOfNames("toggleTrack", &toggle), com::S_OK);
        shelltest::Bstr path("/data/ride.gpx");
        com::ScopedVariant toggled;
        ASSERT_EQ(host.call(toggle, {path.arg()}, toggled.get()), com::S_OK);
        // The return value is the layer's state after the toggle, the same 0 that the first event
        // carries in its argument 9.
        EXPECT_EQ(toggled->i2, 0);
        auto fired = host.sink.takeWithoutScale();
        ASSERT_EQ(fired.size(), 2u);
        EXPECT_EQ(fired[0].id, static_cast<int>(EventId::updateLayer));
        EXPECT_EQ(std::get<std::string>(fired[0].args[0]), "/data/ride.gpx");
        EXPECT_EQ(std::get<int16_t>(fired[0].args[9]), 0); // enabled
        EXPECT_EQ(fired[1].id, static_cast<int>(EventId::updateLayerP2));

        // An event raised on another thread arrives through the window, on the UI thread.
        std::thread([] { raise(EventId::updateStatusBar, std::string("--- from a worker")); }).join();
        // The worker has been joined, so its event is already waiting and one pass over the
        // messages is enough to deliver it.
        win::PumpMessages();
        fired = host.sink.take();
        ASSERT_EQ(fired.size(), 1u);
        EXPECT_TRUE(fired[0].onUiThread);
        EXPECT_EQ(std::get<std::string>(fired[0].args[0]), "--- from a worker");
        // The list is global and would carry the made-up ride into later tests.
        freeAllLayers();
        layers.clear();
    }
    EXPECT_EQ(DllCanUnloadNow(), com::S_OK);
    ASSERT_EQ(callEntry("DllUnregisterServer"), com::S_OK);
}

TEST(ControlModule, PropertyPageIsTheOnlyPage)
{
    shelltest::ControlHost host;
    // Room for two, so that a second page would show up in the count.
    com::GUID pages[2];
    unsigned count = 0;
    ASSERT_EQ(host.control->getPropertyPages(pages, 2, &count), com::S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(pages[0], CLSID_TerrakitPropPage);
    EXPECT_STREQ(propertyPage().caption, "General");
    EXPECT_EQ(propertyPage().widthDlu, 250);
    EXPECT_EQ(propertyPage().heightDlu, 62);

    com::IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(&CLSID_TerrakitPropPage, &com::IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        com::S_OK);
    com::IUnknown* page = nullptr;
    ASSERT_EQ(factory->createInstance(nullptr, com::IID_IUnknown, reinterpret_cast<void**>(&page)), com::S_OK);
    void* aggregated = nullptr;
    // A non-null outer object asks for aggregation, which the factory must refuse. The page just
    // created serves as that outer object and is released only afterwards.
    EXPECT_EQ(factory->createInstance(page, com::IID_IUnknown, &aggregated), com::CLASS_E_NOAGGREGATION);
    page->release();
    // A well-formed id that belongs to none of the library's classes.
    com::GUID unknown = *com::parseGuid("{00000000-1111-2222-3333-444444444444}");
    void* none = nullptr;
    EXPECT_EQ(DllGetClassObject(&unknown, &com::IID_IClassFactory, &none), com::CLASS_E_CLASSNOTAVAILABLE);
}

} // namespace
