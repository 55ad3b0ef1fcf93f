// File > Print: the print dialog wrapper over the forms layer's printer, the command's calls to
// the control, and a printed view of the real engine as a one-page PDF read back with poppler.
#include "app/export/print_command.h"

#include <QAction>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/printer.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

#include "app/export/print_dialog.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"

namespace {

using apptest::calledMembers;
using apptest::recordedCalls;
using mapwright::cPrnDlg;
using mapwright::frmMainForm;

// Gives back what the tool wrote to its standard output, or an empty array when it cannot be
// started, runs past 60 seconds or ends with a status other than 0. Callers therefore need no
// status of their own: an empty text matches none of their patterns, so a missing tool fails the
// test.
QByteArray runPrintPopplerTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

// The printer goes back to the device and its defaults whatever a test left.
class PrinterDefaults {
public:
    // Runs when the fixture is destroyed, which is after TearDown and also after a test that
    // stopped at a failed ASSERT. The printer is shared by the whole process, so a landscape page
    // or three copies left here would reach the next test. An open document is dropped before the
    // output name and settings change.
    ~PrinterDefaults()
    {
        forms::Printer.KillDoc();
        forms::Printer.OutputFileName("");
        forms::Printer.Orientation(forms::vbPRORPortrait);
        forms::Printer.Copies(1);
    }
};

class PrintCommand : public apptest::WithScriptedDialogs<apptest::MainWindowTest> {
protected:
    // The printer is pointed at the test's own folder before a test can print, so pages end up in
    // a PDF there.
    void SetUp() override
    {
        WithScriptedDialogs::SetUp();
        forms::Printer.OutputFileName(pdf);
    }

    // Starts the main window and then drops the calls recorded so far, so that calledMembers()
    // lists just what the test itself causes. The load is checked with EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    frmMainForm* startRecorded()
    {
        frmMainForm* form = start();
        EXPECT_TRUE(form->IsLoaded());
        apptest::resetRecordingControl();
        return form;
    }

    PrinterDefaults printerDefaults;
    // Built from the temporary folder of the base fixture, which exists before this member is
    // initialised.
    std::string pdf = dir.file("page.pdf");
};

TEST_F(PrintCommand, TheWrapperSendsItsFieldsAndTakesTheChoiceBack)
{
    cPrnDlg dialog;
    EXPECT_EQ(dialog.MinPage(), 1);
    EXPECT_EQ(dialog.MaxPage(), 9999);
    dialog.PrintFlag(0, forms::cdlPDNoPageNums);
    // 0 and 20 are the first and last flag slots; 21 and -1 just outside them must throw, for
    // writing and for reading alike.
    dialog.PrintFlag(20, forms::cdlPDSelection);
    EXPECT_THROW(dialog.PrintFlag(21, 1), forms::RuntimeError);
    EXPECT_THROW((void)dialog.PrintFlag(-1), forms::RuntimeError);
    dialog.FromPage(2);
    dialog.ToPage(3);

    // Scripted answers are taken in the order they are queued, one for each dialog shown; an empty
    // optional stands for Cancel.
    dialogs->prints.push_back(std::nullopt);
    EXPECT_FALSE(dialog.ShowPrinterDialog()) << "cancelled";
    forms::PrintAnswer answer;
    answer.copies = 3;
    answer.fromPage = 1;
    answer.toPage = 1;
    dialogs->prints.push_back(answer);
    dialog.Style(1);
    ASSERT_TRUE(dialog.ShowPrinterDialog());

    // The cancelled dialog is recorded too, so request 0 holds the wrapper's fields as set above
    // and request 1 the second showing.
    ASSERT_EQ(dialogs->printRequests.size(), 2u);
    const forms::PrintRequest& asked = dialogs->printRequests[0];
    // The flag slots are joined with OR into the one value the dialog gets.
    EXPECT_EQ(asked.flags, forms::cdlPDNoPageNums | forms::cdlPDSelection);
    EXPECT_FALSE(asked.setupOnly);
    EXPECT_EQ(asked.fromPage, 2);
    EXPECT_EQ(asked.toPage, 3);
    EXPECT_EQ(asked.minPage, 1);
    EXPECT_EQ(asked.maxPage, 9999);
    EXPECT_TRUE(dialogs->printRequests[1].setupOnly) << "style 1 is the print-setup dialog";
    EXPECT_EQ(dialog.Copies(), 3);
    // The pages set before, 2 to 3, are replaced by the answer's 1 to 1.
    EXPECT_EQ(dialog.FromPage(), 1);
    EXPECT_EQ(dialog.ToPage(), 1);
    EXPECT_EQ(forms::Printer.Copies(), 3) << "the choice goes to the current printer";
}

TEST_F(PrintCommand, ACancelledDialogPrintsNothingAndCallsNothing)
{
    frmMainForm* form = startRecorded();
    dialogs->prints.push_back(std::nullopt);
    mapwright::mnuPrint_Click();
    EXPECT_TRUE(calledMembers().empty());
    // SetUp has already sent the printer's output to this path, so a document printed in spite of
    // the cancel would show up here.
    EXPECT_FALSE(std::filesystem::exists(pdf));
    ASSERT_EQ(dialogs->printRequests.size(), 1u);
    EXPECT_EQ(dialogs->printRequests[0].owner, form->window()) << "the main window owns the dialog";
}

TEST_F(PrintCommand, TheMenuEntryPrintsOnePageThroughTheControl)
{
    frmMainForm* form = startRecorded();
    EXPECT_EQ(form->menus()[mapwright::MenuId::mnuPrint].Caption(), "&Print");
    dialogs->prints.push_back(forms::PrintAnswer{});
    form->menus()[mapwright::MenuId::mnuPrint].action()->trigger();

    // The whole list is compared, so an additional call or another order fails as well.
    EXPECT_EQ(calledMembers(), (std::vector<std::string>{"startprint", "resetKeys"}));
    const std::string handle = recordedCalls()[0].args.at(0);
    EXPECT_NE(handle, "0") << "the page's handle";
    EXPECT_EQ(forms::Printer.Page(), 0) << "the document is ended";
    const QByteArray info = runPrintPopplerTool("pdfinfo", {QString::fromStdString(pdf)});
    // The pattern allows for the padding pdfinfo puts before the number, and the line end right
    // after the 1 keeps a count such as 12 from matching.
    EXPECT_TRUE(QRegularExpression("Pages: +1\\n").match(info).hasMatch()) << info.toStdString();
}

// The real engine in the main window: the printed page carries its map with a loaded track.
class EngineInTheMainWindow : public PrintCommand {
protected:
    void SetUp() override
    {
        PrintCommand::SetUp();
        // The engine has to be registered before start() loads the main window with its control.
        // The macro ends SetUp when the registration itself fails an ASSERT.
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: first the window fixture, then the registration.
        PrintCommand::TearDown();
        apptest::unregisterEngineControl();
    }
};

TEST_F(EngineInTheMainWindow, APrintedViewIsAOnePagePdfWithTheTrack)
{
    frmMainForm* form = start();
    // The text after << is evaluated only when the check fails; it then shows the first message
    // box of the start, if there was one.
    ASSERT_TRUE(form->IsLoaded()) << (boxes->asked().empty() ? std::string("no box") : boxes->asked()[0].prompt);
    form->Show();
    const std::string track = std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx";
    ASSERT_EQ(
        mapwright::CallControl("addTrack",
            {com::Variant::fromBstr(com::SysAllocString(track)), com::Variant::fromI2(-1), com::Variant::fromI2(0)}),
        0);
    forms::Printer.Orientation(forms::vbPRORLandscape);
    dialogs->prints.push_back(forms::PrintAnswer{});
    mapwright::mnuPrint_Click();
    EXPECT_TRUE(boxes->asked().empty());

    const QByteArray info = runPrintPopplerTool("pdfinfo", {QString::fromStdString(pdf)});
    ASSERT_FALSE(info.isEmpty()) << "no PDF";
    EXPECT_TRUE(QRegularExpression("Pages: +1\\n").match(info).hasMatch()) << info.toStdString();
    // With MW_SCREENSHOT_DIR set the rendered page is kept there; otherwise it goes away with the
    // test's folder.
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const QString prefix = QString::fromStdString((keep ? std::string(keep) : dir.path()) + "/printed_view");
    // One page at 40 dots per inch is enough for counting pixels: an 11 inch side gives 440. With
    // -singlefile the name gets no page number, so the picture is exactly the prefix plus ".png".
    runPrintPopplerTool("pdftoppm", {"-r", "40", "-png", "-singlefile", QString::fromStdString(pdf), prefix});
    QImage page(prefix + ".png");
    ASSERT_FALSE(page.isNull());
    // The picture spans the landscape page's width, centred between white bands; on it the map's
    // grey placeholders (no tile is stored) and the loaded track, drawn in colour.
    auto isWhite = [](const QColor& c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; };
    int coloured = 0, whiteTop = 0, whiteBottom = 0, inkedMiddle = 0;
    // Samples three rows across the full width: two pixels in from the top and bottom edges, and
    // the middle. Each comparison adds 0 or 1 to its count.
    for (int x = 0; x < page.width(); ++x) {
        whiteTop += isWhite(page.pixelColor(x, 2));
        whiteBottom += isWhite(page.pixelColor(x, page.height() - 3));
        inkedMiddle += !isWhite(page.pixelColor(x, page.height() / 2));
    }
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Counts pixels whose strongest and weakest channels lie more than 80 apart. A grey
            // has a spread of 0 and drops out, while a red of 200, 30, 30 has 170 and counts.
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80;
        }
    EXPECT_EQ(whiteTop, page.width());
    EXPECT_EQ(whiteBottom, page.width());
    EXPECT_GT(inkedMiddle, page.width() * 9 / 10);
    EXPECT_GT(coloured, 20) << "the track";
}

TEST_F(EngineInTheMainWindow, TheProfilePictureAloneIsTheClipboardsPicture)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded()) << (boxes->asked().empty() ? std::string("no box") : boxes->asked()[0].prompt);
    QImage chart(90, 30, QImage::Format_RGB32);
    chart.fill(QColor(20, 160, 40));
    forms::Clipboard.SetData(chart);
    const std::string path = dir.file("profile.png");
    auto text = [](const std::string& value) { return com::Variant::fromBstr(com::SysAllocString(value)); };
    const double result = mapwright::CallControl("exportView",
        {text(path), com::Variant::fromI4(0), com::Variant::fromI4(0), com::Variant::fromI4(0),
            com::Variant::fromI4(100), com::Variant::fromI2(1), com::Variant::fromI4(0), com::Variant::fromI4(0),
            com::Variant::fromI4(-1), com::Variant::fromI4(0)});
    // Emptied before the checks, because a failed ASSERT below leaves the test and would hand the
    // chart on to the next one.
    forms::Clipboard.Clear();
    EXPECT_EQ(result, 1);
    QImage saved(QString::fromStdString(path));
    ASSERT_FALSE(saved.isNull());
    // The file has the chart's 90 by 30 pixels, not the size of the map view. PNG keeps colours
    // exactly, so the pixel at the centre can be compared for equality.
    EXPECT_EQ(saved.size(), QSize(90, 30));
    EXPECT_EQ(saved.pixelColor(45, 15), QColor(20, 160, 40));
}

} // namespace
