// Every receiver kind of the kinds' rows through the three windows that list them: chosen with the
// mouse in the Options dialog's list and kept, then the transfer window and the live tracking
// window opened from the GPS menu on it, each list giving every row's caption in the rows' order
// and each window asking of the kind what its row says (its own baud rate, USB for a port).
#include "platform/port/receiver_kinds.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/tab_click.h"
#include "tests/support/user_input.h"

#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/main/main_menus.h"
#include "app/options/frmOptions.h"
#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;

// The Options dialog's page of the receiver, counted from 0.
constexpr int kReceiverTab = 5;
// The baud rate the kinds that do not choose theirs talk at.
constexpr const char* kFixedBaud = "9600";

std::vector<std::string> entriesOf(forms::ComboBox& list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.ListCount(); ++i)
        entries.push_back(list.List(i));
    return entries;
}

template <typename Caption>
std::vector<std::string> rowCaptions(Caption caption)
{
    std::vector<std::string> captions;
    for (const port::ReceiverKindRow& row : port::kReceiverKindRows)
        captions.emplace_back(caption(row));
    return captions;
}

// The list dropped down with a click and the entry clicked in it.
void chooseWithTheMouse(forms::ComboBox& list, int entry)
{
    auto* box = static_cast<QComboBox*>(list.widget());
    testinput::click(box);
    ASSERT_TRUE(forms_test::pumpUntil([&] { return box->view()->isVisible(); })) << "the list dropped down";
    QAbstractItemView* rows = box->view();
    const QModelIndex at = rows->model()->index(entry, 0);
    rows->scrollTo(at);
    testinput::click(rows->viewport(), rows->visualRect(at).center());
    ASSERT_TRUE(forms_test::pumpUntil([&] { return !rows->isVisible(); })) << "the list closed";
}

class ReceiverKindsInTheWindows : public apptest::LoadedFiles {
protected:
    void chooseInTheGpsMenu(frmMainForm& form, MenuId entry)
    {
        auto* bar = form.window()->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        testinput::click(bar, bar->actionGeometry(form.menus()[MenuId::mnuGPS].action()).center());
        QMenu* menu = form.menus()[MenuId::mnuGPS].submenu();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return menu->isVisible(); })) << "the GPS menu opened";
        testinput::click(menu, menu->actionGeometry(form.menus()[entry].action()).center());
    }
};

TEST_F(ReceiverKindsInTheWindows, EachKindIsListedAndAskedOfAsItsRowSays)
{
    frmMainForm* form = start();
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    GPSPort = 3;
    for (const port::ReceiverKindRow& row : port::kReceiverKindRows) {
        SCOPED_TRACE(row.optionsCaption);
        GPSType = row.kind == port::kMagellan ? port::kGarminSerial : port::kMagellan;

        frmOptionsForm& options = *frmOptions;
        options.Show(forms::vbModeless);
        apptest::clickTab(options.tbsOptions, kReceiverTab);
        EXPECT_EQ(entriesOf(options.GPSCombo), rowCaptions([](const auto& r) { return r.optionsCaption; }));
        chooseWithTheMouse(options.GPSCombo, row.kind);
        EXPECT_EQ(options.GPSCombo.Text(), row.optionsCaption);
        EXPECT_EQ(options.BaudCombo.Enabled(), row.takesBaudRate);
        EXPECT_EQ(options.PortCombo.Text() == "USB", row.overUsb);
        testinput::click(options.cmdOK.widget());
        ASSERT_TRUE(forms_test::pumpUntil([] { return !forms::IsFormLoaded(frmOptions); })) << "OK closed it";
        EXPECT_EQ(GPSType, row.kind) << "the setting keeps the kind's number";

        chooseInTheGpsMenu(*form, MenuId::GPSxfer);
        ASSERT_TRUE(forms_test::pumpUntil([] { return GPSDialog->Visible(); })) << "the transfer window opened";
        EXPECT_EQ(entriesOf(GPSDialog->GPSCombo), rowCaptions([](const auto& r) { return r.transferCaption; }));
        EXPECT_EQ(GPSDialog->GPSCombo.ListIndex(), row.kind);
        EXPECT_EQ(GPSDialog->BaudCombo.Enabled(), row.takesBaudRate);
        if (!row.takesBaudRate) {
            EXPECT_EQ(GPSDialog->BaudCombo.Text(), kFixedBaud);
        }
        EXPECT_EQ(GPSDialog->PortCombo.Text() == "USB", row.overUsb);
        forms::Unload(*GPSDialog);

        chooseInTheGpsMenu(*form, MenuId::mnuTrack);
        ASSERT_TRUE(forms_test::pumpUntil([] { return frmLive->Visible(); })) << "the live window opened";
        std::vector<std::string> live = rowCaptions([](const auto& r) { return r.liveCaption; });
        const std::vector<std::string> listed = entriesOf(frmLive->GPSCombo);
        ASSERT_GT(listed.size(), live.size());
        EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + static_cast<long>(live.size())), live)
            << "the kinds first, in their order";
        const port::ReceiverKindRow& entry = port::kReceiverKindRows[static_cast<size_t>(row.liveWindowKind)];
        EXPECT_EQ(frmLive->GPSCombo.Text(), entry.liveCaption);
        EXPECT_EQ(frmLive->BaudCombo.Enabled(), entry.takesBaudRate);
        EXPECT_EQ(frmLive->GPSPort.Text() == "USB", entry.overUsb);
        forms::Unload(*frmLive);
    }
}

} // namespace
