// A track drawn on the real engine with the mouse: points clicked on the map, the drawing ended by
// the right click that brings the draw menu, its last segment removed from that menu and brought
// back by Undo; the drawing saved from the same menu holds the points the user clicked.
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/popup_menu.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/support/user_input.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"

namespace draw_track_engine_test {

using mapwright::MenuId;

// A scale at which the clicked points lie tens of metres apart, far from latitude and longitude 0.
constexpr int kMetresPerPixel = 20;
constexpr const char* kRemoveLastSegment = "R&emove Last Segment (E key)";
constexpr const char* kSaveAs = "Save as...";

struct Position {
    double lat = 0, lon = 0;
};

// The positions of the file's track points, in order.
std::vector<Position> savedTrackPoints(const std::string& path)
{
    std::vector<Position> points;
    QXmlStreamReader xml(QByteArray::fromStdString(testing_support::readFile(path)));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"trkpt")
            points.push_back({xml.attributes().value("lat").toDouble(), xml.attributes().value("lon").toDouble()});
    }
    return points;
}

bool samePlace(const Position& a, const Position& b)
{
    // Far less than a pixel's width at this scale.
    constexpr double kDegrees = 1e-6;
    return std::abs(a.lat - b.lat) < kDegrees && std::abs(a.lon - b.lon) < kDegrees;
}

class DrawTrackOnTheEngine : public apptest::WithScriptedDialogs<apptest::MainWindowTest> {
protected:
    void SetUp() override
    {
        WithScriptedDialogs::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path());
        // Offline (a request would go to a closed loopback port), in the Rockies.
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=0\r\nShowTiles=0\r\nUTM Position X=476900\r\nUTM Position Y=4429300\r\n"
            "Zone=13\r\nZoom=" +
                std::to_string(kMetresPerPixel) + "\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    }
    void TearDown() override
    {
        WithScriptedDialogs::TearDown();
        apptest::unregisterEngineControl();
    }

    // The main window on the engine with the draw tool picked; its map.
    QWidget* startDrawing()
    {
        form = forms::NewForm<mapwright::frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form->window()));
        form->menus()[MenuId::mnuDrawTrack].Click();
        return form->GPS.widget();
    }
    // Each point clicked after the pointer moved there, as a user draws.
    static void clickPoints(QWidget* map, const std::vector<QPoint>& points)
    {
        for (const QPoint& at : points) {
            testinput::pointerTo(map, at);
            testinput::click(map, at);
        }
    }

    // The draw menu the right click brings, with the entry picked.
    void pickFromDrawMenu(QWidget* map, const QPoint& at, const std::string& entry)
    {
        const std::vector<std::string> shown =
            apptest::menuShownFor([&] { testinput::click(map, at, Qt::RightButton); }, entry);
        EXPECT_NE(std::find(shown.begin(), shown.end(), entry), shown.end()) << "the draw menu offers " << entry;
    }

    mapwright::frmMainForm* form = nullptr;
};

// The right click that ends the drawing drops its rubber band: Remove Last Segment then takes the
// last clicked point, and Undo brings that point back, not a second copy of the one before it, and
// no line to latitude 0, longitude 0.
TEST_F(DrawTrackOnTheEngine, UndoAfterRemovingTheLastSegmentBringsBackTheRemovedPoint)
{
    QWidget* map = startDrawing();
    const QPoint middle(map->width() / 2, map->height() / 2);
    const std::vector<QPoint> clicked = {middle - QPoint(60, 40), middle, middle + QPoint(70, 30)};
    clickPoints(map, clicked);
    pickFromDrawMenu(map, clicked.back(), kRemoveLastSegment);
    form->menus()[MenuId::mnuUndo].Click();

    const std::string saved = dir.file("drawn.gpx");
    dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
    pickFromDrawMenu(map, clicked.back(), kSaveAs);
    ASSERT_TRUE(forms_test::pumpUntil([&] { return std::filesystem::exists(saved); }));
    const std::vector<Position> points = savedTrackPoints(saved);
    ASSERT_EQ(points.size(), clicked.size()) << "the points clicked, each once";
    for (const Position& point : points)
        EXPECT_GT(std::abs(point.lat), 1) << "no point at latitude 0, longitude 0";
    EXPECT_FALSE(samePlace(points[1], points[2])) << "the point before the removed one came back in its place";
    EXPECT_FALSE(samePlace(points[0], points[1]));
}

// A drawing saved from the draw menu where it cannot be written (its folder is a file) is not lost
// without a word: the user is told why, and the drawing stays listed as unsaved, for Exit to ask
// about.
TEST_F(DrawTrackOnTheEngine, ADrawingThatCannotBeSavedSaysWhyAndStaysUnsaved)
{
    QWidget* map = startDrawing();
    const QPoint middle(map->width() / 2, map->height() / 2);
    clickPoints(map, {middle, middle + QPoint(50, 20)});
    testing_support::writeFile(dir.file("notes.txt"), "not a folder");
    const std::string saved = dir.file("notes.txt") + "/drawn.gpx";
    dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
    pickFromDrawMenu(map, middle + QPoint(50, 20), kSaveAs);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error writing to \"" + saved + "\": Not a directory");
    const int index = mapwright::FindLayerIndex(saved);
    ASSERT_GE(index, 0) << "the drawing is kept in the list";
    EXPECT_TRUE(mapwright::Layers[static_cast<size_t>(index)].Modified);

    boxes->clear();
    boxes->answer(forms::vbCancel);
    form->menus()[MenuId::mnuExit].Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Save changes to " + saved + "?");
    EXPECT_TRUE(form->IsLoaded());
}

} // namespace draw_track_engine_test
