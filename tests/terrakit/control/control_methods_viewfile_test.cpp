// The view-parameter file through the dispatch interface: exported with exportViewParams, opened
// with addTrack as the host opens a double-clicked file.
#include <algorithm>
#include <gtest/gtest.h>

#include "terrakit/core/engine_locks.h"
#include "terrakit/view/view_state.h"

#include "tests/terrakit/control/control_methods_files_host.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// A view file is opened through the same method as a track, so 87 serves for both.
constexpr com::DISPID kExportViewParams = 108, kAddTrack = 87;

class ViewFileMethods : public filetest::FileMethodsHost {
protected:
    int16_t callI2(com::DISPID id, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(id, std::move(args), result.get()), com::S_OK);
        return result->i2;
    }
};

TEST_F(ViewFileMethods, ExportedViewOpensAgainAndSizesTheWindow)
{
    {
        EngineGuard lock(sceneLock);
        // A quarter and a half are exact in binary, so the round trip through text can be compared
        // closely.
        view.UTMposX = 412345.25;
        view.UTMposY = 5012345.5;
        view.UTMzone = 32;
        view.UTMzoom = 4;
    }
    const std::string path = dir_.file("office.mwv");
    Bstr file(path);
    ASSERT_EQ(callI2(kExportViewParams, {file.arg(), Variant::fromI4(1024), Variant::fromI4(768)}), 0);
    const std::string text = shelltest::readFile(path);
    // Twelve line ends in all, the title's included; the title itself ends in a carriage return
    // and a line feed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
    EXPECT_EQ(text.rfind("Mapwright viewport parameters\r\n", 0), 0u) << text;
    // Forgets the export's events, so that the stream read below begins with those of the opening.
    host.sink.take();

    {
        EngineGuard lock(sceneLock);
        // Different values, so that the position and zone found at the end must have come from the
        // file.
        view.UTMposX = 1;
        view.UTMzone = 10;
    }
    ASSERT_EQ(callI2(kAddTrack, {file.arg(), Variant::fromI2(1), Variant::fromI2(0)}), 0);
    const std::string events = stream();
    // Position 0 means that the window size is the very first event. The 1024 and 768 are the
    // arguments given to the export.
    EXPECT_EQ(events.find("setMainWindowSize(1024, 768)\n"), 0u) << events;
    EXPECT_NE(events.find("updateTileSet("), std::string::npos) << events;
    EngineGuard lock(sceneLock);
    EXPECT_DOUBLE_EQ(view.UTMposX, 412345.25);
    EXPECT_DOUBLE_EQ(view.UTMposY, 5012345.5);
    EXPECT_EQ(view.UTMzone, 32);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 4);
}

TEST_F(ViewFileMethods, FailuresAnswerMinusOne)
{
    // The file's folder does not exist, so the file cannot be created.
    Bstr nowhere(dir_.file("no/such/folder/v.mwv"));
    EXPECT_EQ(callI2(kExportViewParams, {nowhere.arg(), Variant::fromI4(1), Variant::fromI4(1)}), -1);
    const std::string path = dir_.file("bad.mwv");
    // The title is right, but UTM zones run from 1 to 60, so zone 99 cannot be taken over.
    testing_support::writeFile(path, "Mapwright viewport parameters\nUTMzone=99\n");
    Bstr bad(path);
    EXPECT_EQ(callI2(kAddTrack, {bad.arg(), Variant::fromI2(1), Variant::fromI2(0)}), -1);
    // Neither failure may send an event to the host.
    EXPECT_EQ(stream(), "");
}

} // namespace
