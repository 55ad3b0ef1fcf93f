// Printing to a PDF file read back with poppler's tools, the printer's settings and the print
// dialog's choice, and the clipboard's text and picture, the picture also as the engine takes it.
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace forms_test {
namespace {

using namespace forms;
using Printing = FormsTest;

// Output of a poppler tool (pdfinfo, pdftoppm) run with an argument vector.
QByteArray runPopplerTool(const QString& program, const QStringList& arguments)
{
    // The program is started directly with its arguments as a list, so a temporary path with
    // blanks or quotes needs no escaping.
    QProcess tool;
    tool.start(program, arguments);
    // A tool that cannot start, runs past 30 seconds or exits with an error gives an empty array,
    // the value callers test for.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

// Printer is one object shared by the tests, so whatever a test sets would carry over to the next.
// Doing this in a destructor covers the early return of a failed ASSERT as well.
class PrinterReset {
public:
    ~PrinterReset()
    {
        // An unfinished document is dropped before the settings go back.
        Printer.KillDoc();
        Printer.OutputFileName("");
        Printer.Orientation(vbPRORPortrait);
        Printer.Copies(1);
    }
};

TEST_F(Printing, APrintedPageIsAOnePagePdfWithThePicture)
{
    PrinterReset reset;
    testing_support::TempDir folder;
    const std::string pdf = folder.file("page.pdf");
    Printer.OutputFileName(pdf);
    Printer.PaperSize(vbPRPSA4);
    Printer.Orientation(vbPRORLandscape);
    EXPECT_EQ(Printer.Orientation(), vbPRORLandscape);
    EXPECT_EQ(Printer.PaperSize(), vbPRPSA4);

    // The engine's view, as it hands it over for the page handle: red with a blue left half.
    const int w = 80, h = 40;
    // Pixels are 0xAARRGGBB, so 0xFFFF0000 is opaque red and 0xFF0000FF opaque blue. Rows follow
    // each other without padding, which is why PrintPixels gets w * 4 = 320 bytes as the row
    // length.
    std::vector<uint32_t> frame(static_cast<size_t>(w * h), 0xFFFF0000u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            frame[static_cast<size_t>(y * w + x)] = 0xFF0000FFu;
    // Asking for the handle is what opens the page here: Page() is 1 after it and back to 0 after
    // EndDoc().
    intptr_t hdc = Printer.hDC();
    ASSERT_NE(hdc, 0);
    EXPECT_EQ(Printer.Page(), 1);
    EXPECT_FALSE(Printer.PrintPixels(hdc + 1, frame.data(), w, h, w * 4)) << "an unknown handle draws nothing";
    ASSERT_TRUE(Printer.PrintPixels(hdc, frame.data(), w, h, w * 4));
    ASSERT_TRUE(Printer.EndDoc());
    EXPECT_EQ(Printer.Page(), 0);

    QByteArray info = runPopplerTool("pdfinfo", {QString::fromStdString(pdf)});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo could not read the file";
    // The newline in the pattern keeps a count such as 10 from matching as 1; the blanks before
    // the number vary, hence " +".
    EXPECT_TRUE(QRegularExpression("Pages: +1\\n").match(info).hasMatch()) << info.toStdString();
    // A4 landscape: 842 x 595 points.
    EXPECT_TRUE(QRegularExpression("Page size: +84[12](\\.\\d+)? x 595").match(info).hasMatch()) << info.toStdString();

    const QString prefix = QString::fromStdString(folder.file("page"));
    // With -singlefile the tool writes exactly prefix.png, without a page number. Its output goes
    // to that file, so the returned bytes are not looked at; a failed run shows up as a null image
    // below.
    runPopplerTool("pdftoppm", {"-r", "20", "-png", "-singlefile", QString::fromStdString(pdf), prefix});
    QImage page(prefix + ".png");
    ASSERT_FALSE(page.isNull());
    // The picture fills the page's width from its top-left corner (20 dpi: about 234 pixels).
    QColor left = page.pixelColor(page.width() / 4, page.width() / 8);
    // At a page width of 234 the samples lie at x 58 and 175, both at y 29. The 2:1 picture is
    // then about 117 pixels high with its colour seam at x 117, so both points are well inside
    // their halves.
    QColor right = page.pixelColor(page.width() * 3 / 4, page.width() / 8);
    // Bounds instead of exact values leave room for the scaling and rendering to shift the colours
    // a little.
    EXPECT_GT(left.blue(), 200);
    EXPECT_LT(left.red(), 60);
    EXPECT_GT(right.red(), 200);
    EXPECT_LT(right.blue(), 60);
}

TEST_F(Printing, SettingsRefuseValuesThePrinterHasNot)
{
    PrinterReset reset;
    // Each case carries a label, because the loop below would otherwise not say which setter
    // failed.
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case refused[] = {
        {"copies 0", [] { Printer.Copies(0); }},
        {"orientation 3", [] { Printer.Orientation(3); }},
        {"duplex 4", [] { Printer.Duplex(4); }},
        {"paper 999", [] { Printer.PaperSize(999); }},
        {"colour 3", [] { Printer.ColorMode(3); }},
        {"unknown device", [] { Printer.DeviceName("No Such Printer 42"); }},
    };
    for (const Case& c : refused) {
        // A plain try block is used so that the error number can be checked too, not just that
        // something was thrown.
        try {
            c.set();
            ADD_FAILURE() << c.what << " was taken";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), vbErrInvalidProperty) << c.what;
        }
    }
    // Accepted values must read back unchanged, also after the refused ones before them.
    Printer.Copies(3);
    Printer.Duplex(vbPRDPVertical);
    Printer.ColorMode(vbPRCMMonochrome);
    Printer.PaperBin(vbPRBNManual);
    EXPECT_EQ(Printer.Copies(), 3);
    EXPECT_EQ(Printer.Duplex(), vbPRDPVertical);
    EXPECT_EQ(Printer.ColorMode(), vbPRCMMonochrome);
    EXPECT_EQ(Printer.PaperBin(), vbPRBNManual);
    // PrinterReset does not cover duplex and colour, so they are put back here.
    Printer.Duplex(vbPRDPSimplex);
    Printer.ColorMode(vbPRCMColor);
}

class PrintDialogForm : public Form {
public:
    PrintDialogForm() : Form("frmPrintDialog") { }
    CommonDialog comDlg{this, "comDlg"};
};

TEST_F(Printing, ThePrintDialogsChoiceReachesThePrinterAndThePageFields)
{
    PrinterReset reset;
    // The test keeps its own share of the service, so it can queue answers and read the recorded
    // requests after handing it over.
    auto chooser = std::make_shared<ScriptedDialogs>();
    SetDialogService(chooser);
    auto* form = NewForm<PrintDialogForm>();
    form->comDlg.Min(1);
    form->comDlg.Max(9);
    form->comDlg.Flags(cdlPDPageNums);
    // One answer is queued for two ShowPrinter calls: the first uses it up, and the second finds
    // none and counts as cancelled.
    PrintAnswer answer;
    answer.copies = 2;
    answer.fromPage = 2;
    answer.toPage = 4;
    answer.flags = cdlPDPageNums;
    chooser->prints.push_back(answer);
    form->comDlg.ShowPrinter();
    EXPECT_EQ(form->comDlg.Copies(), 2);
    EXPECT_EQ(form->comDlg.FromPage(), 2);
    EXPECT_EQ(form->comDlg.ToPage(), 4);
    // The number of copies goes to the dialog control and to the Printer object alike.
    EXPECT_EQ(Printer.Copies(), 2);
    ASSERT_EQ(chooser->printRequests.size(), 1u);
    // Max(9), set on the control, has to arrive in the request as its last page.
    EXPECT_EQ(chooser->printRequests[0].maxPage, 9);
    EXPECT_FALSE(chooser->printRequests[0].setupOnly);

    // Cancelled: nothing changes.
    form->comDlg.ShowPrinter(true);
    EXPECT_TRUE(chooser->printRequests[1].setupOnly);
    EXPECT_EQ(form->comDlg.FromPage(), 2);
    EXPECT_EQ(Printer.Copies(), 2);
    SetDialogService(nullptr);
}

using ClipboardUse = FormsTest;

TEST_F(ClipboardUse, TextAndPictureAndThePictureForTheEngine)
{
    // The clipboard may hold something from before, which would spoil the check that there is no
    // picture.
    Clipboard.Clear();
    EXPECT_FALSE(Clipboard.GetFormat(vbCFBitmap));
    EXPECT_EQ(Clipboard.EnginePicture().width, 0) << "no picture: nothing for the engine";

    Clipboard.SetText("51.5 N 0.1 W");
    EXPECT_TRUE(Clipboard.GetFormat(vbCFText));
    EXPECT_EQ(Clipboard.GetText(), "51.5 N 0.1 W");

    QImage profile(3, 2, QImage::Format_ARGB32);
    profile.fill(qRgb(10, 20, 30));
    profile.setPixel(2, 1, qRgb(200, 100, 0));
    Clipboard.SetData(profile);
    EXPECT_TRUE(Clipboard.GetFormat(vbCFBitmap));
    // The mask drops the alpha byte, so just the colour is compared.
    EXPECT_EQ(Clipboard.GetData().pixel(2, 1) & 0xFFFFFFu, qRgb(200, 100, 0) & 0xFFFFFFu);
    PicturePixels forEngine = Clipboard.EnginePicture();
    ASSERT_EQ(forEngine.width, 3);
    ASSERT_EQ(forEngine.height, 2);
    // Colour 10, 20, 30 is 0A, 14, 1E in hex, behind an opaque alpha of FF.
    EXPECT_EQ(forEngine.pixels[0], 0xFF0A141Eu);
    // Rows are stored one after another: pixel (2, 1) of a picture 3 wide is index 1 * 3 + 2 = 5,
    // and 200, 100, 0 is C8, 64, 00.
    EXPECT_EQ(forEngine.pixels[5], 0xFFC86400u);
}

} // namespace
} // namespace forms_test
