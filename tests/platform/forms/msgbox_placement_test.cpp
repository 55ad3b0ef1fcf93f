// The real message boxes open centred over the window the user works in: over the form, also when
// the box follows a dialog that has just closed (a file dialog's question about replacing a file,
// a refusal of the name chosen), when no window is active any more.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {
namespace {

// Qt places a box as if a window manager's frame (10 pixels a side, 40 above) were round it,
// also where there is none.
constexpr int kFrameAllowance = 60;

class PlacementForm : public forms::Form {
public:
    PlacementForm() : Form("frmPlacement") { }
};

inline forms::DefaultInstance<PlacementForm> frmPlacement;

// The box the call shows: its owner and where it opened, read while it is shown, then answered.
struct ShownBox {
    QWidget* owner = nullptr;
    QRect frame;
};

ShownBox boxShownBy(const std::function<void()>& call)
{
    ShownBox shown;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible())
                continue;
            shown.owner = box->parentWidget();
            shown.frame = box->frameGeometry();
            box->buttons().front()->click();
        }
    });
    poll.start();
    call();
    return shown;
}

class MessageBoxPlacement : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        // The real boxes.
        forms::SetMsgBoxService(nullptr);
    }
};

TEST_F(MessageBoxPlacement, ABoxOpensOverTheFormAlsoRightAfterADialogClosed)
{
    PlacementForm& form = *frmPlacement;
    // In the screen's corner, so that its middle is not the screen's.
    form.Move(0, 0, 6000, 4500);
    form.Show();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == form.window(); }));
    const QPoint formMiddle = form.window()->frameGeometry().center();
    const QPoint screenMiddle = form.window()->screen()->availableGeometry().center();
    ASSERT_GT((formMiddle - screenMiddle).manhattanLength(), 4 * kFrameAllowance);

    const struct {
        const char* what;
        std::function<void()> before;
    } cases[] = {
        {"the form active", [] {}},
        {"a dialog over the form just closed",
            [&] {
                QDialog dialog(form.window());
                QTimer::singleShot(0, &dialog, &QDialog::accept);
                dialog.exec();
            }},
    };
    for (const auto& c : cases) {
        c.before();
        const ShownBox box = boxShownBy([] { forms::MsgBox("b.gpx already exists.", forms::vbYesNo); });
        EXPECT_EQ(box.owner, form.window()) << c.what;
        EXPECT_LE((box.frame.center() - formMiddle).manhattanLength(), kFrameAllowance) << c.what;
    }
}

} // namespace
} // namespace forms_test
