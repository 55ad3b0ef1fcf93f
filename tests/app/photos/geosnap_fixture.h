#pragma once
// The main window's test with the Geosnap window and the ExifTool notice unloaded after each test,
// and no run left busy.
#include "tests/app/support/main_window_fixture.h"

#include "app/photos/frmExifTool.h"
#include "app/photos/frmGeosnap.h"
#include "app/shell/app_records.h"

namespace apptest {

class GeosnapWindowTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        if (forms::IsFormLoaded(mapwright::frmGeosnap))
            forms::Unload(*mapwright::frmGeosnap);
        if (forms::IsFormLoaded(mapwright::frmExifTool))
            forms::Unload(*mapwright::frmExifTool);
        mapwright::GeosnapBusy = false;
        mapwright::Layers.clear();
        MainWindowTest::TearDown();
    }
};

} // namespace apptest
