#pragma once
// The print dialog wrapper: opens the dialog on the program's current printer (forms::Printer)
// and, when the user confirms, makes the chosen printer the current one with the chosen copies
// and page range.
//     cPrnDlg dialog;
//     dialog.Parent(this);
//     if (dialog.ShowPrinterDialog()) { ... print on forms::Printer ... }
#include <array>
#include <cstdint>

class QWidget;

namespace forms {
class Form;
}

namespace mapwright {

class cPrnDlg {
public:
    // The form's window owns the dialog; nullptr sets no owner (then every visible, enabled form
    // is disabled while the dialog is open).
    void Parent(forms::Form* form);
    // 1: the print-setup dialog; anything else the print dialog.
    int32_t Style() const { return style_; }
    void Style(int32_t style) { style_ = style; }
    // Flag words 0 to 20, ORed together for the dialog; another index is error 9.
    int32_t PrintFlag(int32_t index) const;
    void PrintFlag(int32_t index, int32_t value);
    int16_t FromPage() const { return fromPage_; }
    void FromPage(int16_t page) { fromPage_ = page; }
    int16_t ToPage() const { return toPage_; }
    void ToPage(int16_t page) { toPage_ = page; }
    int16_t MinPage() const { return minPage_; }
    void MinPage(int16_t page) { minPage_ = page; }
    int16_t MaxPage() const { return maxPage_; }
    void MaxPage(int16_t page) { maxPage_ = page; }
    int16_t Copies() const { return copies_; }
    void Copies(int16_t copies) { copies_ = copies; }

    // True when the user confirmed; the page fields then hold the choice.
    bool ShowPrinterDialog();
    void Free() { }

private:
    QWidget* owner_ = nullptr;
    int32_t style_ = 0;
    std::array<int32_t, 21> flags_{};
    int16_t fromPage_ = 0, toPage_ = 0, minPage_ = 1, maxPage_ = 9999, copies_ = 0;
};

} // namespace mapwright
