#pragma once
// The tool windows that work on one loaded file the user picks: a visible LayerCombo of names and
// a hidden hiddenfilenames of paths, entry for entry, one per record of Layers in table order. A
// window may start both lists with an entry for a new file ("-New File-" with an empty path);
// the refill keeps that entry first. Every such window derives from ToolWindowForm, which
// registers it while it exists, so the refill reaches each one that is open.
#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace mapwright {

// The entry for a new file at the head of a tool window's lists.
inline constexpr const char* kNewFileEntry = "-New File-";

class ToolWindowForm : public forms::Form {
public:
    // Whether the window's lists follow the loaded files while it is open, or only when its
    // launcher fills them.
    enum class Refill { WhileOpen, ByLauncherOnly };

    explicit ToolWindowForm(std::string name, Refill refill = Refill::WhileOpen);
    ~ToolWindowForm() override;

    forms::ComboBox LayerCombo{this, "LayerCombo", -1, forms::vbComboDropdownList};
    forms::ComboBox hiddenfilenames{this, "hiddenfilenames", -1, forms::vbComboDropdownList};

    // The tool takes the file now chosen in LayerCombo (run by every change of its choice).
    virtual void LayerCombo_Click() { }

    // Both lists start with the new-file entry.
    bool startsWithNewFile();
    // Refills both lists from Layers, keeping the chosen file by its path (or the new-file entry),
    // else the chosen position when it still exists. A hidden window keeps its lists.
    void refillFileLists();
    bool refilledWhileOpen() const { return refill_ == Refill::WhileOpen; }

private:
    Refill refill_;
};

// The tool windows that exist, oldest first.
const std::vector<ToolWindowForm*>& ToolWindows();
// Refills the lists of every open tool window that follows the loaded files.
void RefillToolWindowLists();

} // namespace mapwright
