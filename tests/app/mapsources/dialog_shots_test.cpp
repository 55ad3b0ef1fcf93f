// Each map-source window drawn as it opens: every one shows its controls (not a blank window).
// With MW_DIALOG_SHOTS naming a folder the pictures are also saved there to be looked at.
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

#include "app/mapsources/frmDownload.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/mapsources/frmImage.h"
#include "app/mapsources/frmLayer.h"
#include "app/mapsources/frmNudge.h"
#include "app/mapsources/frmSearch.h"
#include "app/mapsources/frmUserMaps.h"
#include "app/mapsources/frmWMS.h"

namespace dialog_shots_test {

// The test shows each map-source window in turn, lets it paint, takes its picture and counts the
// different colours in it. A bare background yields hardly any, so more than eight is taken as
// proof that controls were drawn. Sampling every second pixel both ways reads a quarter of the
// image, which is plenty for this count.
int distinctColours(const QImage& image)
{
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

class MapSourceShots : public apptest::MainWindowTest { };

TEST_F(MapSourceShots, EachWindowShowsItsControls)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    const std::vector<std::pair<std::string, forms::Form*>> windows = {{"download", &*mapwright::frmDownload},
        {"download_disabled", &*mapwright::frmDownloadDisabled}, {"wms", &*mapwright::frmWMS},
        {"user_maps", &*mapwright::frmUserMaps}, {"search", &*mapwright::frmSearch},
        {"map_offset", &*mapwright::frmNudge}, {"blending", &*mapwright::frmImage},
        {"gis_layers", &*mapwright::frmLayer}};
    // Null when the variable is not set; the pictures are then only checked, not saved.
    const char* folder = std::getenv("MW_DIALOG_SHOTS");
    for (const auto& [name, form] : windows) {
        form->Show(forms::vbModeless);
        // The window needs a moment of event handling to lay out and paint itself before it is
        // captured.
        forms_test::pumpFor(50);
        // grab() renders the widget itself and not the screen, so the windows opened earlier in
        // the loop cannot cover it.
        const QImage shot = form->window()->grab().toImage();
        EXPECT_GT(distinctColours(shot), 8) << name;
        if (folder)
            shot.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
}

} // namespace dialog_shots_test
