#pragma once
// A form holding the common controls the windows use, for the tests that drive them.
#include <QAbstractItemView>
#include <QStyle>
#include <QTableView>
#include <string>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {

class CommonControlsForm : public forms::Form {
public:
    CommonControlsForm() : Form("frmCommon")
    {
        Move(0, 0, 9000, 7000);
        lvwTracks.Move(0, 0, 6000, 3000);
        lvwOther.Move(0, 3000, 6000, 1500);
        tbrMain.Move(6000, 0, 3000, 600);
        sldZoom.Move(6000, 1000, 3000, 450);
        tabPages.Move(6000, 2000, 3000, 450);
    }
    forms::ListView lvwTracks{this, "lvwTracks"};
    forms::ListView lvwOther{this, "lvwOther"};
    forms::Toolbar tbrMain{this, "tbrMain"};
    forms::Slider sldZoom{this, "sldZoom"};
    forms::TabStrip tabPages{this, "tabPages"};
    forms::StatusBar sbStatus{this, "sbStatus"};
    forms::ProgressBar prgLoad{this, "prgLoad"};
};

inline forms::DefaultInstance<CommonControlsForm> frmCommon;

// The centre of a row's cell in the list's own pixels.
inline QPoint listCellCentre(forms::ListView& list, int row, int column = 0)
{
    QTableView* view = list.view();
    QRect cell = view->visualRect(view->model()->index(row, column));
    return cell.center();
}

// Where the check box of a row sits (in the viewport's pixels): at the start of its first cell.
inline QPoint listCheckBoxPoint(forms::ListView& list, int row)
{
    QTableView* view = list.view();
    QRect cell = view->visualRect(view->model()->index(row, 0));
    int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int indicator = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
    return {cell.left() + margin + indicator / 2, cell.center().y()};
}

} // namespace forms_test
