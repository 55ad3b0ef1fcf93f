// The file, track and waypoint methods driven through the dispatch interface as the host drives
// them, with the event streams the host's windows are built on.
#include <filesystem>
#include <gtest/gtest.h>

#include "terrakit/core/engine_locks.h"

#include "tests/terrakit/control/control_methods_files_host.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// Fixture without layers of its own: each test opens the files it needs. callI2 checks that the
// dispatch call succeeded and leaves the events in the sink for stream().
class FileMethods : public filetest::FileMethodsHost {
protected:
    int16_t callI2(com::DISPID id, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(id, std::move(args), result.get()), com::S_OK);
        return result->i2;
    }
    // The path must belong to a loaded file, as findLayerByPath gives -1 for others, which is no
    // index. The reference points into the layer list, so look it up again after a call that adds
    // or removes files.
    const Layer& layerAt(const std::string& path) { return layers[static_cast<size_t>(findLayerByPath(path.c_str()))]; }
};

TEST_F(FileMethods, AddTrackReportsTheNewFile)
{
    // fixture() and not opened(), because opened() throws away the very events this test compares.
    const std::string path = fixture("three-points-with-time.gpx");
    Bstr file(path);
    EXPECT_EQ(callI2(87, {file.arg(), Variant::fromI2(0), Variant::fromI2(0)}), 0);
    // This host shows no map: the new file's box is fitted into a single pixel, never into a
    // negative size, and measured where it lies (its 222 m from south to north in that pixel), not
    // through the projection of the view's zone, 120 degrees of longitude away.
    EXPECT_EQ(stream(), R"(updateScale(400, 430, 0)
updateLayer("<dir>/three-points-with-time.gpx", 222.2686, 3, 255, "0:02:00", 0, 0, 6668.057, "09-12-2021", 1, 0, 0)
updateLayerP2(0, "0:02:00", "0:00:00", "0:00:00", "0:00:00", "0:02:00", "0:14:27", 6668.058, 0, 0, 222.2686, 0, 0, 0.02222686, 0.06339629)
updateTileSet(3)
updateScale(400, 430, 0)
updateLayer("<dir>/three-points-with-time.gpx", 222.2686, 3, 255, "0:02:00", 0, 0, 6668.057, "09-12-2021", 1, 0, 0)
updateLayerP2(0, "0:02:00", "0:00:00", "0:00:00", "0:00:00", "0:02:00", "0:14:27", 6668.058, 0, 0, 222.2686, 0, 0, 0.02222686, 0.06339629)
updateZoom(222.2505)
updateTileSet(3)
)");
}

TEST_F(FileMethods, SaveLayerOverAnotherLoadedFileRemovesThatOne)
{
    const std::string a = opened("three-points-with-time.gpx"), b = opened("five-points-unnamed.gpx");
    Bstr from(a), to(b), none("");
    // An empty second path saves the file where it is; the next call passes the path of the other
    // loaded file instead.
    EXPECT_EQ(callI2(29, {from.arg(), none.arg()}), 0);
    EXPECT_EQ(stream(), "") << "a plain save tells the host nothing";
    EXPECT_EQ(callI2(29, {from.arg(), to.arg()}), 0);
    // 400 to 430 is the elevation range of the file that was saved, which now stands alone.
    EXPECT_EQ(stream(), R"(updateScale(400, 430, 0)
)");
    // Checked with ASSERT because the lines below read layers[0]. The surviving layer holds the
    // first file's data under the second file's path.
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].path, b);
    EXPECT_EQ(layers[0].modified, 0);
}

TEST_F(FileMethods, RemoveTrackSendsTheNewShadingScale)
{
    const std::string a = opened("three-points-with-time.gpx");
    opened("five-points-unnamed.gpx");
    Bstr file(a);
    EXPECT_EQ(callI2(8, {file.arg()}), 0);
    // The removed file reached up to 430; the one left spans 400 to 404, so the upper end drops.
    EXPECT_EQ(stream(), R"(updateScale(400, 404, 0)
)");
    EXPECT_EQ(findLayerByPath(a.c_str()), -1);
}

TEST_F(FileMethods, SetLayerPropsWithoutAChangeFiresNothing)
{
    const std::string a = opened("three-points-with-time.gpx");
    Bstr file(a), empty(""), time("Sun Sep 12 05:43:10 2021"), name("Morning loop");
    // Read from the loaded layer and not typed in, since a link text that differs from the layer's
    // would count as a change.
    Bstr link(layerAt(a).url), linkText(layerAt(a).urlname);
    // Only the first text, the name, varies between the two calls, so any difference in the
    // outcome comes from it.
    auto props = [&](const Bstr& first) {
        host.call(36,
            {first.arg(), empty.arg(), empty.arg(), empty.arg(), link.arg(), linkText.arg(), time.arg(), empty.arg(),
                file.arg()});
    };
    // The call without a change has to come first: once the name is set, the modified flag is 1
    // and could no longer show that nothing happened.
    props(empty);
    EXPECT_EQ(stream(), "");
    EXPECT_EQ(layerAt(a).modified, 0);
    props(name);
    // The last argument of updateLayer is 1 here, where the freshly added file sent 0; the figures
    // of the track are the same.
    EXPECT_EQ(stream(), R"(updateScale(400, 430, 0)
updateLayer("<dir>/three-points-with-time.gpx", 222.2686, 3, 255, "0:02:00", 0, 0, 6668.057, "09-12-2021", 1, 0, 1)
updateLayerP2(0, "0:02:00", "0:00:00", "0:00:00", "0:00:00", "0:02:00", "0:14:27", 6668.058, 0, 0, 222.2686, 0, 0, 0.02222686, 0.06339629)
)");
    EXPECT_EQ(layerAt(a).modified, 1);
}

TEST_F(FileMethods, MergeFilesNamesUnnamedTracksAfterTheirSources)
{
    const std::string three = opened("three-unnamed-tracks.gpx"), one = opened("five-points-unnamed.gpx");
    // Loaded but never flagged, so it must stay out of the merge. The merged file has 11 points, 3
    // * 2 + 5, without this one's three.
    opened("three-points-with-time.gpx");
    Bstr a(three), b(one), merged(dir_.file("merged.gpx"));
    // Method 110 works in steps chosen by its second argument: 0 flags a loaded file as a source,
    // 1 merges the flagged files into the path given, and -1 clears the flags.
    EXPECT_EQ(callI2(110, {a.arg(), Variant::fromI2(0)}), 0);
    EXPECT_EQ(callI2(110, {b.arg(), Variant::fromI2(0)}), 0);
    EXPECT_EQ(stream(), "") << "flagging tells the host nothing";
    EXPECT_EQ(callI2(110, {merged.arg(), Variant::fromI2(1)}), 0);
    // With 1 as the second argument method 90 sends the track records without the file's own
    // record.
    EXPECT_EQ(callI2(90, {merged.arg(), Variant::fromI2(1)}), 0);
    // The tracks without elevations count as level: up, down and level add up to the length. Only
    // the timed track's distance goes with the moving time: the average speed and the pace are that
    // track's own, the average never above the fastest step.
    EXPECT_EQ(stream(), R"(updateScale(400, 430, 0)
updateLayer("<dir>/merged.gpx", 637.5272, 11, 255, "0:00:40", 2, 0, 27371.14, "", 1, 0, 0)
updateLayerP2(0, "0:00:40", "0:00:00", "0:00:00", "0:00:00", "0:00:40", "0:03:30", 27371.15, 0, 0, 637.5272, 0, 0, 0.06375272, 0.2616406)
returnTracks("three-unnamed-tracks.gpx-0", 111.1343, 2, 255, "", 0, 0, 27371.14, "", 0, 0, 0)
returnTracks("three-unnamed-tracks.gpx-1", 111.1345, 2, 255, "", 0, 0, 27371.14, "", 1, 0, 0)
returnTracks("three-unnamed-tracks.gpx-2", 111.1347, 2, 255, "", 0, 0, 27371.14, "", 2, 0, 0)
returnTracks("five-points-unnamed.gpx", 304.1238, 5, 255, "", 2, 0, 27371.14, "", 3, 0, 0)
)");
    EXPECT_TRUE(std::filesystem::exists(dir_.file("merged.gpx")));
    EXPECT_EQ(layerAt(three).mergeFlag, 1) << "the sources stay loaded and flagged";

    // Only one path is passed, yet the flags of all layers are cleared.
    EXPECT_EQ(callI2(110, {a.arg(), Variant::fromI2(-1)}), 0);
    for (const Layer& layer : layers)
        EXPECT_EQ(layer.mergeFlag, 0) << layer.path;
}

TEST_F(FileMethods, MergeIntoALoadedFilesPathIsRefused)
{
    const std::string three = opened("three-unnamed-tracks.gpx");
    Bstr a(three);
    EXPECT_EQ(callI2(110, {a.arg(), Variant::fromI2(0)}), 0);
    // The target is the source itself. The refusal shows only in what stays as it was, as the
    // answer is 0, the same as for a merge that was done.
    EXPECT_EQ(callI2(110, {a.arg(), Variant::fromI2(1)}), 0);
    EXPECT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].numTracks(), 3);
    EXPECT_EQ(stream(), "");
}

TEST_F(FileMethods, ConvertTrackPointToWaypointOpensTheDialog)
{
    const std::string a = opened("five-points-unnamed.gpx");
    Bstr file(a);
    com::ScopedVariant result;
    // Called directly and not through callI2, because this method's answer is read as 32 bits.
    ASSERT_EQ(host.call(55, {file.arg(), Variant::fromI4(0), Variant::fromI4(4)}, result.get()), com::S_OK);
    EXPECT_EQ(result->i4, 0);
    // Indices count from 0 but the text counts from 1: track 0, point 4 becomes "Track 1, Pt 5".
    EXPECT_EQ(stream(),
        R"(requestWPDialog(424278.8, 5205645, 404, 32, "", "From Track 1, Pt 5", "", "", "", "", "", "Sun Sep 12 05:43:50 2021", "<dir>/five-points-unnamed.gpx")
)");
    // The point's own time, 40 s after 05:43:10, is kept aside while the dialog is open. It is
    // global state, which the base TearDown sets back to -1.
    EXPECT_EQ(selection.pendingWaypointTime, 1631425430);

    struct Refused {
        const char* name;
        int32_t track, point;
    };
    // The file has one track of five points, so track 1 and point 5 are the first indices past the
    // end.
    for (const Refused& r : {Refused{"track past the end", 1, 0}, Refused{"negative track", -1, 0},
             Refused{"point past the end", 0, 5}, Refused{"negative point", 0, -1}}) {
        com::ScopedVariant refused;
        ASSERT_EQ(
            host.call(55, {file.arg(), Variant::fromI4(r.track), Variant::fromI4(r.point)}, refused.get()), com::S_OK);
        EXPECT_EQ(refused->i4, -1) << r.name;
    }
    // Read once after the loop, so it covers all four refusals: none of them opened a dialog.
    EXPECT_EQ(stream(), "");
}

TEST_F(FileMethods, GetLayerPropsOfAFileWithAnUnreadableTime)
{
    const std::string a = opened("metadata-time-unreadable.gpx");
    EXPECT_EQ(layerAt(a).time, -1) << "an unreadable time is no time, not 1970";
    Bstr file(a);
    EXPECT_EQ(callI2(90, {file.arg(), Variant::fromI2(0)}), 0);
    EXPECT_EQ(stream(),
        R"(returnLayerProp("Broken clock", "", "", "", "http://www.mapwright.example", "Mapwright Home Page", "", "")
)");
    Bstr none("");
    // Saves over the scratch copy, so the fixture in the source tree stays as it is.
    EXPECT_EQ(callI2(29, {file.arg(), none.arg()}), 0);
    EXPECT_EQ(shelltest::readFile(a).find("<time>"), std::string::npos) << "and is not written back";
}

TEST_F(FileMethods, RequestEditTrackSendsTheTrackProperties)
{
    const std::string a = opened("three-points-with-time.gpx");
    Bstr file(a);
    host.call(33, {file.arg(), Variant::fromI4(0)});
    // The file has a single track, so this asks for one past the end. Both calls are made before
    // the stream is read, and the one record in it shows that the second sent nothing.
    host.call(33, {file.arg(), Variant::fromI4(1)});
    EXPECT_EQ(stream(), R"(returnTrackProp("Loop", "", "", "", "", "", 3, 200, 0, 255)
)");
}

TEST_F(FileMethods, GetLayerPropsSendsTheFileThenItsPhotoFoldersThenItsTracks)
{
    const std::string a = opened("three-points-with-time.gpx");
    {
        // The photo folders and the time are set by hand, under the lock, which is released before
        // the method is called. A layer without photo folders sends no returnPicProps, as the test
        // with the unreadable time shows.
        EngineGuard lock(sceneLock);
        Layer& layer = layers[static_cast<size_t>(findLayerByPath(a.c_str()))];
        layer.time = 1631425390;
        layer.picDirectory = "/photos/loop";
        layer.picHTMLDirectory = "/web/loop";
        layer.picOffset = -3600;
    }
    Bstr file(a), missing("/data/none.gpx");
    EXPECT_EQ(callI2(90, {file.arg(), Variant::fromI2(0)}), 0);
    EXPECT_EQ(stream(),
        R"(returnLayerProp("", "", "", "", "http://www.mapwright.example", "Mapwright Home Page", "Sun Sep 12 05:43:10 2021", "")
returnPicProps("/photos/loop", "/web/loop", -3600)
returnTracks("Loop", 222.2686, 3, 255, "", 0, 0, 6668.057, "09-12-2021", 0, 0, 0)
)");
    // A file that is not loaded also answers 0; only the empty stream shows that nothing was
    // found.
    EXPECT_EQ(callI2(90, {missing.arg(), Variant::fromI2(0)}), 0);
    EXPECT_EQ(stream(), "");
}

} // namespace
