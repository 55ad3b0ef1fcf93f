/*
 * Keeps a register of the existing tool windows and rebuilds their file lists from the loaded
 * files. Each window enters the register in its constructor and leaves it in its destructor, so
 * the register holds plain pointers and owns nothing. A refill goes through the register and
 * rebuilds the two parallel lists of each visible window that follows the files. It then restores
 * the earlier choice, which can run the tool's own click handler.
 */
#include "app/files/tool_windows.h"

#include <algorithm>

#include "app/shell/app_records.h"

namespace mapwright {
namespace {

// A static inside the function exists from the first call on, so a window can register whatever
// the order in which global objects are set up.
std::vector<ToolWindowForm*>& toolWindows()
{
    static std::vector<ToolWindowForm*> windows;
    return windows;
}

} // namespace

ToolWindowForm::ToolWindowForm(std::string name, Refill refill) : forms::Form(std::move(name)), refill_(refill)
{
    toolWindows().push_back(this);
    hiddenfilenames.Visible(false);
    // A choice in the list, the user's or a refill's, reaches the tool.
    LayerCombo.Click = [this] { LayerCombo_Click(); };
}

ToolWindowForm::~ToolWindowForm() { std::erase(toolWindows(), this); }

const std::vector<ToolWindowForm*>& ToolWindows() { return toolWindows(); }

// Both lists must agree on the entry. The counts are tested before entry 0 is read, and an error
// leaves the answer false.
bool ToolWindowForm::startsWithNewFile()
{
    bool starts = false;
    forms::IgnoreErrors([&] {
        starts = LayerCombo.ListCount() > 0 && hiddenfilenames.ListCount() > 0 && LayerCombo.List(0) == kNewFileEntry &&
            hiddenfilenames.List(0).empty();
    });
    return starts;
}

void ToolWindowForm::refillFileLists()
{
    if (!IsLoaded() || !Visible())
        return;
    // The old state has to be read before the lists are cleared below. The offset puts record i at
    // entry i + 1 when the new-file entry leads.
    const bool newFileFirst = startsWithNewFile();
    const int first = newFileFirst ? 1 : 0;
    int selected = -1;
    std::string selectedPath;
    forms::IgnoreErrors([&] {
        selected = hiddenfilenames.ListIndex();
        selectedPath = selected >= 0 ? hiddenfilenames.List(selected) : std::string();
    });
    // The hidden path is selected first, because choosing in LayerCombo runs the tool's handler,
    // which then finds both lists on the same entry. Separate error guards let one selection go
    // ahead if the other fails.
    auto select = [&](int index) {
        forms::IgnoreErrors([&] { hiddenfilenames.ListIndex(index); });
        forms::IgnoreErrors([&] { LayerCombo.ListIndex(index); });
    };
    forms::IgnoreErrors([&] { hiddenfilenames.Clear(); });
    forms::IgnoreErrors([&] { LayerCombo.Clear(); });
    if (newFileFirst) {
        forms::IgnoreErrors([&] { hiddenfilenames.AddItem(""); });
        forms::IgnoreErrors([&] { LayerCombo.AddItem(kNewFileEntry); });
    }
    // The new-file entry stays chosen: its empty path names no loaded file.
    bool restored = newFileFirst && selected == 0;
    if (restored)
        select(0);
    for (int i = 0; i < LayerCount; ++i) {
        const LayerRecord& record = Layers[static_cast<size_t>(i)];
        forms::IgnoreErrors([&] { hiddenfilenames.AddItem(record.Path); });
        forms::IgnoreErrors([&] { LayerCombo.AddItem(record.Name); });
        // The record is already in both lists, so its index exists. With the new-file entry first,
        // record 2 is selected as entry 3. Once restored, a second record with the same path is
        // passed over.
        if (!restored && selected >= first && record.Path == selectedPath) {
            select(first + i);
            restored = true;
        }
    }
    // The chosen file is gone, so its old position is used if it still exists: position 3 needs at
    // least four entries. A selection of -1 passes the test too and leaves nothing chosen.
    if (!restored && selected < hiddenfilenames.ListCount())
        select(selected);
}

void RefillToolWindowLists()
{
    // A refill can run a window's handlers; a window that closes meanwhile leaves the list.
    const std::vector<ToolWindowForm*> windows = toolWindows();
    // The register is searched before the pointer is used, since a window destroyed by an earlier
    // refill is still in the copy. A window created during the loop is not in the copy and is not
    // refilled here.
    for (ToolWindowForm* window : windows)
        if (std::ranges::find(toolWindows(), window) != toolWindows().end() && window->refilledWhileOpen())
            window->refillFileLists();
}

} // namespace mapwright
