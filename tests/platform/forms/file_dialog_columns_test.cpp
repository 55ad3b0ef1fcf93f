// Qt's own file dialog, as the program asks with it, opened at its default size on a folder of
// files: every column of its detailed list (name, size, type, date) is wide enough for its header
// and for each of its cells, the date of modification included.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <fstream>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace forms_test {
namespace {

using namespace forms;

class FileDialogHostForm : public Form {
public:
    FileDialogHostForm() : Form("frmFileDialogHost") { }
    CommonDialog comDlg{this, "comDlg"};
};
inline DefaultInstance<FileDialogHostForm> frmFileDialogHost;

// A header's text stands this many pixels in from its column's edges, a cell's this many.
constexpr int kHeaderPadding = 12;
constexpr int kCellPadding = 6;

struct CutColumn {
    std::string header;
    std::string text;
};

// The texts of the detailed list wider than their column.
std::vector<CutColumn> cutColumnsOf(QTreeView* list)
{
    std::vector<CutColumn> cut;
    QAbstractItemModel* model = list->model();
    QHeaderView* header = list->header();
    const QModelIndex folder = list->rootIndex();
    for (int column = 0; column < model->columnCount(folder); ++column) {
        if (header->isSectionHidden(column))
            continue;
        // What of the column the list shows without scrolling sideways.
        const int left = header->sectionViewportPosition(column);
        const int room = std::min(header->sectionSize(column), list->viewport()->width() - left);
        const QString caption = model->headerData(column, Qt::Horizontal).toString();
        if (header->fontMetrics().horizontalAdvance(caption) + kHeaderPadding > room)
            cut.push_back({caption.toStdString(), caption.toStdString()});
        for (int row = 0; row < model->rowCount(folder); ++row) {
            const QString text = model->index(row, column, folder).data().toString();
            // The name column's cells carry an icon before the text.
            const int icon = column == 0 ? list->iconSize().width() + kCellPadding : 0;
            if (list->fontMetrics().horizontalAdvance(text) + kCellPadding + icon > room)
                cut.push_back({caption.toStdString(), text.toStdString()});
        }
    }
    return cut;
}

class FileDialogColumns : public FormsTest {
protected:
    // The dialog keeps its columns' widths in the user's settings and opens with them again: it
    // opens here as for a user who never opened it, and leaves the user's settings as they were.
    void SetUp() override
    {
        FormsTest::SetUp();
        SetDialogService(nullptr);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path()));
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        FormsTest::TearDown();
    }
    testing_support::TempDir folder, settings;
};

TEST_F(FileDialogColumns, EveryColumnOfTheDetailedListShowsItsTextsWhole)
{
    for (const char* name : {"ride.gpx", "walk.gpx", "a longer name of a morning run.gpx"})
        std::ofstream(folder.file(name)) << "<gpx/>\n";
    std::vector<CutColumn> cut;
    bool looked = false;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        QTreeView* list = nullptr;
        const bool filled = pumpUntil([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            list = dialog ? dialog->findChild<QTreeView*>("treeView") : nullptr;
            return list && list->isVisible() && list->model()->rowCount(list->rootIndex()) == 3;
        });
        if (filled) {
            pumpFor(50);
            cut = cutColumnsOf(list);
            looked = true;
            if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
                dialog->grab().save(QString(keep) + "/file-dialog-columns.png");
        }
        if (dialog)
            dialog->reject();
    });
    FileDialogHostForm& host = *frmFileDialogHost;
    host.comDlg.InitDir(folder.path());
    host.comDlg.Filter("GPS eXchange Format (*.gpx)|*.gpx");
    host.comDlg.ShowOpen();
    ASSERT_TRUE(looked) << "the dialog's detailed list never showed the folder's files";
    for (const CutColumn& c : cut)
        ADD_FAILURE() << "column \"" << c.header << "\" cuts \"" << c.text << "\"";
    Unload(host);
}

} // namespace
} // namespace forms_test
