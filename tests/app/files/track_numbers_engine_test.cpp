// The numbers the pieces of a split track go by on the real engine: the labels the map draws for
// them, the title of the menu a right click on one of them brings, and the piece that menu's
// Delete Track removes, read back from the file saved afterwards.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/win/messages.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/support/temp_dir.h"

#include "app/shell/control_call.h"
#include "app/shell/status_line.h"
#include "app/trackwin/spline_dialog.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/screen_mapping.h"

namespace {

using namespace mapwright;

// Splits one track through the spline dialog and checks that its second piece goes by the same
// number in the engine's label, in the title of the right-click menu and in what Delete Track
// removes. Positions are read from the engine under its lock, then mouse messages go to the map
// window while a timer answers the menu. The piece that went is found by comparing first points,
// taken from the engine before the delete and from the saved XML after it.
constexpr int kLoopPoints = 120;
constexpr int kWaitForMenuMs = 20000;

struct Place {
    double lat = 0, lon = 0;
};

// The first point of each track of a GPX file, as an XML reader finds them.
std::vector<Place> firstPointsOfTracks(const std::string& path)
{
    std::vector<Place> firsts;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    QXmlStreamReader xml(&file);
    bool wanted = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A trk start sets the flag and the next trkpt clears it, so a track gives one place at
        // most, and a track without points gives none.
        if (xml.name() == u"trk") {
            wanted = true;
        } else if (wanted && xml.name() == u"trkpt") {
            firsts.push_back({xml.attributes().value("lat").toDouble(), xml.attributes().value("lon").toDouble()});
            wanted = false;
        }
    }
    // The loop also ends at a parse error, so without this check a broken file would look like one
    // with fewer tracks.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return firsts;
}

class TrackNumbers : public apptest::LoadedFiles {
protected:
    void SetUp() override
    {
        LoadedFiles::SetUp();
        // A fatal failure inside the helper returns only from the helper; the wrapper makes SetUp
        // stop too.
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
        // The test saves over its track, so it works on a copy and leaves the fixture file as it
        // was.
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", track);
    }
    void TearDown() override
    {
        // The base goes first, so the engine control is still registered while the base cleans up.
        LoadedFiles::TearDown();
        apptest::unregisterEngineControl();
    }

    // Right-clicks the window pixel and answers the entries of the menu that comes, picking the
    // one with caption pick.
    static std::vector<std::string> rightClickMenu(frmMainForm* form, int x, int y, const std::string& pick)
    {
        std::vector<std::string> shown;
        bool seen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup || seen)
                return;
            // Set before the action is triggered, so a timer tick that arrives while the action
            // runs does not answer the menu twice.
            seen = true;
            QAction* chosen = nullptr;
            for (QAction* action : popup->actions())
                if (action->isVisible() && !action->isSeparator()) {
                    shown.push_back(action->text().toStdString());
                    if (action->text().toStdString() == pick)
                        chosen = action;
                }
            if (chosen)
                chosen->trigger();
            // Closed even when no entry has the wanted caption, so the menu does not stay open.
            popup->close();
        });
        // Started before the clicks, because a menu may run its own event loop inside SendMessage,
        // and code after the call would then wait for it to close.
        poll.start();
        // The x goes in the low 16 bits and y above them: x 300, y 200 gives 200 * 65536 + 300 =
        // 13107500. The mask keeps a negative x from spilling into y.
        const win::LPARAM at = (static_cast<win::LPARAM>(y) << 16) | static_cast<win::LPARAM>(x & 0xFFFF);
        win::SendMessage(form->GPS.controlWindow(), win::WM_RBUTTONDOWN, 0, at);
        win::SendMessage(form->GPS.controlWindow(), win::WM_RBUTTONUP, 0, at);
        QElapsedTimer waited;
        waited.start();
        // Covers a menu that shows only after the messages have returned; the time limit keeps the
        // test from hanging if none comes.
        while (!seen && waited.elapsed() < kWaitForMenuMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(seen) << "no menu showed";
        QCoreApplication::processEvents();
        return shown;
    }

    std::string track = dir.file("hedwig.gpx");
};

TEST_F(TrackNumbers, LabelsMenusAndDeleteNameOnePieceByOneNumber)
{
    frmMainForm* form = forms::NewForm<frmMainForm>();
    ASSERT_TRUE(form->IsLoaded());
    form->TimerReDraw.Enabled(false);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    ASSERT_EQ(CallControl("addTrack", {TextArg(track), I2Arg(-1), I2Arg(0)}), 0);
    OpenSplineDialog(track, 0, kLoopPoints);
    frmSpline->optsplit.Value(true);
    frmSpline->splitbox.Text("30");
    frmSpline->cmdOK_Click();
    QCoreApplication::processEvents();

    std::vector<Place> pieces;
    int x = 0, y = 0;
    {
        // The inner block releases the lock before the click and the delete, which work on the
        // same layers; only copied positions and the pixel leave it.
        terrakit::EngineGuard lock(terrakit::sceneLock);
        ASSERT_EQ(terrakit::layers.size(), 1u);
        const terrakit::Layer& layer = terrakit::layers[0];
        ASSERT_EQ(layer.tracks.size(), 4u);
        for (size_t i = 0; i < layer.tracks.size(); ++i) {
            EXPECT_EQ(terrakit::trackNameText(layer, i), "Track #" + std::to_string(i + 1) + " - hedwig.gpx");
            const terrakit::TrackPoint& first = layer.tracks[i].list.points.front();
            pieces.push_back({first.lat, first.lon});
        }
        // The middle point of the piece labelled "Track #2".
        const auto& points = layer.tracks[1].list.points;
        // A middle point lies away from the ends of the piece, where a neighbouring piece could be
        // hit instead.
        terrakit::worldToScreen(x, y, points[points.size() / 2]);
    }

    const std::vector<std::string> menu = rightClickMenu(form, x, y, "Delete Track");
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0], "Track #2 from \"hedwig.gpx\"");

    ASSERT_EQ(SaveFileSaying(track, ""), 0);
    const std::vector<Place> saved = firstPointsOfTracks(track);
    ASSERT_EQ(saved.size(), 3u) << "one piece went";
    // Track #2 is index 1, so the saved tracks 0, 1 and 2 must be pieces 0, 2 and 3. Had piece 2
    // gone instead, saved track 1 would start where piece 1 does and the comparison would fail.
    const size_t kept[] = {0, 2, 3};
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE("saved track " + std::to_string(i));
        // The tolerance, about 0.1 m of latitude, allows for rounding when coordinates are written
        // as decimal text.
        EXPECT_NEAR(saved[i].lat, pieces[kept[i]].lat, 1e-6);
        EXPECT_NEAR(saved[i].lon, pieces[kept[i]].lon, 1e-6);
    }
}

} // namespace
