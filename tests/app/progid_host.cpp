// A host built the way the program is: it links the platform layers and Qt but never the engine,
// registers the engine library and creates its control by ProgID, and runs Qt's event loop. An
// event raised off the UI thread must reach it there, which holds only when the host and the
// library share one posted-message queue.
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

#include "platform/com/activation.h"
#include "platform/forms/forms.h"

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/host_recorders.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kControlProgId = "TERRAKIT.TerrakitCtrl.1";
// The event's dispatch identifier in the control's event map.
constexpr com::DISPID kUpdateLayer = 3;
// Only a lost event runs into this bound.
constexpr int kEventBoundMs = 60000;

// Records like any sink, notes the thread of each event and ends the waiting loop at the first
// layer update.
class WakingSink : public shelltest::RecordingSink {
public:
    explicit WakingSink(QEventLoop& loop) : loop_(loop) { }

    com::HRESULT invoke(com::DISPID id, com::Variant* args, unsigned count, com::Variant* result, com::ExcepInfo* excep,
        unsigned* argErr) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        com::HRESULT hr = RecordingSink::invoke(id, args, count, result, excep, argErr);
        if (id == kUpdateLayer)
            QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection);
        return hr;
    }

    std::vector<std::thread::id> threads;

private:
    QEventLoop& loop_;
};

com::HRESULT callEntry(const char* name)
{
    auto entry = reinterpret_cast<com::DllRegisterServerProc>(com::loadServerSymbol(MW_TERRAKIT_LIBRARY, name));
    return entry ? entry() : com::E_FAIL;
}

TEST(ProgIdHost, AnEventRaisedOffTheUiThreadArrivesOnTheUiThread)
{
    testing_support::TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    forms_test::application();
    forms::StartRuntime();
    const std::thread::id uiThread = std::this_thread::get_id();

    ASSERT_EQ(callEntry("DllRegisterServer"), com::S_OK);
    com::IControl* control = nullptr;
    ASSERT_EQ(
        com::CreateObjectByProgID(kControlProgId, com::IID_IControl, reinterpret_cast<void**>(&control)), com::S_OK);
    QEventLoop loop;
    WakingSink sink(loop);
    shelltest::RecordingSite site;
    uint32_t cookie = 0;
    win::HWND window = 0;
    ASSERT_EQ(control->setClientSite(&site), com::S_OK);
    ASSERT_EQ(control->advise(&sink, &cookie), com::S_OK);
    ASSERT_EQ(control->createWindow(&window), com::S_OK);
    com::DISPID newLayer = 0;
    ASSERT_EQ(control->getIDsOfNames("newLayer", &newLayer), com::S_OK);

    // A new layer announces itself with a layer update, raised here on the calling thread.
    const std::string path = data.file("fresh.gpx");
    com::HRESULT called = com::E_FAIL;
    std::thread caller([&] {
        shelltest::Bstr name(path);
        com::Variant arg = name.arg();
        com::ScopedVariant answer;
        called = control->invoke(newLayer, &arg, 1, answer.get(), nullptr, nullptr);
    });
    QTimer::singleShot(kEventBoundMs, &loop, &QEventLoop::quit);
    loop.exec();
    caller.join();
    EXPECT_EQ(called, com::S_OK);

    auto fired = sink.take();
    auto update = std::find_if(fired.begin(), fired.end(), [](const auto& f) { return f.id == kUpdateLayer; });
    ASSERT_TRUE(update != fired.end()) << "no layer update reached the host's event loop";
    EXPECT_EQ(std::get<std::string>(update->args[0]), path);
    for (const auto& f : fired)
        EXPECT_TRUE(f.onUiThread) << "event " << f.id;
    for (auto thread : sink.threads)
        EXPECT_EQ(thread, uiThread);

    control->unadvise(cookie);
    control->destroyWindow();
    control->setClientSite(nullptr);
    control->release();
    EXPECT_EQ(callEntry("DllUnregisterServer"), com::S_OK);
    unsetenv("XDG_DATA_HOME");
}

#ifdef MW_TEST_HOOKS
// The host installs no fault handling of its own; creating the control must be enough for a fault
// inside a guarded method on the UI thread to come back as the method's failure answer.
TEST(ProgIdHost, AFaultInAGuardedCallOnTheUiThreadIsAnsweredNotFatal)
{
    testing_support::TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    forms_test::application();
    forms::StartRuntime();
    ASSERT_EQ(callEntry("DllRegisterServer"), com::S_OK);
    com::IControl* control = nullptr;
    ASSERT_EQ(
        com::CreateObjectByProgID(kControlProgId, com::IID_IControl, reinterpret_cast<void**>(&control)), com::S_OK);
    shelltest::RecordingSite site;
    win::HWND window = 0;
    ASSERT_EQ(control->setClientSite(&site), com::S_OK);
    ASSERT_EQ(control->createWindow(&window), com::S_OK);
    auto inject =
        reinterpret_cast<void (*)(const char*)>(com::loadServerSymbol(MW_TERRAKIT_LIBRARY, "mwTestInjectFaultIn"));
    ASSERT_NE(inject, nullptr);
    com::DISPID showTracks = 0;
    ASSERT_EQ(control->getIDsOfNames("setShowTracks", &showTracks), com::S_OK);

    inject("CTerrakitCtrl::m_setShowTracks");
    com::Variant arg = com::Variant::fromBool(true);
    com::ScopedVariant answer;
    EXPECT_EQ(control->invoke(showTracks, &arg, 1, answer.get(), nullptr, nullptr), com::S_OK);
    EXPECT_EQ(answer->i2, -1);
    com::ScopedVariant second;
    EXPECT_EQ(control->invoke(showTracks, &arg, 1, second.get(), nullptr, nullptr), com::S_OK);
    EXPECT_EQ(second->i2, 0);

    control->destroyWindow();
    control->setClientSite(nullptr);
    control->release();
    EXPECT_EQ(callEntry("DllUnregisterServer"), com::S_OK);
    unsetenv("XDG_DATA_HOME");
}
#endif

} // namespace
