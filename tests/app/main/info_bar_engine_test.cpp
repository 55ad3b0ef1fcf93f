// The info bar at the window's default size on the real engine: the pointer over the Boulder loop
// puts the coordinate under it on the bar, in UTM (zone, easting, northing) or as latitude and
// longitude, and each text is read whole, clear of the one before it, of the scale and of the
// toolbar beside the bar, however often the window is laid out again.
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/main_window_on_engine.h"
#include "tests/support/user_input.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"

namespace info_bar_engine_test {

using mapwright::frmMainForm;

// Darker than this grey is the bar's bold text; its separators are lighter.
constexpr int kDarkestBackground = 100;
// Notches of the wheel that take the map from any scale to any other.
constexpr int kMostNotches = 30;

class InfoBarTexts : public apptest::MainWindowOnEngine {
protected:
    // The bar's columns that hold text.
    static std::vector<bool> inkedColumns(const QImage& bar)
    {
        std::vector<bool> inked(static_cast<size_t>(bar.width()), false);
        for (int x = 0; x < bar.width(); ++x)
            for (int y = 0; y < bar.height(); ++y)
                if (qGray(bar.pixel(x, y)) < kDarkestBackground)
                    inked[static_cast<size_t>(x)] = true;
        return inked;
    }
};

TEST_F(InfoBarTexts, EachCoordinateTextIsClearOfTheOneBeforeItAtTheDefaultSize)
{
    struct Row {
        const char* what;
        const char* coordinateType;
    };
    for (const Row& row : {Row{"UTM", "0"}, Row{"latitude and longitude", "1"}}) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
        testing_support::writeFile(iniPath,
            testing_support::readFile(iniPath) + "[Settings]\r\nCoordinateType=" + row.coordinateType + "\r\n");
        frmMainForm* form = start();
        ASSERT_TRUE(form->IsLoaded());
        apptest::showWithBoulderLoop(form);
        forms_test::pumpFor(20);
        QWidget* map = form->GPS.widget();
        // Two places: a pointer already resting where it is sent moves no more.
        testinput::pointerTo(map, {map->width() / 3, map->height() / 3});
        testinput::pointerTo(map, {map->width() / 2, map->height() / 2});
        ASSERT_TRUE(forms_test::pumpUntil([&] { return !form->infoCoordText2.empty(); }));

        std::vector<std::string> texts;
        if (std::string(row.coordinateType) == "0")
            texts.push_back(form->infoZoneText);
        texts.push_back(form->infoCoordText1);
        texts.push_back(form->infoCoordText2);
        const std::vector<bool> inked = inkedColumns(form->picInfo.widget()->grab().toImage());
        // Each text's ink starts at the first inked column past the text before it and ends
        // within its width; the column after that width is clear.
        size_t x = 0;
        for (const std::string& text : texts) {
            while (x < inked.size() && !inked[x])
                ++x;
            ASSERT_LT(x, inked.size()) << text << " is not drawn";
            const size_t after = x + static_cast<size_t>(form->picInfo.TextWidth(text));
            ASSERT_LT(after, inked.size()) << text << " runs past the bar";
            EXPECT_FALSE(inked[after]) << text << " runs into the text after it";
            x = after;
        }
        forms::Unload(*form);
    }
}

// Each text of `texts` in turn on the bar's picture: its ink starts past the text before it and
// ends within its width. Answers what is wrong, empty when all is well.
std::string textsReadWhole(const std::vector<bool>& inked, const std::vector<std::string>& texts,
    const std::function<float(const std::string&)>& widthOf)
{
    size_t x = 0;
    for (const std::string& text : texts) {
        while (x < inked.size() && !inked[x])
            ++x;
        if (x >= inked.size())
            return text + " is not drawn";
        const size_t after = x + static_cast<size_t>(widthOf(text));
        if (after >= inked.size())
            return text + " runs past the bar";
        if (inked[after])
            return text + " runs into what follows it";
        x = after;
    }
    return {};
}

// At the first start's size, after layouts the user brings (the lower pane collapsed and opened
// again with Space, the bar above it dropped elsewhere), in each coordinate form: the bar stays
// clear of the view toggles, and each text of the bar, the scale with its decimals included,
// shows whole and apart from the next, as the window shows it.
TEST_F(InfoBarTexts, EveryTextIsWholeAndClearOfTheToolbarAfterEveryLayout)
{
    struct Row {
        const char* what;
        int coordinateType;
    };
    for (const Row& row : {Row{"UTM", 0}, Row{"degrees", 1}, Row{"degrees, minutes and seconds", 3}}) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
        testing_support::writeFile(iniPath,
            testing_support::readFile(iniPath) + "[Settings]\r\nCoordinateType=" + std::to_string(row.coordinateType) +
                "\r\n");
        frmMainForm* form = start();
        ASSERT_TRUE(form->IsLoaded());
        apptest::showWithBoulderLoop(form);
        forms_test::pumpFor(20);
        QWidget* map = form->GPS.widget();
        QWidget* client = form->clientWidget();
        // The widest scale text, three figures and two decimals ("1:296.15"): the wheel turned
        // in or out until the scale shows one.
        auto widest = [&] {
            const std::string& scale = form->infoScaleText;
            return scale.size() == std::string("1:999.99").size() && scale.find('.') != std::string::npos;
        };
        for (int notch = 0; notch < kMostNotches && !widest(); ++notch) {
            const bool tooLarge = form->infoScaleText.find('.') == std::string::npos;
            testinput::wheel(map, tooLarge ? 1 : -1, testinput::centreOf(map));
            forms_test::pumpFor(5);
        }
        ASSERT_TRUE(widest()) << form->infoScaleText;

        const std::vector<std::pair<const char*, std::function<void()>>> layouts = {
            {"as started", [] {}},
            {"Space: the lower pane collapsed", [&] { QTest::keyClick(map, Qt::Key_Space); }},
            {"Space again: the pane back", [&] { QTest::keyClick(map, Qt::Key_Space); }},
            {"the bar above the pane dropped higher",
                [&] {
                    const QWidget* bar = form->hsplitter.widget();
                    testinput::dragBy(form->hsplitter, {bar->width() / 8, 1}, {0, -60});
                }},
            {"and lower again",
                [&] {
                    const QWidget* bar = form->hsplitter.widget();
                    testinput::dragBy(form->hsplitter, {bar->width() / 8, 1}, {0, 60});
                }},
        };
        int pointer = 0;
        for (const auto& [layout, bring] : layouts) {
            SCOPED_TRACE(layout);
            bring();
            forms_test::pumpFor(5);
            // The pointer rests on the map somewhere else each time.
            ++pointer;
            testinput::pointerTo(map, {map->width() / 2 + 7 * pointer, map->height() / 3 + 5 * pointer});
            ASSERT_TRUE(forms_test::pumpUntil([&] { return !form->infoCoordText2.empty(); }));
            forms_test::pumpFor(5);

            QWidget* barWidget = form->picInfo.widget();
            const QRect bar(barWidget->mapTo(client, QPoint(0, 0)), barWidget->size());
            const QWidget* toggles = form->menus().ToolbarSelectShow.widget();
            const QRect toolbar(toggles->mapTo(client, QPoint(0, 0)), toggles->size());
            EXPECT_FALSE(bar.intersects(toolbar)) << "the bar lies under the view toggles";
            EXPECT_TRUE(client->rect().contains(bar)) << "the bar lies on the window";
            const QWidget* tileSets = form->cmbTileSet.widget();
            EXPECT_TRUE(client->rect().contains(QRect(tileSets->mapTo(client, QPoint(0, 0)), tileSets->size())))
                << "the tile-set box beside the bar lies on the window";
            // What the window shows where the bar is: the bar itself, nothing over it.
            const QImage shown = client->grab(bar).toImage();
            EXPECT_TRUE(shown == barWidget->grab().toImage()) << "something covers the bar";

            std::vector<std::string> texts;
            if (row.coordinateType == 0)
                texts.push_back(form->infoZoneText);
            texts.push_back(form->infoCoordText1);
            texts.push_back(form->infoCoordText2);
            texts.push_back(form->infoScaleText);
            const std::string wrong = textsReadWhole(
                inkedColumns(shown), texts, [&](const std::string& text) { return form->picInfo.TextWidth(text); });
            EXPECT_EQ(wrong, "") << form->infoCoordText1 << " | " << form->infoCoordText2 << " | "
                                 << form->infoScaleText;
            if (const char* folder = std::getenv("MW_SCREENSHOT_DIR"))
                shown.save(QString::fromStdString(std::string(folder) + "/info_bar_" +
                    std::to_string(row.coordinateType) + "_" + std::to_string(pointer) + ".png"));
        }
        forms::Unload(*form);
    }
}

} // namespace info_bar_engine_test
