/*
 * Drives one print job at a time through a QPrinter and a QPainter, both made on first need.
 * Property setters check a value and hand it to the printer, while getters answer without creating
 * one. The first drawing call, NewPage or hDC starts the job through painter(); EndDoc finishes it
 * and KillDoc aborts it. A non-null painter_ means a job is running, and page_ then counts from 1.
 */
#include "platform/forms/printer.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/forms/errors.h"

namespace forms {

PrinterObject Printer;

namespace {

struct PaperSizeEntry {
    int constant;
    QPageSize::PageSizeId id;
};
// Searched in both directions by PaperSize: a size missing here is refused when set and reads back
// as A4.
const PaperSizeEntry kPaperSizes[] = {
    {vbPRPSLetter, QPageSize::Letter},
    {vbPRPSLegal, QPageSize::Legal},
    {vbPRPSA3, QPageSize::A3},
    {vbPRPSA4, QPageSize::A4},
    {vbPRPSA5, QPageSize::A5},
};

// Handles of started pages are counted from here so that they never look like 0 or -1.
constexpr intptr_t kFirstPageHandle = 0x5000;

} // namespace

PrinterObject::PrinterObject() = default;
PrinterObject::~PrinterObject() = default;

QPrinter& PrinterObject::qprinter()
{
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The printer goes with the application object, not after it at the program's exit.
        static bool releaseRegistered = false;
        // Registers once only, even if the printer is released and made again.
        if (!releaseRegistered) {
            releaseRegistered = true;
            // Runs while the application object is being destroyed. KillDoc comes first because a
            // painter must end before its device is deleted.
            qAddPostRoutine([] {
                Printer.KillDoc();
                Printer.printer_.reset();
            });
        }
    }
    return *printer_;
}

std::string PrinterObject::DeviceName() const
{
    return printer_ ? printer_->printerName().toStdString() : QPrinterInfo::defaultPrinterName().toStdString();
}

void PrinterObject::DeviceName(const std::string& name)
{
    // The system's names may differ from the chosen one in letter case only.
    QString wanted = QString::fromStdString(name);
    for (const QString& known : QPrinterInfo::availablePrinterNames()) {
        if (known.compare(wanted, Qt::CaseInsensitive) == 0) {
            // Puts the format back from PDF, which OutputFileName may have set.
            qprinter().setOutputFormat(QPrinter::NativeFormat);
            qprinter().setPrinterName(known);
            return;
        }
    }
    Raise(vbErrInvalidProperty, "Printer", "Invalid property value: no printer named " + name);
}

int PrinterObject::Copies() const { return copies_; }

void PrinterObject::Copies(int copies)
{
    // Counts on Raise not returning; otherwise the refused count would be stored and passed on.
    if (copies < 1)
        Raise(vbErrInvalidProperty, "Printer");
    copies_ = copies;
    qprinter().setCopyCount(copies);
}

int PrinterObject::Duplex() const { return duplex_; }

void PrinterObject::Duplex(int duplex)
{
    switch (duplex) {
    case vbPRDPSimplex: qprinter().setDuplex(QPrinter::DuplexNone); break;
    case vbPRDPHorizontal: qprinter().setDuplex(QPrinter::DuplexShortSide); break;
    case vbPRDPVertical: qprinter().setDuplex(QPrinter::DuplexLongSide); break;
    default: Raise(vbErrInvalidProperty, "Printer");
    }
    // Stored after the switch, so a refused value leaves the previous one in place.
    duplex_ = duplex;
}

int PrinterObject::Orientation() const
{
    return printer_ && printer_->pageLayout().orientation() == QPageLayout::Landscape ? vbPRORLandscape
                                                                                      : vbPRORPortrait;
}

void PrinterObject::Orientation(int orientation)
{
    if (orientation != vbPRORPortrait && orientation != vbPRORLandscape)
        Raise(vbErrInvalidProperty, "Printer");
    qprinter().setPageOrientation(orientation == vbPRORLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int PrinterObject::PaperSize() const
{
    QPageSize::PageSizeId id = printer_ ? printer_->pageLayout().pageSize().id() : QPageSize::A4;
    for (const PaperSizeEntry& entry : kPaperSizes)
        if (entry.id == id)
            return entry.constant;
    return vbPRPSA4;
}

void PrinterObject::PaperSize(int size)
{
    for (const PaperSizeEntry& entry : kPaperSizes) {
        if (entry.constant == size) {
            qprinter().setPageSize(QPageSize(entry.id));
            return;
        }
    }
    Raise(vbErrInvalidProperty, "Printer");
}

void PrinterObject::PrintQuality(int quality)
{
    // Positive values are a resolution in dots per inch: 600 sets 600. Accepted negative ones,
    // down to vbPRPQHigh, are only remembered and leave the printer's resolution as it stands.
    if (quality == 0 || quality < vbPRPQHigh)
        Raise(vbErrInvalidProperty, "Printer");
    quality_ = quality;
    if (quality > 0)
        qprinter().setResolution(quality);
}

int PrinterObject::ColorMode() const { return colorMode_; }

void PrinterObject::ColorMode(int mode)
{
    if (mode != vbPRCMMonochrome && mode != vbPRCMColor)
        Raise(vbErrInvalidProperty, "Printer");
    colorMode_ = mode;
    qprinter().setColorMode(mode == vbPRCMMonochrome ? QPrinter::GrayScale : QPrinter::Color);
}

void PrinterObject::PaperBin(int bin)
{
    paperBin_ = bin;
    switch (bin) {
    case vbPRBNUpper: qprinter().setPaperSource(QPrinter::Upper); break;
    case vbPRBNLower: qprinter().setPaperSource(QPrinter::Lower); break;
    case vbPRBNManual: qprinter().setPaperSource(QPrinter::Manual); break;
    // An unlisted bin raises no error: the printer chooses the source, while paperBin_ keeps the
    // number given.
    default: qprinter().setPaperSource(QPrinter::Auto); break;
    }
}

void PrinterObject::OutputFileName(const std::string& path)
{
    if (path.empty()) {
        qprinter().setOutputFormat(QPrinter::NativeFormat);
        qprinter().setOutputFileName({});
        return;
    }
    // Set explicitly, so that a path without a .pdf ending gives a PDF too.
    qprinter().setOutputFormat(QPrinter::PdfFormat);
    qprinter().setOutputFileName(QString::fromStdString(path));
}

QPainter* PrinterObject::painter()
{
    if (painter_)
        return painter_.get();
    auto started = std::make_unique<QPainter>();
    // On failure the local painter is dropped and no job counts as started, so callers must check
    // for null and the next call tries again.
    if (!started->begin(&qprinter()))
        return nullptr;
    painter_ = std::move(started);
    page_ = 1;
    return painter_.get();
}

int PrinterObject::PageWidthPixels() const
{
    // Measures the printable area, not the whole sheet, at the current resolution. It is 0 until
    // something has created the printer.
    return printer_ ? printer_->pageLayout().paintRectPixels(printer_->resolution()).width() : 0;
}

int PrinterObject::PageHeightPixels() const
{
    return printer_ ? printer_->pageLayout().paintRectPixels(printer_->resolution()).height() : 0;
}

void PrinterObject::PaintPicture(const QImage& picture, int x, int y, int width, int height)
{
    if (QPainter* p = painter())
        p->drawImage(QRect(x, y, width, height), picture);
}

void PrinterObject::PrintText(int x, int y, const std::string& text)
{
    // drawText places the baseline, so adding the ascent makes y the top of the text: y 100 with
    // an ascent of 30 draws at 130.
    if (QPainter* p = painter())
        p->drawText(QPoint(x, y + p->fontMetrics().ascent()), QString::fromStdString(text));
}

void PrinterObject::NewPage()
{
    // With no job running this starts one and then moves on, so page 1 stays blank and drawing
    // continues on page 2.
    if (QPainter* p = painter()) {
        (void)p;
        qprinter().newPage();
        ++page_;
    }
}

bool PrinterObject::EndDoc()
{
    if (!painter_)
        return true;
    bool ok = painter_->end();
    painter_.reset();
    page_ = 0;
    return ok;
}

void PrinterObject::KillDoc()
{
    if (!painter_)
        return;
    // Must precede end(), which would otherwise complete the job normally.
    qprinter().abort();
    painter_->end();
    painter_.reset();
    page_ = 0;
}

intptr_t PrinterObject::hDC()
{
    if (!painter())
        return 0;
    // The handle changes with each page: 0x5001 on page 1, 0x5002 after NewPage.
    return kFirstPageHandle + page_;
}

bool PrinterObject::PrintPixels(intptr_t hdc, const uint32_t* pixels, int width, int height, int pitchBytes)
{
    // Never starts a job itself, and refuses a handle taken on an earlier page.
    if (!painter_ || hdc != kFirstPageHandle + page_ || !pixels || width <= 0 || height <= 0)
        return false;
    // Wraps the caller's pixels without copying them; rows lie pitchBytes apart.
    QImage frame(reinterpret_cast<const uchar*>(pixels), width, height, pitchBytes, QImage::Format_RGB32);
    // The page less one pixel at each edge, keeping the picture's proportions.
    int pageW = PageWidthPixels() - 2;
    int pageH = PageHeightPixels() - 2;
    // The smaller ratio makes both sides fit. A 640x480 frame on a 1002x2002 page has 1000x2000 to
    // fill: the ratios are 1.5625 and about 4.17, so it is drawn 1000x750 from (1,1).
    double scale = std::min(static_cast<double>(pageW) / width, static_cast<double>(pageH) / height);
    QRect target(1, 1, static_cast<int>(width * scale), static_cast<int>(height * scale));
    painter_->drawImage(target, frame);
    return true;
}

std::vector<std::string> Printers()
{
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    return names;
}

} // namespace forms
