/*
 * Rebuilds the paired file lists of the tool windows from Layers while keeping each window's
 * choice. A window is looked up by form name among the loaded forms, and one that is hidden or
 * lacks either combo box is left alone. The selection is read first, both lists are emptied and
 * refilled in step, and the choice is put back by path or, failing that, by position.
 */
#include "app/files/dialog_layers.h"

#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/list_controls.h"
#include "platform/forms/runtime.h"

#include "app/shell/app_records.h"

namespace mapwright {
namespace {

forms::ComboBox* comboOf(forms::Form& window, const char* name)
{
    return dynamic_cast<forms::ComboBox*>(window.ControlByName(name));
}

} // namespace

void updateDialogLayer(const std::string& sFormName)
{
    forms::Form* window = nullptr;
    for (forms::Form* form : forms::Forms())
        if (form->Name() == sFormName)
            window = form;
    if (!window || !window->Visible())
        return;
    forms::ComboBox* names = comboOf(*window, "LayerCombo");
    forms::ComboBox* paths = comboOf(*window, "hiddenfilenames");
    if (!names || !paths)
        return;
    int selected = -1;
    std::string selectedPath;
    forms::IgnoreErrors([&] {
        selected = paths->ListIndex();
        selectedPath = selected >= 0 ? paths->List(selected) : std::string();
    });
    forms::IgnoreErrors([&] { paths->Clear(); });
    forms::IgnoreErrors([&] { names->Clear(); });
    bool restored = false;
    for (int i = 0; i < LayerCount; ++i) {
        const LayerRecord& record = Layers[static_cast<size_t>(i)];
        forms::IgnoreErrors([&] { paths->AddItem(record.Path); });
        forms::IgnoreErrors([&] { names->AddItem(record.Name); });
        if (selected >= 0 && record.Path == selectedPath) {
            forms::IgnoreErrors([&] { paths->ListIndex(i); });
            forms::IgnoreErrors([&] { names->ListIndex(i); });
            restored = true;
        }
    }
    // The chosen path is gone from Layers, so its position is kept instead. With three files and
    // row 1 removed, 1 < 2 selects the file that moved up; with row 2 removed, 2 < 2 fails and no
    // row is set.
    if (!restored && selected < paths->ListCount()) {
        forms::IgnoreErrors([&] { paths->ListIndex(selected); });
        forms::IgnoreErrors([&] { names->ListIndex(selected); });
    }
}

void updateDialogLayers()
{
    for (const char* name : {"frmAthlete", "frmClimb", "frmLap", "WPDialog", "GPSDialog", "frmPower", "frmGeosnap"})
        updateDialogLayer(name);
}

} // namespace mapwright
