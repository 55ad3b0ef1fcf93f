#pragma once
// The main window's lower pane of loaded files: the file browser, its buttons and the
// loaded-file list, with the commands that load, list, rename, save and unload files. The main
// window is built on it; what the pane asks of the window above it (its menus and toolbar) are
// the pure virtual members, and what the windows of later rooms do when a file changes the window
// above passes on (the virtual notices, which do nothing here). The files' data lives in the control; the pane keeps Layers and its rows in
// step with the control's events.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

#include "app/shell/settings_lists.h"

namespace mapwright {

class ControlEvents;

// A new file's path chosen in a save dialog that is a loaded file (other than `saved`, the file
// being saved) is refused with the already-loaded message; answers whether it was. Given to the
// dialog (CommonDialog::ShowSave), so that the refusal comes before any question about replacing.
bool RefusedAsLoaded(const std::string& path, const std::string& saved = {});

class FilesPaneForm : public forms::Form {
public:
    explicit FilesPaneForm(std::string name) : forms::Form(std::move(name)) { }

    forms::DriveListBox Drive1{this, "Drive1"};
    forms::DirListBox Dir1{this, "Dir1"};
    forms::FileListBox File1{this, "File1"};
    forms::ListView fileView{this, "fileView"};
    forms::PictureBox picAddRemove{this, "picAddRemove"};
    forms::CommandButton cmdAddTrack{&picAddRemove, "cmdAddTrack"};
    forms::CommandButton cmdAddDir{&picAddRemove, "cmdAddDir"};
    forms::CommandButton cmdRemoveTrack{&picAddRemove, "cmdRemoveTrack"};
    forms::ListView activeTracks{this, "activeTracks"};
    forms::CommonDialog comDlg{this, "comDlg"};

    // The lower pane, and its left part, are collapsed.
    bool bMinimized = false;
    bool bLeftMinimized = false;
    int16_t LastUpdatedLayer = 0;
    bool ListHasFocus = false;

    // Connects the loaded-file table's handlers of the control's events.
    void connectFileEvents(ControlEvents& events);

    // The loaded-file table's handlers (layer_table.cpp).
    void GPS_updateLayer(const std::string& filename, double length, int32_t numPoints, int32_t color,
        const std::string& time, double climb, double descend, double avgspeed, const std::string& date,
        int16_t enabled, int16_t highlighted, int16_t modified);
    void GPS_updateLayerP2(int16_t isGraph, const std::string& movingtime, const std::string& stoppedtime,
        const std::string& uptime, const std::string& downtime, const std::string& flattime, const std::string& pace,
        double maxspeed, double updist, double downdist, double flatdist, double upgrade, double downgrade,
        double toughness, double effort);
    // The loaded-file list (layer_list.cpp); updateRow refreshes the row of Layers(index).
    void updateRow(int16_t index);
    // Builds the list again from nothing: the shown columns of ListColumns in the order of their
    // realpos, then one row per loaded file with its texts in the units now chosen.
    void RebuildFileList();
    void activeTracks_ColumnClick(forms::ColumnHeader& column);
    void enableSelectedFiles();
    void disableSelectedFiles();
    void centerOnSelectedFiles();
    // The map menus' "Highlight File in Active List": selects only the right-clicked file's row.
    void highlightInActiveList();
    // Opens or raises the property window of a loaded file (layer_properties.cpp).
    void layerProperties(const std::string& path, bool forceFill, int32_t trackNum);
    // Adding and removing files, the file browser (file_browser.cpp).
    void dropFiles(const std::vector<std::string>& paths);
    // Moves the map onto one loaded file: a file the user has just opened is what they look for.
    void bringFileIntoView(const std::string& path);
    void cmdAddTrack_Click();
    void cmdAddDir_Click();
    void cmdRemoveTrack_Click();
    void Dir1_Change();
    void Drive1_Change();
    void RefreshFileView();
    // A loaded file was written under another name (renamed in the list, saved as, or saved
    // elsewhere as it could not be written in place): the browser shows the folder as the write
    // and the removal of the old file left it.
    void fileWrittenUnderNewName();
    // Opening and saving (file_open.cpp, file_save.cpp).
    void mnuOpen_Click();
    void mnuNew_Click();
    void mnuReloadSingle_Click();
    void mnuExplore_Click();
    void mnuSaveSel_Click();
    void mnuSaveAsSingle_Click();
    // Saves a loaded file under its own name, saying how it went; a failure is said. A file the
    // user may not write is not replaced: the user is told why and asked whether to save it under
    // another name, and `path` becomes the name it is then known by. saveLayer's answer, or
    // kSaveLayerDeclined when nothing was saved under a name the file keeps and nothing failed.
    double saveLoadedFile(std::string& path);
    // Save As of one loaded file (its list row's key): the name asked in the file's folder, the
    // file written under it and, unless it was written as an export, known by it from now on
    // (`renamed`). saveLayer's answer, or kSaveLayerDeclined for a cancelled question; a failure
    // is said.
    double saveLoadedFileAs(const std::string& key, std::string& renamed);
    void mnuSaveAll_Click();
    void mnuMergeFiles_Click();
    void mnuSaveSegAs_Click();
    // What the list shows, for the settings written at exit.
    ShownFileList shownFileList();

protected:
    // The width a shown column's header gets when the list is rebuilt (twips): its stored width,
    // or its caption's in the list's font when the default width is too narrow for it.
    float shownColumnWidth(int id);
    // A value cell of a shown column, its column widened when the text would be cut.
    void showValueCell(forms::ListItem& row, int id, const std::string& text);
    // The list's row menus: the one of several selected files, or of the one file clicked.
    virtual void showFileRowMenu(bool severalFiles) = 0;
    // Presses or releases a button of the view-toggle toolbar by its key.
    virtual void setViewToggle(const char* key, bool pressed) = 0;
    // A file's summary arrived again (its property window may refresh).
    virtual void fileSummaryArrived(const std::string& /*path*/) { }
    // A file is known by a new path from now on.
    virtual void fileRenamed(const std::string& /*oldPath*/, const std::string& /*newPath*/) { }
    // The second half of a file's summary arrived (its figures; LastUpdatedLayer names the file).
    virtual void fileFiguresArrived() { }
    // Opens or raises a file's property window.
    virtual void openFileProperties(const std::string& /*path*/, bool /*forceFill*/, int32_t /*trackNum*/) { }

    void activeTracks_AfterLabelEdit(int& Cancel, std::string& NewString);
    void activeTracks_MouseDown(int Button, int Shift, float X, float Y);
    void activeTracks_KeyDown(int& KeyCode, int Shift);
    void Form_OLEDragDrop(const std::vector<std::string>& files) override;

private:
    void renameRow(forms::ListItem& row, const std::string& newText, int& Cancel, bool& stop);
    void refillFileView(bool reread);
    void sortByColumn(int column, int order);
};

} // namespace mapwright
