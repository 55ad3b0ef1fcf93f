// The main window's closing questions: modified files, a running GPS transfer and an open window
// of downloaded tracks can each keep the program running.
#include <algorithm>

#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/status_line.h"

namespace mapwright {

void frmMainForm::Form_QueryUnload(int& Cancel, int /*UnloadMode*/)
{
    // Closing inside a call of the control (a long fill lets messages run in one) would take the
    // control and its engine away under that call: the close is asked again once it returns.
    if (ControlCallUnderWay()) {
        Cancel = 1;
        WhenControlCallsReturn([main = forms::FormPtr<frmMainForm>(this)] {
            if (main)
                forms::Unload(*main.get());
        });
        return;
    }
    const int count = std::min<int>(LayerCount, static_cast<int>(Layers.size()));
    for (int i = 0; i < count; ++i) {
        LayerRecord& layer = Layers[static_cast<size_t>(i)];
        if (!layer.Modified)
            continue;
        const int answer =
            forms::MsgBox("Save changes to " + layer.Path + "?", forms::vbYesNoCancel | forms::vbQuestion);
        if (answer == forms::vbCancel) {
            Cancel = 1;
            return;
        }
        if (answer != forms::vbYes)
            continue;
        double saved = -1;
        std::string path = layer.Path;
        forms::IgnoreErrors([&] { saved = saveLoadedFile(path); });
        // The program stays with the unsaved file. A failure was said by the save; here the
        // control's own question declined counts as a failed save too, and is said as one.
        if (!SaveLayerWrote(saved)) {
            if (saved == kSaveLayerDeclined)
                ShowWriteError(layer.Path);
            Cancel = 1;
            return;
        }
        // The user agreed to a file that keeps part of the data: the program ends all the same.
        layer.Modified = saved == kSaveLayerKeptPart;
        updateRow(static_cast<int16_t>(i));
    }
    if (handOffs_.receiverTransferUnderWay() &&
        forms::MsgBox("You are currently transferring to/from your GPS, are you sure you want to exit?",
            forms::vbYesNo | forms::vbQuestion) == forms::vbNo)
        Cancel = 1;
    const RoomEntry<RoomWindow>& merge = handOffs_.downloadedTrackMerge;
    forms::Form* downloaded = merge->loaded();
    if (downloaded && downloaded->Visible() &&
        forms::MsgBox("Warning: the Merge/Delete Tracks dialog is still active, data may be displayed on the map that "
                      "has not been saved.  Are you sure you want to exit?",
            forms::vbYesNo | forms::vbQuestion) == forms::vbNo) {
        downloaded->Show();
        Cancel = 1;
    }
}

} // namespace mapwright
