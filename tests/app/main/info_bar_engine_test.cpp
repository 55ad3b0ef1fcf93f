// The info bar at the window's default size on the real engine: the pointer over the Boulder loop
// puts the coordinate under it on the bar, in UTM (zone, easting, northing) or as latitude and
// longitude, and each text is read whole, clear of the one before it.
#include <QImage>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/main_window_on_engine.h"
#include "tests/support/user_input.h"

#include "app/main/frmMain.h"

namespace info_bar_engine_test {

using mapwright::frmMainForm;

// Darker than this grey is the bar's bold text; its separators are lighter.
constexpr int kDarkestBackground = 100;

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

} // namespace info_bar_engine_test
