/*
 * Asks the user for files, colours, fonts, folders and print settings, and keeps the answers as
 * properties of a control without a face. CommonDialog copies its properties into a request, sends
 * it to the service that Dialogs() returns, and stores the answer only once it is accepted. The
 * standard service opens Qt's dialogs modally; an installed one, such as the scripted service with
 * its queues of ready answers, takes its place without the control noticing. An answer without a
 * value means cancelled throughout, and the control turns it into an error only if it was told to.
 * The filter helpers translate between the bar-separated filter text and Qt's name filters.
 */
#include "platform/forms/common_dialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QHeaderView>
#include <QPageSetupDialog>
#include <QPixmapCache>
#include <QPrintDialog>
#include <QPrinter>
#include <QTreeView>

#include "platform/forms/colors.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/msgbox.h"
#include "platform/forms/printer.h"
#include "platform/forms/runtime.h"

namespace forms {
namespace {

// Keeps empty parts, which ParseFilter depends on: "a|b|" gives "a", "b" and an empty part, and
// empty text gives one empty part.
std::vector<std::string> splitAtBar(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

// Qt builds its own dialogs anew for every question, each with icons and palettes of its own, and
// would keep what it draws from them in its application-wide pixmap cache under keys that no later
// dialog finds again: some 15-30 kB a file dialog, kept until the cache is full at 10 MB, and the
// keys' names even after that. While such a dialog is open the cache takes nothing; the program's
// own windows fill it again at their next paints.
class DialogPicturesUncached {
public:
    // Remembers the limit found, so nested guards unwind correctly: an inner one puts back 0 and
    // the outermost the real limit.
    DialogPicturesUncached() : limit_(QPixmapCache::cacheLimit()) { QPixmapCache::setCacheLimit(0); }
    ~DialogPicturesUncached() { QPixmapCache::setCacheLimit(limit_); }
    DialogPicturesUncached(const DialogPicturesUncached&) = delete;
    DialogPicturesUncached& operator=(const DialogPicturesUncached&) = delete;

private:
    int limit_;
};

// Qt's own file dialog gives its detailed list's columns fixed widths, too narrow for a file's
// type and date at the dialog's size: each folder it shows sizes them to their texts, and the
// dialog grows by what the names would otherwise lose.
void fitDetailColumns(QFileDialog& dialog)
{
    // Looks up the list by the object name Qt gives it within its own dialog. If the view or the
    // model is not found, the columns stay as they are.
    auto* list = dialog.findChild<QTreeView*>("treeView");
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!list || !files)
        return;
    // Read once, before any resizing, so every folder returns the name column to this width
    // instead of one changed by the folder before.
    const int nameWidth = list->header()->sectionSize(0);
    // The list is the connection's context, so the connection ends with it and the captured
    // references are not used after the dialog is gone.
    QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [&dialog, list, nameWidth] {
        QHeaderView* header = list->header();
        for (int column = 1; column < header->count(); ++column)
            list->resizeColumnToContents(column);
        header->resizeSection(0, nameWidth);
        // With columns 700 wide in total and a viewport of 620, the dialog grows by 80. It is not
        // shrunk again when a later folder needs less.
        const int missing = header->length() - list->viewport()->width();
        if (missing > 0)
            dialog.resize(dialog.width() + missing, dialog.height());
    });
}

// Shows each question in a modal Qt dialog and returns only when it closes. No value means the
// user cancelled.
class QtDialogs : public DialogService {
public:
    std::optional<FileAnswer> chooseFile(const FileRequest& request) override
    {
        // Declared before the dialog, so it is destroyed after it and the cache stays shut until
        // the dialog has been torn down.
        DialogPicturesUncached uncached;
        QFileDialog dialog(
            request.owner, QString::fromStdString(request.title), QString::fromStdString(request.initDir));
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving is tested first, so a multiselect flag has no effect there. When opening,
        // multiple selection takes precedence over the must-exist flag, and with neither flag a
        // name that does not exist is let through, which the create prompt in showFile needs.
        if (request.save)
            dialog.setFileMode(QFileDialog::AnyFile);
        else if (request.flags & cdlOFNAllowMultiselect)
            dialog.setFileMode(QFileDialog::ExistingFiles);
        else if (request.flags & cdlOFNFileMustExist)
            dialog.setFileMode(QFileDialog::ExistingFile);
        else
            dialog.setFileMode(QFileDialog::AnyFile);
        // The caller asks about overwriting itself, after the extension is added.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        QStringList filters;
        for (const FileFilter& f : request.filters)
            filters << QString::fromStdString(FileDialogNameFilter(f));
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // An index of 0 selects the first filter, and 9 among three selects the third. The
            // non-empty test above also ensures that the clamp's lower bound does not exceed its
            // upper one.
            int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size()));
            dialog.selectNameFilter(filters[index - 1]);
        }
        if (!request.fileName.empty())
            dialog.selectFile(QString::fromStdString(request.fileName));
        fitDetailColumns(dialog);
        BusyScope busy;
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        FileAnswer answer;
        for (const QString& file : dialog.selectedFiles())
            answer.files.push_back(file.toStdString());
        // Turns the chosen filter text back into its 1-based position. With no filters the search
        // gives -1, so the result is 0 and the requested index is returned instead. Of two filters
        // with identical text the first is reported.
        answer.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        if (answer.filterIndex < 1)
            answer.filterIndex = request.filterIndex;
        return answer;
    }

    std::optional<uint32_t> chooseColor(uint32_t initial, bool presetGiven, QWidget* owner) override
    {
        DialogPicturesUncached uncached;
        BusyScope busy;
        // Without a preset the dialog starts from black, whatever the initial value says. A system
        // colour is resolved before it is shown, and what comes back is a plain colour value.
        QColor chosen = QColorDialog::getColor(presetGiven ? ToQColor(initial) : QColor(Qt::black), owner);
        // Qt reports a cancelled colour dialog by returning an invalid colour.
        if (!chosen.isValid())
            return std::nullopt;
        return FromQColor(chosen);
    }

    std::optional<FontChoice> chooseFont(const FontChoice& initial, long, QWidget* owner) override
    {
        QFont start(QString::fromStdString(initial.name));
        // A size of 0 or less is not passed on, and the font keeps Qt's default size.
        if (initial.size > 0)
            start.setPointSizeF(initial.size);
        start.setBold(initial.bold);
        start.setItalic(initial.italic);
        start.setUnderline(initial.underline);
        start.setStrikeOut(initial.strikethru);
        bool ok = false;
        DialogPicturesUncached uncached;
        BusyScope busy;
        QFont chosen = QFontDialog::getFont(&ok, start, owner);
        if (!ok)
            return std::nullopt;
        // Starts from the initial choice so that its colour, which the Qt font dialog does not
        // offer, comes back unchanged.
        FontChoice answer = initial;
        answer.name = chosen.family().toStdString();
        answer.size = static_cast<float>(chosen.pointSizeF());
        answer.bold = chosen.bold();
        answer.italic = chosen.italic();
        answer.underline = chosen.underline();
        answer.strikethru = chosen.strikeOut();
        return answer;
    }

    std::optional<std::string> chooseFolder(
        const std::string& title, const std::string& startFolder, QWidget* owner) override
    {
        DialogPicturesUncached uncached;
        BusyScope busy;
        QString folder = QFileDialog::getExistingDirectory(
            owner, QString::fromStdString(title), QString::fromStdString(startFolder), QFileDialog::ShowDirsOnly);
        // Qt returns an empty path when the user cancels.
        if (folder.isEmpty())
            return std::nullopt;
        return folder.toStdString();
    }

    std::optional<PrintAnswer> choosePrint(const PrintRequest& request) override
    {
        // The dialogs work on the shared Printer's own QPrinter, which is why the answer is read
        // back from it afterwards.
        QPrinter& printer = Printer.qprinter();
        DialogPicturesUncached uncached;
        BusyScope busy;
        PrintAnswer answer;
        if (request.setupOnly) {
            QPageSetupDialog dialog(&printer, request.owner);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
        } else {
            QPrintDialog dialog(&printer, request.owner);
            // With both limits at 0 no page limits are imposed on the dialog.
            if (request.minPage > 0 || request.maxPage > 0)
                dialog.setMinMax(request.minPage, request.maxPage);
            if (request.flags & cdlPDNoPageNums)
                dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
            if (request.flags & cdlPDPageNums)
                printer.setPrintRange(QPrinter::PageRange);
            // The last page is raised to at least the first: from 5 with to 0 asks for pages 5 to
            // 5, as Qt needs the end not to precede the start.
            if (request.fromPage > 0)
                printer.setFromTo(request.fromPage, std::max(request.fromPage, request.toPage));
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            answer.fromPage = printer.fromPage();
            answer.toPage = printer.toPage();
            // A print range other than an explicit page range is reported as all pages.
            answer.flags = printer.printRange() == QPrinter::PageRange ? cdlPDPageNums : cdlPDAllPages;
        }
        answer.copies = printer.copyCount();
        answer.deviceName = printer.printerName().toStdString();
        return answer;
    }
};

// A function-local static exists from its first use, so a service can be installed even during
// static initialisation. An empty pointer means the Qt dialogs.
std::shared_ptr<DialogService>& dialogServiceSlot()
{
    static std::shared_ptr<DialogService> service;
    return service;
}

// Takes the next prepared answer from the front. An exhausted queue and a queued entry without a
// value both read as a cancelled dialog.
template <class T>
std::optional<T> nextScripted(std::deque<std::optional<T>>& queue)
{
    std::optional<T> answer;
    if (!queue.empty()) {
        answer.swap(queue.front());
        queue.pop_front();
    }
    return answer;
}

// Looks only at the file name, so a dot in a folder name does not count. A name that ends in a
// bare dot has no extension either.
bool hasExtension(const std::string& path)
{
    QFileInfo info(QString::fromStdString(path));
    return !info.suffix().isEmpty();
}

} // namespace

// Reads pairs of description and patterns: "Text|*.txt|All|*.*" splits into four parts and gives
// two filters. Empty text gives none; a malformed one raises.
std::vector<FileFilter> ParseFilter(const std::string& filter)
{
    std::vector<FileFilter> filters;
    if (filter.empty())
        return filters;
    std::vector<std::string> parts = splitAtBar(filter);
    // Forgives one trailing bar: "Text|*.txt|" splits into three parts and the empty last one is
    // dropped. "Text|" has an even count, so its empty part stays and is rejected below as a
    // missing pattern.
    if (parts.size() > 1 && parts.back().empty() && parts.size() % 2 == 1)
        parts.pop_back();
    if (parts.size() % 2 != 0)
        Raise(vbErrInvalidProperty, "CommonDialog", "Invalid filter: " + filter);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        // A description may be empty, but patterns may not.
        if (parts[i + 1].empty())
            Raise(vbErrInvalidProperty, "CommonDialog", "Invalid filter: " + filter);
        filters.push_back({parts[i], parts[i + 1]});
    }
    return filters;
}

// Returns the first plain extension with its dot: "*.txt;*.log" gives ".txt". Patterns such as
// "*.*" or "*.t?t" name no single extension and are passed over; if nothing is left the result is
// empty and adds nothing to a name.
std::string DefaultExtensionOf(const std::string& patterns)
{
    for (const std::string& pattern : splitAtBar(QString::fromStdString(patterns).replace(';', '|').toStdString())) {
        if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
            pattern.find_first_of("*?", 2) == std::string::npos)
            return pattern.substr(1);
    }
    return {};
}

namespace {

// Brings a pattern list into a comparable form, so that "*.b;*.a" and "*.a *.b" count as equal.
QStringList sortedPatternsOf(const QString& text)
{
    QStringList patterns = QString(text).replace(';', ' ').split(' ', Qt::SkipEmptyParts);
    patterns.sort();
    return patterns;
}

} // namespace

// Builds the text Qt shows and parses: "Text" with "*.txt;*.log" becomes "Text (*.txt *.log)".
// FileDialogNameFilter avoids showing patterns twice when the description already ends with them.
std::string FileDialogNameFilter(const FileFilter& filter)
{
    // The dialog reads the patterns from the last parenthesis only, space-separated.
    const QString patterns = QString::fromStdString(filter.patterns).replace(';', ' ');
    QString description = QString::fromStdString(filter.description).trimmed();
    const qsizetype open = description.lastIndexOf('(');
    // Drops the closing parenthesis only if it holds the same patterns. In "Text (*.txt)" of 12
    // characters the bracket is at 5, so 5 characters from position 6 are compared. "Pictures
    // (all)" with "*.bmp" does not match and becomes "Pictures (all) (*.bmp)".
    if (description.endsWith(')') && open >= 0 &&
        sortedPatternsOf(description.mid(open + 1, description.size() - open - 2)) == sortedPatternsOf(patterns))
        description.truncate(open);
    description = description.trimmed();
    return (description.isEmpty() ? "(" + patterns + ")" : description + " (" + patterns + ")").toStdString();
}

// A null pointer brings the Qt dialogs back. The service replaced here may be destroyed, so a
// reference obtained from Dialogs() should not be kept across this call.
void SetDialogService(std::shared_ptr<DialogService> service) { dialogServiceSlot() = std::move(service); }

DialogService& Dialogs()
{
    static QtDialogs standard;
    auto& service = dialogServiceSlot();
    return service ? *service : standard;
}

// Records the request before taking an answer, so cancelled questions are recorded too. A file
// question that showFile repeats uses up one answer per round, and the empty queue finally ends it
// as cancelled.
std::optional<FileAnswer> ScriptedDialogs::chooseFile(const FileRequest& request)
{
    fileRequests.push_back(request);
    return nextScripted(files);
}

// Records the starting colour together with whether it was meant as a preset; the owner window is
// not kept.
std::optional<uint32_t> ScriptedDialogs::chooseColor(uint32_t initial, bool presetGiven, QWidget*)
{
    colorRequests.emplace_back(initial, presetGiven);
    return nextScripted(colors);
}

// Records only the starting font; flags and owner are left out.
std::optional<FontChoice> ScriptedDialogs::chooseFont(const FontChoice& initial, long, QWidget*)
{
    fontRequests.push_back(initial);
    return nextScripted(fonts);
}

std::optional<std::string> ScriptedDialogs::chooseFolder(
    const std::string& title, const std::string& startFolder, QWidget*)
{
    folderRequests.emplace_back(title, startFolder);
    return nextScripted(folders);
}

std::optional<PrintAnswer> ScriptedDialogs::choosePrint(const PrintRequest& request)
{
    printRequests.push_back(request);
    return nextScripted(prints);
}

// ---- the control -----------------------------------------------------------------------------

CommonDialog::CommonDialog(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QWidget)
{
    // The control has no face of its own on the form.
    Control::Visible(false);
}

// Worked out from the current file name at each call, so it follows a name set by a dialog or by
// code.
std::string CommonDialog::FileTitle() const
{
    return QFileInfo(QString::fromStdString(fileName_)).fileName().toStdString();
}

// Raises only when the control is set to report cancelling as an error. Otherwise it returns
// normally, so each caller must itself return straight afterwards, before storing anything.
void CommonDialog::cancelled()
{
    if (cancelError_)
        Raise(cdlCancel, Name());
}

void CommonDialog::ShowOpen() { showFile(false); }
void CommonDialog::ShowSave() { showFile(true); }
void CommonDialog::ShowSave(const std::function<bool(const std::string&)>& refuses) { showFile(true, refuses); }

// Shared by opening and saving. The optional refuses callback sees the first chosen path with its
// default extension already added; if it returns true, the call ends as if cancelled.
void CommonDialog::showFile(bool save, const std::function<bool(const std::string&)>& refuses)
{
    FileRequest request;
    request.save = save;
    request.title = title_;
    request.initDir = initDir_;
    request.fileName = fileName_;
    // Parsed before any dialog opens, so a malformed filter raises without the user having been
    // asked.
    request.filters = ParseFilter(filter_);
    request.filterIndex = filterIndex_;
    request.flags = flags_;
    request.owner = Parent().window();
    // Goes round again only when the user answers No to the replace or create question; every
    // other outcome leaves the method.
    for (;;) {
        std::optional<FileAnswer> answer = Dialogs().chooseFile(request);
        if (!answer || answer->files.empty()) {
            cancelled();
            return;
        }
        int chosenFilter = answer->filterIndex;
        std::vector<std::string> files = answer->files;
        // Completes a single name typed without an extension: "report" with the filter "*.txt"
        // becomes "report.txt". This has to precede the checks below, which must see the name that
        // will really be used. The index is tested because it can be 0 when there are no filters.
        if (save && files.size() == 1 && !hasExtension(files[0]) && chosenFilter >= 1 &&
            chosenFilter <= static_cast<int>(request.filters.size()))
            files[0] += DefaultExtensionOf(request.filters[static_cast<size_t>(chosenFilter - 1)].patterns);
        const std::string& first = files.front();
        // Asked before the overwrite question, so the user is not asked to confirm replacing a
        // file that is then refused.
        if (refuses && refuses(first)) {
            cancelled();
            return;
        }
        // Only the first file is looked up, also when several were chosen.
        bool exists = QFileInfo::exists(QString::fromStdString(first));
        if (save && exists && (flags_ & cdlOFNOverwritePrompt)) {
            std::string name = QFileInfo(QString::fromStdString(first)).fileName().toStdString();
            if (MsgBox(name + " already exists.\r\nDo you want to replace it?", vbYesNo | vbExclamation, title_) !=
                vbYes) {
                // The dialog opens again with the declined name filled in, so the user can alter
                // it.
                request.fileName = first;
                continue;
            }
        }
        if (!save && !exists && (flags_ & cdlOFNCreatePrompt)) {
            std::string name = QFileInfo(QString::fromStdString(first)).fileName().toStdString();
            if (MsgBox(name + "\r\nThis file does not exist.\r\nCreate the file?", vbYesNo | vbExclamation, title_) !=
                vbYes) {
                request.fileName = first;
                continue;
            }
        }
        // Reached only after the last way out, so a cancelled or refused dialog leaves both the
        // filter index and the file name as they were.
        filterIndex_ = chosenFilter;
        if (files.size() == 1) {
            fileName_ = files[0];
        } else {
            // The folder, then each name.
            char separator = (flags_ & cdlOFNExplorer) ? '\0' : ' ';
            // The folder comes from the first file alone, so the files are expected to share it.
            // Choosing /docs/a.txt and /docs/b.txt gives "/docs", "a.txt" and "b.txt" joined by
            // the separator. With the explorer flag that is a null character, so the name must be
            // read by its length and not as a C string.
            fileName_ = QFileInfo(QString::fromStdString(files[0])).absolutePath().toStdString();
            for (const std::string& file : files) {
                fileName_ += separator;
                fileName_ += QFileInfo(QString::fromStdString(file)).fileName().toStdString();
            }
        }
        return;
    }
}

void CommonDialog::ShowColor()
{
    // The stored colour counts as the starting point only with cdlCCRGBInit set.
    std::optional<uint32_t> chosen = Dialogs().chooseColor(color_, (flags_ & cdlCCRGBInit) != 0, Parent().window());
    if (!chosen) {
        cancelled();
        return;
    }
    color_ = *chosen;
}

void CommonDialog::ShowFont()
{
    FontChoice start = font_;
    // The control's colour property overrides the one remembered in the font, so a colour set
    // since the last dialog is used.
    start.color = color_;
    std::optional<FontChoice> chosen = Dialogs().chooseFont(start, flags_, Parent().window());
    if (!chosen) {
        cancelled();
        return;
    }
    font_ = *chosen;
    // The colour is taken over only when effects were asked for; otherwise the property keeps its
    // value, and the next ShowFont starts from it.
    if (flags_ & cdlCFEffects)
        color_ = chosen->color;
}

// With setup true the page setup dialog is asked for instead of the print dialog. The answer goes
// both into the control's properties and to the shared Printer.
void CommonDialog::ShowPrinter(bool setup)
{
    PrintRequest request;
    request.copies = copies_;
    request.fromPage = fromPage_;
    request.toPage = toPage_;
    request.minPage = minPage_;
    request.maxPage = maxPage_;
    request.flags = flags_;
    request.setupOnly = setup;
    request.owner = Parent().window();
    std::optional<PrintAnswer> chosen = Dialogs().choosePrint(request);
    if (!chosen) {
        cancelled();
        return;
    }
    copies_ = chosen->copies;
    fromPage_ = chosen->fromPage;
    toPage_ = chosen->toPage;
    // Replaces just the two range bits and keeps the others. If the page-range bit was set and the
    // answer says all pages, the bit is cleared, and no other flag from the answer gets through
    // the mask.
    flags_ = (flags_ & ~(cdlPDPageNums | cdlPDSelection)) | (chosen->flags & (cdlPDPageNums | cdlPDSelection));
    // An empty device name leaves the current printer selected.
    if (!chosen->deviceName.empty())
        Printer.DeviceName(chosen->deviceName);
    Printer.Copies(copies_);
}

// Cancelling gives an empty string and raises nothing, unlike the control with its cancel error
// switched on. A null owner opens the dialog without a parent window.
std::string BrowseForFolder(Form* owner, const std::string& title, const std::string& startFolder)
{
    std::optional<std::string> folder = Dialogs().chooseFolder(title, startFolder, owner ? owner->window() : nullptr);
    return folder.value_or(std::string());
}

} // namespace forms
