// The blending and GIS layers windows at their own size: every caption, label and list entry
// shown whole in its control, and every control inside the window.
#include "tests/app/support/caption_fit.h"

#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

#include "app/mapsources/frmImage.h"
#include "app/mapsources/frmLayer.h"

namespace caption_fit_test {

class CaptionFit : public apptest::MainWindowTest { };

TEST_F(CaptionFit, EveryCaptionOfBothWindowsShowsWhole)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    const std::vector<std::pair<forms::Form*, int>> windows = {
        {&*mapwright::frmImage, 8}, {&*mapwright::frmLayer, 1 + 3 * mapwright::kGisLayerRows}};
    for (const auto& [form, captions] : windows) {
        form->Show(forms::vbModeless);
        forms_test::pumpFor(50);
        const apptest::CaptionFaults found = apptest::cutTexts(form->window());
        EXPECT_GE(found.looked, captions) << form->Caption();
        EXPECT_TRUE(found.faults.empty()) << form->Caption() << ":\n" << found.listed();
    }
}

} // namespace caption_fit_test
