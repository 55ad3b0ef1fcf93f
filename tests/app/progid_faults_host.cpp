// A host built like the program (the control created by ProgID from the registered library, never
// linked) drives what a host can do to the engine and checks that nothing is lost and nothing
// hangs: a whole track deleted, hostile counts and paths, a fault in its own frame handler and in
// its own event handler, and an export asked for before the engine runs.
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "platform/com/activation.h"
#include "platform/forms/forms.h"
#include "platform/win/messages.h"

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/host_recorders.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kControlProgId = "TERRAKIT.TerrakitCtrl.1";
// Event identifiers of the control's event map.
constexpr com::DISPID kUpdateLayer = 3, kUpdateLayerP2 = 24, kReturnTracks = 49;
constexpr int16_t kEngineRunning = 2;
constexpr int kPaintsAfterAFault = 10;
// Only a call that hangs comes near this.
constexpr auto kAtOnce = std::chrono::seconds(5);
constexpr int kPumpRounds = 400;

com::HRESULT callEntry(const char* name)
{
    auto entry = reinterpret_cast<com::DllRegisterServerProc>(com::loadServerSymbol(MW_TERRAKIT_LIBRARY, name));
    return entry ? entry() : com::E_FAIL;
}

// A read through a null pointer inside a frame that may not throw: the engine's guard has to come
// back to itself by a jump, skipping every destructor in between.
[[gnu::noinline]] void faultWithoutUnwinding() noexcept
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// A site that counts the frames it is given and faults in the one it is told to.
class FrameSite : public shelltest::RecordingSite {
public:
    void presentFrame(const uint32_t*, int width, int, int) override
    {
        if (faultNext.exchange(false))
            faultWithoutUnwinding();
        if (width > 0)
            ++presents;
    }
    std::atomic<bool> faultNext{false};
    std::atomic<int> presents{0};
};

// A sink that faults in the host's handler of the first event of a kind it is told.
class FaultingSink : public shelltest::RecordingSink {
public:
    com::HRESULT invoke(com::DISPID id, com::Variant* args, unsigned count, com::Variant* result, com::ExcepInfo* excep,
        unsigned* argErr) override
    {
        com::HRESULT hr = RecordingSink::invoke(id, args, count, result, excep, argErr);
        if (id == faultOn.load()) {
            faultOn = -1;
            faultWithoutUnwinding();
        }
        return hr;
    }
    std::atomic<com::DISPID> faultOn{-1};
};

class NullDc : public com::DeviceContext {
public:
    void fillRect(const com::Rect&, uint32_t) override { }
    void ellipse(const com::Rect&) override { }
    void textOut(int, int, const std::string&) override { }
};

class OutsideHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        forms_test::application();
        forms::StartRuntime();
        ASSERT_EQ(callEntry("DllRegisterServer"), com::S_OK);
        ASSERT_EQ(com::CreateObjectByProgID(kControlProgId, com::IID_IControl, reinterpret_cast<void**>(&control)),
            com::S_OK);
        ASSERT_EQ(control->setClientSite(&site), com::S_OK);
        ASSERT_EQ(control->advise(&sink, &cookie), com::S_OK);
        ASSERT_EQ(control->createWindow(&window), com::S_OK);
        ASSERT_EQ(call("initLogFile", {text(logPath())}).i2, 0);
    }
    void TearDown() override
    {
        if (control) {
            control->unadvise(cookie);
            control->destroyWindow();
            control->setClientSite(nullptr);
            control->release();
        }
        EXPECT_EQ(callEntry("DllUnregisterServer"), com::S_OK);
        unsetenv("XDG_DATA_HOME");
    }

    struct Answer {
        com::HRESULT hr;
        int16_t i2;
        int32_t i4;
    };
    // Calls by name; the texts among the arguments are freed afterwards.
    Answer call(const char* member, std::vector<com::Variant> args)
    {
        com::DISPID id = 0;
        EXPECT_EQ(control->getIDsOfNames(member, &id), com::S_OK) << member;
        com::ScopedVariant answer;
        const com::HRESULT hr =
            control->invoke(id, args.data(), static_cast<unsigned>(args.size()), answer.get(), nullptr, nullptr);
        for (com::Variant& a : args)
            com::VariantClear(a);
        return {hr, answer->i2, answer->i4};
    }
    static com::Variant text(const std::string& value) { return com::Variant::fromBstr(com::SysAllocString(value)); }
    // The same call, timed: what a hostile argument must never do is keep the host waiting.
    Answer callAtOnce(const char* member, std::vector<com::Variant> args)
    {
        const auto start = std::chrono::steady_clock::now();
        Answer answer = call(member, std::move(args));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce) << member << " kept the host waiting";
        return answer;
    }
    void pump()
    {
        QCoreApplication::processEvents();
        win::PumpMessages();
    }
    template <typename Done>
    bool pumpUntil(Done&& done)
    {
        for (int round = 0; round < kPumpRounds && !done(); ++round) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return done();
    }
    void startEngine()
    {
        std::filesystem::create_directory(data.file("maps"));
        ASSERT_EQ(call("initialize",
                      {com::Variant::fromI2(10), text(data.file("maps")), text(""), text(data.file("dem/")),
                          com::Variant::fromI4(16)})
                      .i2,
            kEngineRunning);
    }
    void paint()
    {
        NullDc dc;
        control->draw(dc, com::Rect{0, 0, 640, 480});
        pump();
    }
    std::string logPath() const { return data.file("engine.log"); }
    std::string logText() const
    {
        std::ifstream in(logPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string writeRide(const std::string& name) const
    {
        const std::string path = data.file(name);
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<gpx version=\"1.1\" creator=\"test\"><trk><name>Ride</name><trkseg>"
                               "<trkpt lat=\"32.18\" lon=\"-110.95\"><ele>800</ele></trkpt>"
                               "<trkpt lat=\"32.19\" lon=\"-110.94\"><ele>810</ele></trkpt>"
                               "<trkpt lat=\"32.20\" lon=\"-110.93\"><ele>820</ele></trkpt>"
                               "</trkseg></trk></gpx>\n";
        return path;
    }
    std::vector<com::DISPID> firedIds()
    {
        std::vector<com::DISPID> ids;
        for (const auto& f : sink.take())
            ids.push_back(f.id);
        return ids;
    }
    static int count(const std::vector<com::DISPID>& ids, com::DISPID id)
    {
        return static_cast<int>(std::count(ids.begin(), ids.end(), id));
    }

    testing_support::TempDir data;
    com::IControl* control = nullptr;
    FrameSite site;
    FaultingSink sink;
    uint32_t cookie = 0;
    win::HWND window = 0;
};

TEST_F(OutsideHost, DeleteTrackMarksTheFileModifiedAndFiresBothLayerEvents)
{
    const std::string ride = writeRide("ride.gpx");
    ASSERT_EQ(call("addTrack", {text(ride), com::Variant::fromI2(0), com::Variant::fromI2(0)}).i2, 0);
    pump();
    sink.take();

    call("requestEditTrack", {text(ride), com::Variant::fromI4(-1)});
    pump();
    int updates = 0, secondParts = 0;
    for (const auto& f : sink.take()) {
        if (f.id == kUpdateLayer) {
            ++updates;
            // The host's list and its question on closing read the modified flag from here.
            EXPECT_EQ(std::get<int16_t>(f.args.back()), 1) << "the file is marked modified";
        }
        secondParts += f.id == kUpdateLayerP2;
    }
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(secondParts, 1);
}

TEST_F(OutsideHost, AThreadCountOrTimeOutOutOfRangeIsRefusedAtOnce)
{
    auto settings = [&](int32_t threads, int32_t timeout) {
        return callAtOnce("setInternetSettings",
            {com::Variant::fromBool(false), text(""), com::Variant::fromI4(0), text(""), text(""),
                com::Variant::fromI4(threads), com::Variant::fromI4(timeout), com::Variant::fromBool(false)});
    };
    startEngine();
    EXPECT_EQ(settings(INT32_MAX, 20).i2, -1);
    EXPECT_EQ(settings(4, INT32_MAX).i2, -1);
    EXPECT_EQ(settings(-1, 20).i2, -1);
    EXPECT_EQ(settings(4, 20).i2, 0) << "a count in range still restarts the threads";
}

TEST_F(OutsideHost, AFaultInTheHostsFrameHandlerLeavesTheNextPaintsFree)
{
    startEngine();
    paint();
    site.faultNext = true;
    paint();
    EXPECT_FALSE(site.faultNext) << "the frame reached the handler that faults";
    const int before = site.presents;
    for (int i = 0; i < kPaintsAfterAFault; ++i)
        paint();
    EXPECT_GE(site.presents - before, kPaintsAfterAFault);
}

TEST_F(OutsideHost, AnExportBeforeTheEngineRunsIsRefusedAndTheMapIsPaintedAfterwards)
{
    auto exportTiles = [&] {
        return callAtOnce("exportView",
            {text(data.file("tiles.kmz")), com::Variant::fromI4(0), com::Variant::fromI4(0), com::Variant::fromI4(0),
                com::Variant::fromI4(0), com::Variant::fromI2(0), com::Variant::fromI4(0), com::Variant::fromI4(0),
                com::Variant::fromI4(3), com::Variant::fromI4(0)});
    };
    const Answer refused = exportTiles();
    EXPECT_EQ(refused.hr, com::S_OK);
    EXPECT_EQ(refused.i2, -1);
    EXPECT_NE(logText().find("exportView: refused before the engine is initialised"), std::string::npos);
    EXPECT_EQ(logText().find("Caught Exception"), std::string::npos) << "refused, not faulted";

    startEngine();
    const int before = site.presents;
    paint();
    EXPECT_GT(site.presents, before) << "the map is painted";
}

TEST_F(OutsideHost, NamedPipesAndDevicesAreRefusedAtOnce)
{
    const std::string pipe = data.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& hostile : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(hostile);
        EXPECT_EQ(callAtOnce("initLogFile", {text(hostile)}).i2, -1);
        ASSERT_EQ(call("initLogFile", {text(logPath())}).i2, 0);
        for (int16_t cmd : {0, 1}) {
            const Answer batch = callAtOnce("nimbo",
                {com::Variant::fromI2(cmd), text(hostile), text(data.path()), text(data.file("out")), text(""),
                    com::Variant::fromI4(0), com::Variant::fromR8(0)});
            EXPECT_EQ(batch.i2, -1) << "command " << cmd;
        }
    }
}

// On the UI thread the event is fired inside the method; off it, it is posted and fired from the
// host's loop. Either way the fault is reported and the method's own work stands.
TEST_F(OutsideHost, AFaultInTheHostsEventHandlerIsReportedAndTheMethodGoesOn)
{
    const std::string ride = writeRide("ride.gpx");
    sink.faultOn = kUpdateLayer;
    EXPECT_EQ(call("addTrack", {text(ride), com::Variant::fromI2(0), com::Variant::fromI2(0)}).i2, 0)
        << "the layer was added";
    EXPECT_EQ(sink.faultOn.load(), -1) << "the handler faulted";
    pump();

    const std::string fresh = data.file("fresh.gpx");
    sink.faultOn = kUpdateLayer;
    std::thread caller([&] { call("newLayer", {text(fresh)}); });
    caller.join();
    ASSERT_TRUE(pumpUntil([&] { return sink.faultOn.load() == -1; }));
    pump();

    // Both layers are there: the host hears of them when it asks.
    sink.take();
    call("getLayerProps", {text(ride), com::Variant::fromI2(1)});
    call("getLayerProps", {text(fresh), com::Variant::fromI2(1)});
    pump();
    EXPECT_EQ(count(firedIds(), kReturnTracks), 1) << "the ride's track; the new file has none";
    const std::string log = logText();
    size_t reports = 0;
    for (size_t at = log.find("Function: CTerrakitCtrl::FireEvent"); at != std::string::npos;
         at = log.find("Function: CTerrakitCtrl::FireEvent", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << log;
    EXPECT_EQ(sink.refs, 2u) << "the host's own hold and the connection's, none left by the faults";
}

} // namespace
