#pragma once
// The Printer object over QPrinter: the current printer's device and page settings, a document
// that starts with the first drawing and ends with EndDoc, and the page the engine's print
// request draws on. Printers lists the printers the system knows; a test prints to a PDF file
// (OutputFileName).
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

namespace forms {

enum PrinterObjectConstants : int {
    vbPRORPortrait = 1,
    vbPRORLandscape = 2,
    vbPRDPSimplex = 1,
    vbPRDPHorizontal = 2,
    vbPRDPVertical = 3,
    vbPRCMMonochrome = 1,
    vbPRCMColor = 2,
    vbPRPQDraft = -1,
    vbPRPQLow = -2,
    vbPRPQMedium = -3,
    vbPRPQHigh = -4,
    vbPRPSLetter = 1,
    vbPRPSLegal = 5,
    vbPRPSA3 = 8,
    vbPRPSA4 = 9,
    vbPRPSA5 = 11,
    vbPRBNUpper = 1,
    vbPRBNLower = 2,
    vbPRBNManual = 4,
    vbPRBNAuto = 7,
};

class PrinterObject {
public:
    PrinterObject();
    ~PrinterObject();
    PrinterObject(const PrinterObject&) = delete;
    PrinterObject& operator=(const PrinterObject&) = delete;

    std::string DeviceName() const;
    // Makes the named printer the current one; an unknown name is error 380.
    void DeviceName(const std::string& name);
    int Copies() const;
    void Copies(int copies);
    int Duplex() const;
    void Duplex(int duplex);
    int Orientation() const;
    void Orientation(int orientation);
    int PaperSize() const;
    void PaperSize(int size);
    // Negative values are the draft to high qualities; positive ones dots per inch.
    int PrintQuality() const { return quality_; }
    void PrintQuality(int quality);
    int ColorMode() const;
    void ColorMode(int mode);
    int PaperBin() const { return paperBin_; }
    void PaperBin(int bin);
    // Prints into a PDF file instead of a device (empty: the device again).
    void OutputFileName(const std::string& path);

    // The page being drawn: 1 for the first; 0 before the document starts.
    int Page() const { return page_; }
    // The printable page in pixels of the printer.
    int PageWidthPixels() const;
    int PageHeightPixels() const;
    // Draws a picture onto the page, scaled into the rectangle (printer pixels).
    void PaintPicture(const QImage& picture, int x, int y, int width, int height);
    // Draws text at a point (printer pixels) in the printer's font.
    void PrintText(int x, int y, const std::string& text);
    void NewPage();
    // Ends the document and sends it; answers false when the printer could not be opened.
    bool EndDoc();
    // Drops the document.
    void KillDoc();

    // The handle of the current page for the engine's print request (0 when the printer
    // cannot be opened). Pixels the engine hands back for the handle are drawn on the page.
    intptr_t hDC();
    // The engine's picture for a page handle: 0xAARRGGBB rows, stretched over the printable page
    // less a pixel at each edge. False for an unknown handle.
    bool PrintPixels(intptr_t hdc, const uint32_t* pixels, int width, int height, int pitchBytes);

    QPrinter& qprinter();

private:
    QPainter* painter();

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    int page_ = 0;
    int quality_ = vbPRPQHigh;
    int paperBin_ = vbPRBNAuto;
    // Kept here too: a printer without copies, duplex or colour (the PDF writer) answers its own
    // fixed values for them.
    int copies_ = 1;
    int duplex_ = vbPRDPSimplex;
    int colorMode_ = vbPRCMColor;
};

extern PrinterObject Printer;

// The device names of the printers the system knows (with the PDF writer when no other is).
std::vector<std::string> Printers();

} // namespace forms
