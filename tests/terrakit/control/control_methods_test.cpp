// The member bodies wired to the layer store, called through the dispatch interface as the host
// calls them.
#include <gtest/gtest.h>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/control_host.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// Each test starts with one layer holding one track in the global store, put there directly
// without reading a file. The control finds it by path, so the tests check both the stored layer
// and the events the host receives.
class ControlMethods : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineGuard lock(sceneLock);
        Layer layer;
        initLayer(layer);
        layer.path = "/data/a.gpx";
        layer.name = "Ride";
        layer.tracks.emplace_back();
        initTrack(layer.tracks.back());
        layers.push_back(std::move(layer));
    }
    // The store outlives the fixture, so a layer left here would become the front one in the next
    // test.
    void TearDown() override
    {
        freeAllLayers();
        layers.clear();
        gisLayers.clear();
    }
    // Valid only while the store holds a layer, so it must not be used after a test has unloaded
    // the file.
    Layer& layer() { return layers.front(); }

    shelltest::ControlHost host;
    // Must equal the path given to the layer in SetUp, as the members look the file up by it.
    Bstr path{"/data/a.gpx"};
};

// Takes pointers because an initializer_list of Bstr would copy each string. The arguments keep
// the order of the list, and callers hold the strings as locals until the call is over.
std::vector<Variant> args(std::initializer_list<const Bstr*> texts)
{
    std::vector<Variant> out;
    for (const Bstr* t : texts)
        out.push_back(t->arg());
    return out;
}

TEST_F(ControlMethods, LayerPropertiesEqualToTheCurrentOnesChangeNothing)
{
    const Layer& l = layer();
    // All texts but the time come from the layer itself. The time is one the fixture never set, so
    // a different time alone does not count as a change.
    Bstr name(l.name), desc(l.desc), author(l.author), email(l.email), link(l.url), linkText(l.urlname),
        keywords(l.keywords), time("2024-05-01");
    ASSERT_EQ(
        host.call(36, args({&name, &desc, &author, &email, &link, &linkText, &time, &keywords, &path})), com::S_OK);
    EXPECT_EQ(layer().modified, 0);
    EXPECT_TRUE(host.sink.takeWithoutScale().empty());

    // Only the name differs now, which is enough to mark the layer as modified.
    Bstr renamed("Evening ride");
    ASSERT_EQ(
        host.call(36, args({&renamed, &desc, &author, &email, &link, &linkText, &time, &keywords, &path})), com::S_OK);
    EXPECT_EQ(layer().name, "Evening ride");
    EXPECT_EQ(layer().modified, 1);
    EXPECT_EQ(host.sink.takeWithoutScale().size(), 2u); // updateLayer, updateLayerP2
}

TEST_F(ControlMethods, TrackPropertiesAreStoredForATrackInRangeOnly)
{
    Bstr t1("Climb"), t2("c"), t3("d"), t4("s"), t5("https://example.org"), t6("site");
    auto call = [&](int32_t track) {
        auto a = args({&t1, &t2, &t3, &t4, &t5, &t6, &path});
        a.push_back(Variant::fromI4(track));
        a.push_back(Variant::fromR4(4.7f));
        a.push_back(Variant::fromI2(128));
        a.push_back(Variant::fromI2(3));
        a.push_back(Variant::fromI4(0x00FF00));
        return host.call(34, a);
    };
    // The layer has one track, so 1 is just past the end and -1 just below the start. Both calls
    // return S_OK, and only the unchanged modified flag shows that they were ignored.
    ASSERT_EQ(call(1), com::S_OK);
    ASSERT_EQ(call(-1), com::S_OK);
    EXPECT_EQ(layer().modified, 0);
    ASSERT_EQ(call(0), com::S_OK);
    const Track& track = layer().tracks[0];
    EXPECT_EQ(track.name, "Climb");
    EXPECT_EQ(track.urlname, "site");
    // The width arrives as 4.7 and is cut to 4, not rounded to 5.
    EXPECT_EQ(track.list.width, 4);
    EXPECT_EQ(track.list.alpha, 128);
    EXPECT_EQ(track.list.pattern, 3);
    EXPECT_EQ(track.list.color, 0x00FF00);
    EXPECT_EQ(layer().modified, 1);
}

TEST_F(ControlMethods, PicturePropertiesAreSentOnlyForAFileWithAPictureFolder)
{
    com::ScopedVariant result;
    // Without picture folders the answer is still 0, so the missing event is what tells the host
    // there is nothing to show.
    ASSERT_EQ(host.call(105, {path.arg()}, result.get()), com::S_OK);
    EXPECT_EQ(result->i2, 0);
    EXPECT_TRUE(host.sink.take().empty());
    layer().picDirectory = "/photos";
    layer().picHTMLDirectory = "/web";
    // A negative offset checks that the sign survives on the way to the event.
    layer().picOffset = -3600;
    ASSERT_EQ(host.call(105, {path.arg()}), com::S_OK);
    auto fired = host.sink.take();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, static_cast<int>(EventId::returnPicProps));
    EXPECT_EQ(std::get<int32_t>(fired[0].args[2]), -3600);
}

TEST_F(ControlMethods, ToggleShowsAndHidesAndRefusesAnUnknownFile)
{
    com::ScopedVariant result;
    ASSERT_EQ(host.call(13, {path.arg()}, result.get()), com::S_OK);
    EXPECT_EQ(layer().enabled, 0);
    ASSERT_EQ(host.call(13, {path.arg()}, result.get()), com::S_OK);
    EXPECT_EQ(layer().enabled, 1);
    Bstr unknown("/data/none.gpx");
    // A fresh variant, so the -1 cannot be left over from an earlier answer. The refusal is in the
    // answer, while the call itself returns S_OK.
    com::ScopedVariant refused;
    ASSERT_EQ(host.call(13, {unknown.arg()}, refused.get()), com::S_OK);
    EXPECT_EQ(refused->i2, -1);
}

TEST_F(ControlMethods, SetColorColoursTheFileAndItsTracks)
{
    com::ScopedVariant result;
    // One call recolours the layer and the track inside it, so both are checked.
    ASSERT_EQ(host.call(16, {path.arg(), Variant::fromI4(0x00FF80)}, result.get()), com::S_OK);
    EXPECT_EQ(result->i2, 0);
    EXPECT_EQ(layer().color, 0x00FF80);
    EXPECT_EQ(layer().tracks[0].list.color, 0x00FF80);
    EXPECT_EQ(layer().modified, 1);
}

TEST_F(ControlMethods, RemoveTrackUnloadsTheFile)
{
    ASSERT_EQ(host.call(8, {path.arg()}), com::S_OK);
    // The whole layer leaves the store, not just its track.
    EXPECT_TRUE(layers.empty());
}

TEST_F(ControlMethods, AddTrackShowsTheWaitCursorAndAnswersTheStoresResult)
{
    Bstr unreadable("/nowhere/file.xyz");
    com::ScopedVariant result;
    ASSERT_EQ(host.call(87, {unreadable.arg(), Variant::fromI2(1), Variant::fromI2(0)}, result.get()), com::S_OK);
    EXPECT_EQ(result->i2, -1);
    // Checked before the second call so that the list holds only what the first one asked for,
    // even though that load failed.
    EXPECT_EQ(host.site.cursors, std::vector<int>{11});
    // The fixture's layer already has this path, so the answer is kAlreadyLoaded.
    ASSERT_EQ(host.call(87, {path.arg(), Variant::fromI2(0), Variant::fromI2(0)}, result.get()), com::S_OK);
    EXPECT_EQ(result->i2, kAlreadyLoaded);
}

} // namespace
