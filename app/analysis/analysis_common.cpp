/*
 * Puts a tool window to work on one of the loaded files. A launcher first asks FileLoadedElse,
 * then LaunchOnLoadedFile fills LayerCombo and hiddenfilenames row for row from Layers, so that
 * one index serves all three. FollowChosenLayer later keeps the hidden list level with the combo.
 */
#include "app/analysis/analysis_common.h"

#include "platform/forms/control_host.h"
#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"

namespace mapwright {

bool FileLoadedElse(const std::string& refusal)
{
    if (LayerCount > 0)
        return true;
    forms::MsgBox(refusal, forms::vbCritical);
    return false;
}

void LaunchOnLoadedFile(ToolWindowForm& window)
{
    // Emptied whether shown or not, so that a second opening never lists a file twice.
    window.hiddenfilenames.Clear();
    window.LayerCombo.Clear();
    for (int i = 0; i < LayerCount; ++i) {
        window.hiddenfilenames.AddItem(Layers[static_cast<size_t>(i)].Path);
        window.LayerCombo.AddItem(Layers[static_cast<size_t>(i)].Name);
    }
    window.Show();
    // Row 0 has to exist by now, which is why the launchers ask FileLoadedElse first.
    window.LayerCombo.ListIndex(0);
    if (frmMainForm* main = MainWindow())
        for (int row = main->activeTracks.ListItems.Count(); row >= 1; --row)
            if (main->activeTracks.ListItems(row).Selected()) {
                const int index = FindLayerIndex(main->activeTracks.ListItems(row).Key());
                if (index >= 0)
                    window.LayerCombo.ListIndex(index);
                break;
            }
    // Called outright once the form is loaded, since the handlers in frmAthlete and frmClimb
    // return early before that.
    window.LayerCombo_Click();
}

int FollowChosenLayer(ToolWindowForm& window)
{
    const int index = window.LayerCombo.ListIndex();
    // An index of -1 passes this test too and so clears the hidden choice along with the combo's.
    if (index < window.hiddenfilenames.ListCount())
        window.hiddenfilenames.ListIndex(index);
    return index;
}

void ChooseSelectedRows(ToolWindowForm& window)
{
    frmMainForm* main = MainWindow();
    if (!main || !window.IsLoaded())
        return;
    // There is no break: with rows 2 and 5 selected, 5 is chosen first and 2 then replaces it.
    for (int row = main->activeTracks.ListItems.Count(); row >= 1; --row)
        if (main->activeTracks.ListItems(row).Selected()) {
            const int index = FindLayerIndex(main->activeTracks.ListItems(row).Key());
            if (index >= 0 && index < window.LayerCombo.ListCount())
                window.LayerCombo.ListIndex(index);
        }
}

} // namespace mapwright
