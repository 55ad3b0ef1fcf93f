#pragma once
// The common dialog control: open, save, colour, font and print dialogs behind one control
// whose properties keep whatever the previous use left in them. The choice itself comes from a
// DialogService: Qt's dialogs by default, a scripted one in tests (SetDialogService).
//     comDlg.CancelError(true);
//     comDlg.Filter("GPS eXchange Format (*.gpx)|*.gpx|Google Earth (*.kml)|*.kml|");
//     comDlg.Flags(cdlOFNOverwritePrompt | cdlOFNCreatePrompt);
//     comDlg.ShowSave();                   // error cdlCancel when the user cancels
//     path = comDlg.FileName();
// A save whose name has no extension gets the chosen filter's first one. With
// cdlOFNAllowMultiselect an open that picks several files answers FileName as the folder and
// the names separated by NUL characters (spaces without cdlOFNExplorer).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/control.h"

namespace forms {

class Form;

enum FileOpenConstants : long {
    cdlOFNReadOnly = 0x1,
    cdlOFNOverwritePrompt = 0x2,
    cdlOFNHideReadOnly = 0x4,
    cdlOFNNoChangeDir = 0x8,
    cdlOFNAllowMultiselect = 0x200,
    cdlOFNPathMustExist = 0x800,
    cdlOFNFileMustExist = 0x1000,
    cdlOFNCreatePrompt = 0x2000,
    cdlOFNExplorer = 0x80000,
};
enum ColorConstants : long { cdlCCRGBInit = 0x1, cdlCCFullOpen = 0x2 };
enum FontsConstants : long { cdlCFScreenFonts = 0x1, cdlCFEffects = 0x100 };
enum PrinterConstants : long { cdlPDAllPages = 0x0, cdlPDSelection = 0x1, cdlPDPageNums = 0x2, cdlPDNoPageNums = 0x8 };

// One entry of a filter: the description shown and the patterns ("*.gpx;*.fit").
struct FileFilter {
    std::string description;
    std::string patterns;
};
// "desc|pattern|desc|pattern|..." with an optional trailing "|". A description without a
// pattern is error 380.
std::vector<FileFilter> ParseFilter(const std::string& filter);
// The extension (with its dot) a save takes from the patterns: the first "*.ext" that names
// one; empty for "*.*" and the like.
std::string DefaultExtensionOf(const std::string& patterns);
// The entry as the file dialog takes it: the patterns space-separated in the last parenthesis.
// A description that already ends with its own patterns ("GPX (*.gpx)") shows them once.
std::string FileDialogNameFilter(const FileFilter& filter);

// What a dialog asks the chooser.
struct FileRequest {
    bool save = false;
    std::string title;
    std::string initDir;
    std::string fileName;
    std::vector<FileFilter> filters;
    int filterIndex = 1; // 1-based
    long flags = 0;
    QWidget* owner = nullptr;
};
// Full paths; empty when cancelled.
struct FileAnswer {
    std::vector<std::string> files;
    int filterIndex = 1;
};
struct FontChoice {
    std::string name;
    float size = 8.25f;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethru = false;
    uint32_t color = 0;
};
struct PrintRequest {
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    int minPage = 0;
    int maxPage = 0;
    long flags = 0;
    bool setupOnly = false;
    QWidget* owner = nullptr;
};
struct PrintAnswer {
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    long flags = 0;
    std::string deviceName;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual std::optional<FileAnswer> chooseFile(const FileRequest& request) = 0;
    virtual std::optional<uint32_t> chooseColor(uint32_t initial, bool presetGiven, QWidget* owner) = 0;
    virtual std::optional<FontChoice> chooseFont(const FontChoice& initial, long flags, QWidget* owner) = 0;
    virtual std::optional<std::string> chooseFolder(
        const std::string& title, const std::string& startFolder, QWidget* owner) = 0;
    virtual std::optional<PrintAnswer> choosePrint(const PrintRequest& request) = 0;
};

// nullptr restores Qt's dialogs.
void SetDialogService(std::shared_ptr<DialogService> service);
DialogService& Dialogs();

// Answers from queues, in order, and keeps every request; an empty queue answers Cancel.
class ScriptedDialogs : public DialogService {
public:
    std::deque<std::optional<FileAnswer>> files;
    std::deque<std::optional<uint32_t>> colors;
    std::deque<std::optional<FontChoice>> fonts;
    std::deque<std::optional<std::string>> folders;
    std::deque<std::optional<PrintAnswer>> prints;

    std::vector<FileRequest> fileRequests;
    std::vector<std::pair<uint32_t, bool>> colorRequests;
    std::vector<FontChoice> fontRequests;
    std::vector<std::pair<std::string, std::string>> folderRequests;
    std::vector<PrintRequest> printRequests;

    std::optional<FileAnswer> chooseFile(const FileRequest& request) override;
    std::optional<uint32_t> chooseColor(uint32_t initial, bool presetGiven, QWidget* owner) override;
    std::optional<FontChoice> chooseFont(const FontChoice& initial, long flags, QWidget* owner) override;
    std::optional<std::string> chooseFolder(
        const std::string& title, const std::string& startFolder, QWidget* owner) override;
    std::optional<PrintAnswer> choosePrint(const PrintRequest& request) override;
};

class CommonDialog : public Control {
public:
    CommonDialog(ControlParent* parent, std::string name, int index = -1);

    bool CancelError() const { return cancelError_; }
    void CancelError(bool on) { cancelError_ = on; }
    std::string FileName() const { return fileName_; }
    void FileName(const std::string& name) { fileName_ = name; }
    // The chosen file's name without its folder.
    std::string FileTitle() const;
    std::string InitDir() const { return initDir_; }
    void InitDir(const std::string& folder) { initDir_ = folder; }
    std::string DialogTitle() const { return title_; }
    void DialogTitle(const std::string& title) { title_ = title; }
    std::string Filter() const { return filter_; }
    // Checked when the dialog shows (error 380 for a malformed filter).
    void Filter(const std::string& filter) { filter_ = filter; }
    int FilterIndex() const { return filterIndex_; }
    void FilterIndex(int index) { filterIndex_ = index; }
    long Flags() const { return flags_; }
    void Flags(long flags) { flags_ = flags; }
    uint32_t Color() const { return color_; }
    void Color(uint32_t color) { color_ = color; }
    std::string FontName() const { return font_.name; }
    void FontName(const std::string& name) { font_.name = name; }
    float FontSize() const { return font_.size; }
    void FontSize(float size) { font_.size = size; }
    bool FontBold() const { return font_.bold; }
    void FontBold(bool on) { font_.bold = on; }
    bool FontItalic() const { return font_.italic; }
    void FontItalic(bool on) { font_.italic = on; }
    bool FontUnderline() const { return font_.underline; }
    void FontUnderline(bool on) { font_.underline = on; }
    bool FontStrikethru() const { return font_.strikethru; }
    void FontStrikethru(bool on) { font_.strikethru = on; }
    int Copies() const { return copies_; }
    void Copies(int copies) { copies_ = copies; }
    int FromPage() const { return fromPage_; }
    void FromPage(int page) { fromPage_ = page; }
    int ToPage() const { return toPage_; }
    void ToPage(int page) { toPage_ = page; }
    int Min() const { return minPage_; }
    void Min(int page) { minPage_ = page; }
    int Max() const { return maxPage_; }
    void Max(int page) { maxPage_ = page; }

    // Each raises cdlCancel when cancelled with CancelError on, and otherwise leaves the
    // properties as they were.
    void ShowOpen();
    void ShowSave();
    // A save whose choice the program may refuse: `refuses` sees the chosen path before the
    // dialog asks about replacing a file there; when it answers true (having said why), the
    // dialog ends as cancelled, so that no question precedes a refusal.
    void ShowSave(const std::function<bool(const std::string&)>& refuses);
    void ShowColor();
    void ShowFont();
    // The print dialog (or, with setup, the print setup dialog); the choice goes to Printer.
    void ShowPrinter(bool setup = false);

private:
    void showFile(bool save, const std::function<bool(const std::string&)>& refuses = {});
    void cancelled();

    bool cancelError_ = false;
    std::string fileName_;
    std::string initDir_;
    std::string title_;
    std::string filter_;
    int filterIndex_ = 1;
    long flags_ = 0;
    uint32_t color_ = 0;
    FontChoice font_;
    int copies_ = 1;
    int fromPage_ = 0;
    int toPage_ = 0;
    int minPage_ = 0;
    int maxPage_ = 0;
};

// The folder browser ("Select Directory"): opens at the start folder; empty when cancelled.
std::string BrowseForFolder(Form* owner, const std::string& title, const std::string& startFolder);

} // namespace forms
