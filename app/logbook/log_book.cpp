// The log book's place in the program: the main window's "Log Book" entry, the file list's "Add
// to Log Book", and the automatic add of the next file loaded.
#include "app/logbook/log_book.h"

#include "platform/forms/msgbox.h"

#include "app/logbook/frmCalander.h"
#include "app/logbook/log_entries.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/shell/app_records.h"

namespace mapwright {
namespace {

void cmdCalender_Click() { frmCalander->Show(); }

// Each selected file of the loaded-file list, from the last row up, after a question.
void mnuRightAddLog_Click(frmMainForm& main)
{
    for (int i = main.activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = main.activeTracks.ListItems(i);
        if (!row.Selected())
            continue;
        const std::string key = row.Key();
        const int index = FindLayerIndex(key);
        if (index < 0)
            continue;
        const std::string question = "Add " + Layers[static_cast<size_t>(index)].Path + " to Log Book?";
        if (forms::MsgBox(question, forms::vbYesNo) == forms::vbYes)
            addLayerToLog(static_cast<int16_t>(FindLayerIndex(key)));
    }
}

// The figures of the file loaded last arrived: the file a download asked for goes into the log.
void logFileAskedFor()
{
    if (!AddNextLayerToLog)
        return;
    AddNextLayerToLog = false;
    addLastLayerToLog();
}

const RoomConnection kLogBookRoom{[](frmMainForm& main) {
    AddNextLayerToLog = false;
    ClearLogEntries();
    main.handOffs().logNextLoadedFile.set([](bool log) { AddNextLayerToLog = log; });
    main.handOffs().fileFiguresArrived.set(logFileAskedFor);
    main.handOffs().loggedOn.set(LoggedOn);
    main.menus().wire(MenuId::cmdCalender, [] { cmdCalender_Click(); });
    main.menus().wire(MenuId::mnuRightAddLog, [&main] { mnuRightAddLog_Click(main); });
}};

} // namespace

bool AddNextLayerToLog = false;

void addLastLayerToLog() { frmCalander->addLastLayerToLog(); }

void addLayerToLog(int16_t layerIndex) { frmCalander->addLayerToLog(layerIndex); }

} // namespace mapwright
