/*
 * Turns the flat list from mainMenuLines() into nested menus and control arrays, then fills two
 * toolbars with buttons and pictures. build() stores one Built per line in lines_ and records in
 * lineOfId_ where an id landed; lineOf() reads that index, and the lookup operators and wire() go
 * through it. Childless entries and control array entries start disabled until wire() attaches a
 * handler. wired_ runs parallel to lines_ and makes a second connection throw.
 */
#include "app/main/main_menus.h"

#include <QPixmap>
#include <QString>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/forms/form.h"

#include "app/main/main_mouse_tools.h"

// The pictures are compiled into the program's static library, whose unreferenced objects the
// linker would leave out.
static void loadToolbarPictureResources() { Q_INIT_RESOURCE(toolbar_pictures); }

namespace mapwright {
namespace {

// Every id the tree declares and one per tile server.
constexpr int kMenuIdCount = static_cast<int>(ServerEntryId(port::kTileServerRowCount));

// The position is the index within the mnuShade array, so reordering changes which quantity
// setShadeCheck() ticks: index 2 is "Speed".
const char* const kShadeCaptions[] = {
    "Shading OFF", "Elevation", "Speed", "Grade", "Heart Rate", "Cadence", "Power", "Temperature"};

struct ToggleButtonText {
    const char* key;
    const char* toolTip;
};
// Row order has to agree with the ToggleButton enum, where kToggleTrack is 1 for the first row and
// kToggle3d is 10 for the last.
const ToggleButtonText kToggleButtons[] = {
    {"ToggleTrack", "Toggle View Status (Tracks)"},
    {"ToggleWaypoints", "Toggle View Status (Waypoints)"},
    {"ToggleTrackNames", "Toggle View Staus (Track Names)"},
    {"ToggleMap", "Toggle View Status (Map)"},
    {"TogglePhotos", "Toggle View Status (Photos)"},
    {"ToggleShading", "Toggle Track Shading"},
    {"ToggleRelief", "Toggle Relief Shading"},
    {"ToggleDownloading", "Toggle Map Downloading"},
    {"ToggleArrows", "Toggle Directional Arrows"},
    {"Toggle3d", "Toggle 3D / 2D"},
};

QPixmap toolbarPicture(const std::string& name) { return QPixmap(QString(":/toolbar/%1.png").arg(name.c_str())); }

} // namespace

// Holds either entry or array, not both; the accessors test which pointer is set. line points into
// the table behind mainMenuLines(), which must outlive this object.
struct MainMenus::Built {
    const MenuLine* line = nullptr;
    std::unique_ptr<forms::Menu> entry;
    std::unique_ptr<forms::ControlArray<forms::Menu>> array;
};

MainMenus::MainMenus(forms::Form* form) : Toolbar1(form, "Toolbar1"), ToolbarSelectShow(form, "ToolbarSelectShow")
{
    build(form);
    // Has to come before the two button methods, since a QPixmap made from an unregistered ":/"
    // path is null and raises no exception.
    loadToolbarPictureResources();
    addMouseToolButtons();
    addViewToggleButtons();
}

// The order in which a vector destroys its elements is not specified, so popping from the back
// fixes it; a child's line follows its menu's line.
MainMenus::~MainMenus()
{
    // Children before the menus holding them, as the form's own members would go.
    while (!lines_.empty())
        lines_.pop_back();
}

void MainMenus::build(forms::Form* form)
{
    // -1 marks an id without a line, which lineOf() turns into std::out_of_range.
    lineOfId_.assign(kMenuIdCount, -1);
    const std::span<const MenuLine> menuLines = mainMenuLines();
    lines_.reserve(menuLines.size());
    // The entry that holds the next line at each depth.
    std::vector<forms::Menu*> holders;
    int separators = 0;
    for (const MenuLine& line : menuLines) {
        Built built;
        built.line = &line;
        // A line at depth 2 hangs under holders[1], the latest single entry at depth 1. at()
        // throws if a line is deeper than the holders reach.
        forms::Menu* holder = line.depth > 0 ? holders.at(static_cast<size_t>(line.depth - 1)) : nullptr;
        if (line.separator) {
            // The counter is not reset per menu. A separator needs depth 1 or more, because holder
            // is dereferenced here.
            const std::string name = holder->Name() + "Sep" + std::to_string(++separators);
            built.entry = std::make_unique<forms::Menu>(holder, name, "-");
        } else if (line.count > 0) {
            built.array = holder ? std::make_unique<forms::ControlArray<forms::Menu>>(holder, line.name, line.count)
                                 : std::make_unique<forms::ControlArray<forms::Menu>>(form, line.name, line.count);
        } else {
            built.entry = holder ? std::make_unique<forms::Menu>(holder, line.name, line.caption)
                                 : std::make_unique<forms::Menu>(form, line.name, line.caption);
            // Shrinking drops the deeper holders of the previous branch, so a later line cannot
            // attach to them.
            holders.resize(static_cast<size_t>(line.depth) + 1);
            holders[static_cast<size_t>(line.depth)] = built.entry.get();
        }
        // A separator carries its menu's id; recording it would redirect that id to the separator.
        if (!line.separator)
            lineOfId_[static_cast<size_t>(line.id)] = static_cast<int>(lines_.size());
        lines_.push_back(std::move(built));
    }
    // This is a second pass because Children() is complete only once the whole tree is built. An
    // entry with children stays enabled so that it can open; a childless one waits for wire().
    for (Built& built : lines_) {
        const MenuLine& line = *built.line;
        if (built.entry && !line.separator) {
            forms::Menu& entry = *built.entry;
            if (*line.shortcut)
                entry.Shortcut(line.shortcut);
            if (line.flags & kMenuChecked)
                entry.Checked(true);
            if (line.flags & kMenuHidden)
                entry.Visible(false);
            if (entry.Children().empty())
                entry.Enabled(false);
        }
        if (built.array)
            for (int i = 0; i < line.count; ++i)
                (*built.array)(i).Enabled(false);
    }
    for (int i = 0; i < static_cast<int>(std::size(kShadeCaptions)); ++i) {
        (*this)(MenuId::mnuShade, i).Caption(kShadeCaptions[i]);
        (*this)(MenuId::mnuShade, i).Checkable(true);
    }
    (*this)(MenuId::mnuShade, 0).Checked(true);
}

int MainMenus::lineOf(MenuId id) const
{
    const auto at = static_cast<size_t>(id);
    if (at >= lineOfId_.size() || lineOfId_[at] < 0)
        throw std::out_of_range("no such menu entry");
    return lineOfId_[at];
}

forms::Menu& MainMenus::operator[](MenuId id) const
{
    const Built& built = lines_[static_cast<size_t>(lineOf(id))];
    if (!built.entry)
        throw std::logic_error(std::string(built.line->name) + " is a control array");
    return *built.entry;
}

forms::ControlArray<forms::Menu>& MainMenus::array(MenuId id) const
{
    const Built& built = lines_[static_cast<size_t>(lineOf(id))];
    if (!built.array)
        throw std::logic_error(std::string(built.line->name) + " is not a control array");
    return *built.array;
}

forms::Menu& MainMenus::operator()(MenuId id, int index) const { return array(id)(index); }

void MainMenus::markWired(MenuId id)
{
    const auto line = static_cast<size_t>(lineOf(id));
    // The first call sizes this to all lines, filled with false; later calls change nothing
    // because lines_ no longer grows.
    wired_.resize(lines_.size());
    if (wired_[line])
        throw std::logic_error(std::string("the menu entry ") + lines_[line].line->name + " is connected twice");
    wired_[line] = true;
}

void MainMenus::wire(MenuId id, std::function<void()> click)
{
    markWired(id);
    forms::Menu& entry = (*this)[id];
    entry.Click = std::move(click);
    if (!(lines_[static_cast<size_t>(lineOf(id))].line->flags & kMenuTitle))
        entry.Enabled(true);
}

void MainMenus::wire(MenuId id, std::function<void(int index)> click)
{
    markWired(id);
    forms::ControlArray<forms::Menu>& entries = array(id);
    entries.on(&forms::Menu::Click, click);
    const int count = lines_[static_cast<size_t>(lineOf(id))].line->count;
    for (int i = 0; i < count; ++i)
        entries(i).Enabled(true);
}

void MainMenus::addMouseToolButtons()
{
    for (const MouseTool& tool : mouseTools()) {
        forms::ToolbarButton& added = Toolbar1.AddButton(0, tool.key, "", forms::tbrButtonGroup);
        added.ToolTipText(tool.toolTip);
        // For "pan" the hot list gets :/toolbar/pan_hot.png and the normal list :/toolbar/pan.png,
        // both under the key "pan".
        toolHotPictures.Add(toolbarPicture(std::string(tool.key) + "_hot"), tool.key);
        added.Image(toolPictures.Add(toolbarPicture(tool.key), tool.key));
    }
    Toolbar1.ImageList(&toolPictures);
    Toolbar1.HotImageList(&toolHotPictures);
}

void MainMenus::addViewToggleButtons()
{
    for (const ToggleButtonText& button : kToggleButtons) {
        forms::ToolbarButton& added = ToolbarSelectShow.AddButton(0, button.key, "", forms::tbrCheck);
        added.ToolTipText(button.toolTip);
        added.Image(toolbarPictures.Add(toolbarPicture(button.key), button.key));
    }
    ToolbarSelectShow.ImageList(&toolbarPictures);
}

void setShadeCheck(MainMenus& menus, int index)
{
    // An index outside 0 to 7 leaves all the entries unticked.
    for (int i = 0; i < static_cast<int>(std::size(kShadeCaptions)); ++i)
        menus(MenuId::mnuShade, i).Checked(i == index);
}

} // namespace mapwright
