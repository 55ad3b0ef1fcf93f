// The blending window driving the real engine: what the window sets is what the control draws the
// blended view with, and the map's blend key comes back to the window's slider.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/registry.h"

#include "terrakit/view/master.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmImage.h"

namespace blending_engine_test {

using mapwright::frmImage;

// These tests replace the recording control with the real one and read terrakit::paintInputs, the
// values it draws with. Changes made in the window are visible there at once, while a key pressed
// on the map travels the other way and reaches the slider only after events are pumped. The class
// must be registered and the ini file written before start(), since the main window creates its
// control and reads its settings then; downloading starts switched off. Tear-down runs in the
// reverse order, with the registration removed last.
class BlendingOnTheEngine : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        std::filesystem::create_directories(dir.file("data") + "/Mapwright");
        testing_support::writeFile(iniPath, "[Map State]\r\nDownloading=0\r\n");
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        main->menus()[mapwright::MenuId::mnuImageProps].action()->trigger();
        ASSERT_TRUE(frmImage.loaded());
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }
    mapwright::frmMainForm* main = nullptr;
};

TEST_F(BlendingOnTheEngine, ThePresetAndTheSliderAreWhatTheControlDrawsWith)
{
    frmImage->presetCombo.ListIndex(2);
    // A reference, not a copy: every later check through it reads the engine's current values.
    const terrakit::PaintInputs& drawn = terrakit::paintInputs;
    EXPECT_EQ(drawn.comboTileSet1, 2050);
    EXPECT_EQ(drawn.comboTileSet2, 2010);
    EXPECT_DOUBLE_EQ(drawn.alphaBlendValue, 0.58);
    EXPECT_DOUBLE_EQ(drawn.imageBrightness, 1.1);
    EXPECT_DOUBLE_EQ(drawn.imageContrast, 1.3);
    EXPECT_DOUBLE_EQ(drawn.imageSharpness, 1.0);

    frmImage->comboSlider.Value(0);
    EXPECT_DOUBLE_EQ(drawn.alphaBlendValue, 0.0) << "only the second set shows";
    frmImage->comboSlider.Value(100);
    EXPECT_DOUBLE_EQ(drawn.alphaBlendValue, 1.0) << "only the first set shows";
    // Brightness is 0.5 plus the position over 100, so the left end gives 0.5, and the preset's
    // 1.1 sits at position 60.
    frmImage->brightSlider.Value(0);
    EXPECT_DOUBLE_EQ(drawn.imageBrightness, 0.5);
    frmImage->contrastcheck.Value(forms::vbUnchecked);
    EXPECT_DOUBLE_EQ(drawn.imageContrast, 1.0);
}

TEST_F(BlendingOnTheEngine, TheMapsBlendKeyMovesTheSlider)
{
    frmImage->comboSlider.Value(40);
    ASSERT_DOUBLE_EQ(terrakit::paintInputs.alphaBlendValue, 0.4);
    QWidget* map = main->GPS.widget();
    ASSERT_NE(map, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier, "]");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_BracketRight, Qt::NoModifier, "]");
    // sendEvent returns after the map has handled the key, so the engine's new value can be read
    // straight away, before the window has heard of it.
    QCoreApplication::sendEvent(map, &press);
    QCoreApplication::sendEvent(map, &release);
    const double stepped = terrakit::paintInputs.alphaBlendValue;
    EXPECT_GT(stepped, 0.4);
    ASSERT_TRUE(forms_test::pumpUntil([] { return frmImage->comboSlider.Value() != 40; }));
    EXPECT_DOUBLE_EQ(mapwright::AlphaBlendValue, frmImage->comboSlider.Value() / 100.0);
    // The slider holds whole percents, so the engine's value is rounded to the nearest one, and
    // the setting then equals the slider's value over 100.
    EXPECT_EQ(frmImage->comboSlider.Value(), static_cast<int>(std::nearbyint(stepped * 100)));
}

} // namespace blending_engine_test
