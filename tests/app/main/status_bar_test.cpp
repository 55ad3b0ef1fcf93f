// The main window's status line as the user sees it: after a file is loaded its "Loaded ..." line
// stands in a bar along the whole bottom edge of the window, tall enough for a line of text and
// drawn there, whether the lower pane is open or collapsed, and nothing of the pane covers it.
#include <QFontMetrics>
#include <QImage>
#include <QStatusBar>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

namespace status_bar_test {

// Pixels of a line's letters in the bar: far more than a frame line's few.
constexpr int kSomeLetterPixels = 40;

class MainStatusBar : public apptest::MainWindowTest {
protected:
    // Pixels of the window's picture inside the bar that differ from the bar's own background.
    static int textPixelsIn(const QImage& window, const QRect& bar)
    {
        const QRgb background = window.pixel(bar.right() - 2, bar.center().y());
        int pixels = 0;
        for (int y = bar.top(); y <= bar.bottom(); ++y)
            for (int x = bar.left(); x < bar.left() + bar.width() / 2; ++x)
                if (window.pixel(x, y) != background)
                    ++pixels;
        return pixels;
    }
};

TEST_F(MainStatusBar, TheLoadedLineIsDrawnAlongTheWholeBottomOfTheWindow)
{
    mapwright::frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Move(0, 0, 12000, 9000);
    form->Show();
    form->dropFiles({"/t/one.gpx"});
    ASSERT_EQ(form->StatusBar1.SimpleText(), "Loaded one.gpx");

    for (const bool collapsed : {false, true}) {
        SCOPED_TRACE(collapsed ? "lower pane collapsed" : "lower pane open");
        if (collapsed)
            form->cmdMinimize_Click();
        forms_test::pumpFor(20);
        QWidget* window = form->clientWidget();
        QWidget* bar = form->StatusBar1.widget();
        const QRect place(bar->mapTo(window, QPoint(0, 0)), bar->size());
        const QRect client = window->rect();
        const int lineHeight = QFontMetrics(bar->font()).height();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(place.left(), 0);
        EXPECT_EQ(place.width(), client.width()) << "over the full width";
        EXPECT_EQ(place.bottom(), client.bottom()) << "at the bottom";
        EXPECT_GE(place.height(), lineHeight) << "a whole line high";
        for (forms::Control* pane : {static_cast<forms::Control*>(&form->activeTracks),
                 static_cast<forms::Control*>(&form->fileView), static_cast<forms::Control*>(&form->Dir1)}) {
            QWidget* w = pane->widget();
            if (w->isVisible()) {
                EXPECT_FALSE(QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersects(place))
                    << pane->Name() << " covers the bar";
            }
        }

        const QImage picture = window->grab().toImage();
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
            picture.save(QString(keep) + (collapsed ? "/status-line-collapsed.png" : "/status-line.png"));
        EXPECT_GT(textPixelsIn(picture, place), kSomeLetterPixels) << "the line's letters are drawn";
    }
}

} // namespace status_bar_test
