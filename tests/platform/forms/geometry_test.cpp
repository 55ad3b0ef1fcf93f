// Twips: 15 a pixel at 96 dpi, the screen's own ratio at another DPI; outer geometry of forms,
// inner ScaleWidth/ScaleHeight, ScaleMode, and controls placed in their container's units.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

// Set in the child process that runs on a screen of another DPI.
const char* const kDpiChild = "MW_FORMS_TEST_DPI_CHILD";

class Geometry : public SampleFormTest {
protected:
    // Checks one form's geometry at the screen's current ratio.
    static void expectTwipsGeometry(SampleForm& form, double twipsPerPixel)
    {
        // Twips land on whole pixels: values come back within one pixel's twips.
        form.Move(1500, 750, 6000, 4500);
        EXPECT_NEAR(form.Left(), 1500, twipsPerPixel / 2);
        EXPECT_NEAR(form.Top(), 750, twipsPerPixel / 2);
        EXPECT_NEAR(form.Width(), 6000, twipsPerPixel / 2);
        EXPECT_NEAR(form.Height(), 4500, twipsPerPixel / 2);
        // A form not shown yet has no platform window, so no frame either.
        const QWindow* handle = form.window()->windowHandle();
        const QMargins m = handle ? handle->frameMargins() : QMargins();
        EXPECT_EQ(form.window()->width() + m.left() + m.right(), TwipsToPixels(6000, twipsPerPixel));
        // The inner area is the outer size less the border and the menu bar.
        float borderWidth = static_cast<float>((m.left() + m.right()) * twipsPerPixel);
        EXPECT_NEAR(form.ScaleWidth(), 6000 - borderWidth, twipsPerPixel);
        EXPECT_LT(form.ScaleHeight(), 4500 - (m.top() + m.bottom()) * twipsPerPixel);

        form.cmdOK.Move(150, 300, 1500, 375);
        QRect placed = form.cmdOK.widget()->geometry();
        EXPECT_EQ(placed,
            QRect(TwipsToPixels(150, twipsPerPixel), TwipsToPixels(300, twipsPerPixel),
                TwipsToPixels(1500, twipsPerPixel), TwipsToPixels(375, twipsPerPixel)));
        EXPECT_NEAR(form.cmdOK.Width(), 1500, twipsPerPixel);
    }
};

TEST_F(Geometry, FifteenTwipsAPixelAt96Dpi)
{
    EXPECT_EQ(Screen.TwipsPerPixelX(), 15.0);
    EXPECT_EQ(Screen.TwipsPerPixelY(), 15.0);
    expectTwipsGeometry(*frmSample, 15.0);
}

// Qt's offscreen screen takes its DPI from a configuration file when the application starts,
// so the test runs itself again in a child process on a 120-dpi screen.
TEST_F(Geometry, ScreenRatioAtAnotherDpi)
{
    if (qEnvironmentVariableIsSet(kDpiChild)) {
        EXPECT_EQ(Screen.TwipsPerPixelX(), 12.0);
        EXPECT_EQ(Screen.TwipsPerPixelY(), 12.0);
        EXPECT_EQ(Screen.Width(), 800 * 12);
        expectTwipsGeometry(*frmSample, 12.0);
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath("screen120.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"windowFrameMargins": true, "screens": [{"name": "s", "x": 0, "y": 0, "width": 800,
                 "height": 800, "logicalDpi": 120, "logicalBaseDpi": 120, "dpr": 1.0}]})");
    config.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    env.insert(kDpiChild, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Geometry.ScreenRatioAtAnotherDpi"});
    ASSERT_TRUE(child.waitForFinished(60000));
    QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(Geometry, TwipsHoldValuesBeyondSixteenBits)
{
    SampleForm& form = *frmSample;
    form.Move(0, 0, 40500, 36000); // wider than a 16-bit integer holds
    EXPECT_EQ(form.Width(), 40500);
    EXPECT_EQ(form.Height(), 36000);
}

TEST_F(Geometry, PixelScaleModeMeasuresInsideAndPlacesControlsInPixels)
{
    SampleForm& form = *frmSample;
    form.Move(0, 0, 6000, 4500);
    float twipsWide = form.ScaleWidth();
    form.ScaleMode(vbPixels);
    EXPECT_NEAR(form.ScaleWidth(), twipsWide / 15.0f, 0.01);
    form.txtName.Move(26, 244, 363, 44);
    EXPECT_EQ(form.txtName.widget()->geometry(), QRect(26, 244, 363, 44));
    EXPECT_EQ(form.txtName.Left(), 26);
    form.ScaleMode(vbTwips);
    EXPECT_EQ(form.txtName.Left(), 26 * 15);
}

TEST_F(Geometry, ControlsInsideAFrameMeasureFromItsCornerAndKnowTheirContainer)
{
    SampleForm& form = *frmSample;
    form.fraOptions.Move(600, 600, 3000, 2000);
    form.optA.Move(150, 300, 1200, 300);
    EXPECT_EQ(form.optA.widget()->parentWidget(), form.fraOptions.widget());
    EXPECT_EQ(form.optA.widget()->pos(), QPoint(10, 20));
    EXPECT_EQ(form.optA.Container(), &form.fraOptions);
    EXPECT_EQ(form.chkInner.Container(), &form.fraInner);
    EXPECT_EQ(form.fraInner.Container(), &form.fraOptions);
    EXPECT_EQ(form.txtName.Container(), nullptr);
}

TEST_F(Geometry, LineCoversItsEndPoints)
{
    SampleForm& form = *frmSample;
    form.linSep.Points(150, 1500, 3000, 1500);
    form.linSep.BorderWidth(2);
    QRect box = form.linSep.widget()->geometry();
    EXPECT_TRUE(box.contains(QPoint(10, 100)));
    EXPECT_TRUE(box.contains(QPoint(199, 100)));
    EXPECT_EQ(form.linSep.X2(), 3000);
}

} // namespace
} // namespace forms_test
