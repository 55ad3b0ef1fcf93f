// The batch download window driving the real engine against a WMS server on 127.0.0.1: a box of
// tiles is fetched tile by tile to "Finished", then fetched again without a request.
#include <QListWidget>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "platform/com/activation.h"
#include "platform/com/registry.h"

#include "terrakit/tiles/batch_download.h"

#include "tests/app/support/caption_fit.h"
#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/support/engine_servers.h"
#include "tests/support/http_test_server.h"
#include "tests/support/tile_pictures.h"
#include "tests/support/track_points.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmDownload.h"
#include "app/shell/control_call.h"

namespace batch_download_engine_test {

using apptest::MainWindowTest;
using mapwright::frmDownload;

constexpr int16_t kLocalServer = 200;
constexpr double kLat = 35.2, kLon = -111.65;
constexpr int kPatienceMs = 120000;
// An elevation tile's samples: 300 x 300 of them.
constexpr size_t kElevationSamples = 300 * 300;

std::string servedTile() { return testing_support::plainPngTile(512, 0xFF3070B0u); }

class EngineBatchDownload : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        std::filesystem::create_directories(dir.file("data") + "/Mapwright");
        testing_support::writeFile(iniPath, "[Map State]\r\nDownloading=1\r\n");
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }

    // The local server as the last custom server, its finest step alone ticked for download.
    void addLocalServer()
    {
        mapwright::WmsServerRecord local;
        local.DispName = "Local";
        local.Server = "127.0.0.1:" + std::to_string(server.port());
        local.Request = "/wms?LAYERS=test";
        local.InternalNum = kLocalServer;
        local.Active = 1;
        local.Download = 1;
        const size_t at = static_cast<size_t>(mapwright::WmsServerCount);
        if (mapwright::WmsServers.size() <= at)
            mapwright::WmsServers.resize(at + 1);
        mapwright::WmsServers[at] = local;
        ++mapwright::WmsServerCount;
        mapwright::CallControl("setCustomWMS",
            {mapwright::I2Arg(local.InternalNum), mapwright::TextArg(local.DispName), mapwright::TextArg(local.Server),
                mapwright::TextArg(local.Request), mapwright::I2Arg(1), mapwright::I2Arg(1)});
    }
    // What the control does when the user drags a box with the tile-loading tool: about 2 x 2
    // tiles of the finest step.
    void drawBox()
    {
        const double tile = 1.0 / 256;
        const terrakit::TrackPoint centre = testing_support::wgs84Point(kLat, kLon);
        terrakit::setBatchBox(testing_support::wgs84Point(kLat + 1.5 * tile, kLon + 0.5 * tile),
            testing_support::wgs84Point(kLat + 0.5 * tile, kLon + 1.5 * tile), centre.zone);
        frmDownload->enableAreaButtons();
    }
    void tickOnlyTheLocalServer()
    {
        forms::ListView& list = frmDownload->tilesetLV;
        for (int row = 1; row <= list.ListItems.Count(); ++row)
            list.ListItems(row).Checked(list.ListItems(row).Text() == "Local 0.003");
    }

    terrakit::testing::HttpTestServer server{[](const terrakit::testing::Request& request) {
        if (request.target.rfind("/wms?LAYERS=test&", 0) != 0)
            return terrakit::testing::Reply::status(403, "Forbidden");
        return terrakit::testing::Reply::ok(servedTile(), "image/png");
    }};
    // The map under the box is drawn from servers that answer, as a user's are: the view's own
    // tiles never count as failures that would switch downloading off under the box download.
    terrakit::testing::HttpTestServer viewServer{[](const terrakit::testing::Request& request) {
        if (request.target.find("bil16") != std::string::npos)
            return terrakit::testing::Reply::ok(std::string(kElevationSamples * 2, '\0'), "application/bil16");
        return terrakit::testing::Reply::ok(servedTile(), "image/png");
    }};
    testing_support::EngineServersOnLoopback viewServers{static_cast<uint16_t>(viewServer.port())};
    mapwright::frmMainForm* main = nullptr;

    // The program started, the local server added, the batch window opened from its menu entry, a
    // box drawn and the job started on that server alone.
    void startABoxOnTheLocalServer()
    {
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        addLocalServer();
        main->menus()[mapwright::MenuId::mnuBatchDownload].action()->trigger();
        drawBox();
        tickOnlyTheLocalServer();
        frmDownload->OKButton_Click();
    }
};

TEST_F(EngineBatchDownload, EveryMissingTileIsFetchedOnceAndTheJobEndsFinished)
{
    ASSERT_NO_FATAL_FAILURE(startABoxOnTheLocalServer());
    ASSERT_TRUE(frmDownload->Timer1.Enabled());
    ASSERT_TRUE(forms_test::pumpUntil([] { return !frmDownload->Timer1.Enabled(); }, kPatienceMs));
    EXPECT_EQ(frmDownload->lblprogress.Caption(), "Finished");
    const size_t fetched = server.requestCount();
    EXPECT_GT(fetched, 0u);
    std::set<std::string> distinct;
    for (const auto& request : server.requests())
        distinct.insert(request.target);
    EXPECT_EQ(distinct.size(), fetched) << "no tile is fetched twice";

    // The same box again: every tile is in the store now.
    frmDownload->OKButton_Click();
    ASSERT_TRUE(forms_test::pumpUntil([] { return !frmDownload->Timer1.Enabled(); }, kPatienceMs));
    EXPECT_EQ(frmDownload->lblprogress.Caption(), "Finished");
    EXPECT_EQ(server.requestCount(), fetched);
    const std::string present = std::to_string(fetched) + " tiles already present, 0 downloaded";
    const bool allPresent = forms_test::pumpUntil(
        [&] {
            for (int i = 0; i < frmDownload->status.ListCount(); ++i)
                if (frmDownload->status.List(i).rfind(present, 0) == 0)
                    return true;
            return false;
        },
        kPatienceMs);
    std::string lines;
    for (int i = 0; i < frmDownload->status.ListCount(); ++i)
        lines += frmDownload->status.List(i) + "|";
    EXPECT_TRUE(allPresent) << lines << " fetched " << fetched;
}

// The status lines of a finished job, each scrolled to as a user scrolls the list: every line is
// read whole in the list's width, its last ("... not present on servers.") included.
TEST_F(EngineBatchDownload, EveryStatusLineOfAFinishedJobIsReadWhole)
{
    ASSERT_NO_FATAL_FAILURE(startABoxOnTheLocalServer());
    ASSERT_TRUE(forms_test::pumpUntil([] { return !frmDownload->Timer1.Enabled(); }, kPatienceMs));
    auto* list = qobject_cast<QListWidget*>(frmDownload->status.widget());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(forms_test::pumpUntil(
        [&] { return list->count() > 0 && list->item(list->count() - 1)->text().contains("not present"); },
        kPatienceMs));
    forms_test::pumpFor(10);
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* line = list->item(row);
        list->scrollToItem(line);
        const QRect place = list->visualItemRect(line);
        const QRect shown = place & list->viewport()->rect();
        const int room = shown.width() - apptest::caption_fit_detail::kCellPadding;
        const QRect needed = metrics.boundingRect(QRect(0, 0, room, INT_MAX), Qt::TextWordWrap, line->text());
        EXPECT_TRUE(shown == place && needed.width() <= room && needed.height() <= shown.height())
            << "line " << row + 1 << " \"" << line->text().toStdString() << "\" needs " << needed.width() << " x "
            << needed.height() << " px, shown in " << shown.width() << " x " << shown.height();
    }
    if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
        frmDownload->window()->grab().save(QString(keep) + "/batch-download-finished.png");
}

} // namespace batch_download_engine_test
