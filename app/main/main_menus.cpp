#include "app/main/main_menus.h"

#include <QPixmap>
#include <QString>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/forms/form.h"

#include "app/main/main_mouse_tools.h"

// The pictures are compiled into the program's static library, whose unreferenced objects the
// linker would leave out.
static void loadToolbarPictureResources() { Q_INIT_RESOURCE(toolbar_pictures); }

namespace mapwright {
namespace {

#define MW_MENU_LINE(depth, id, caption, shortcut, flags) {depth, MenuId::id, #id, caption, shortcut, flags, 0, false},
#define MW_MENU_ARRAY_LINE(depth, id, count, flags) {depth, MenuId::id, #id, "", "", flags, count, false},
#define MW_SEPARATOR_LINE(depth) {depth, MenuId{}, "", "-", "", 0, 0, true},
constexpr MenuLine kTreeLines[] = {MAPWRIGHT_MAIN_MENU_TREE(MW_MENU_LINE, MW_MENU_ARRAY_LINE, MW_SEPARATOR_LINE)};
#undef MW_MENU_LINE
#undef MW_MENU_ARRAY_LINE
#undef MW_SEPARATOR_LINE

constexpr int kMenuIdCount = static_cast<int>(ServerEntryId(port::kTileServerRowCount));

constexpr bool isTreeEntry(std::string_view name)
{
    for (const MenuLine& line : kTreeLines)
        if (!line.separator && line.count == 0 && name == line.name)
            return true;
    return false;
}

constexpr bool hasMenuEntry(int server) { return port::kTileServerRows[server].menu.choice != port::kNoMenuEntry; }

// The server whose entry has that name; -1 when none has.
constexpr int serverWithEntry(std::string_view name)
{
    for (int n = 0; n < port::kTileServerRowCount; ++n)
        if (hasMenuEntry(n) && name == port::kTileServerRows[n].menu.name)
            return n;
    return -1;
}

// Each server entry has a name of its own and is listed above an entry the tree declares, or above
// another server's entry that in turn leads to one.
constexpr bool everyServerEntryHasItsPlace()
{
    for (int n = 0; n < port::kTileServerRowCount; ++n) {
        if (!hasMenuEntry(n))
            continue;
        const port::MapMenuEntry& entry = port::kTileServerRows[n].menu;
        if (!entry.name || !entry.caption || isTreeEntry(entry.name) || serverWithEntry(entry.name) != n)
            return false;
        const char* above = entry.above;
        for (int steps = 0; above && !isTreeEntry(above); ++steps) {
            const int next = serverWithEntry(above);
            if (next < 0 || steps == port::kTileServerRowCount)
                return false;
            above = port::kTileServerRows[next].menu.above;
        }
        if (!above)
            return false;
    }
    return true;
}
static_assert(everyServerEntryHasItsPlace(),
    "a tile server's Map-menu entry needs a name of its own and an entry to be listed above");

// The server entries listed right above the entry named `name`, each after those above it.
void addServerEntriesAbove(std::string_view name, int depth, std::vector<MenuLine>& lines)
{
    for (int n = 0; n < port::kTileServerRowCount; ++n) {
        const port::MapMenuEntry& entry = port::kTileServerRows[n].menu;
        if (!hasMenuEntry(n) || name != entry.above)
            continue;
        addServerEntriesAbove(entry.name, depth, lines);
        const unsigned flags = entry.hidden ? kMenuHidden : 0u;
        lines.push_back({depth, ServerEntryId(n), entry.name, entry.caption, "", flags, 0, false});
    }
}

std::vector<MenuLine> treeWithServerEntries()
{
    std::vector<MenuLine> lines;
    for (const MenuLine& line : kTreeLines) {
        if (!line.separator && line.count == 0)
            addServerEntriesAbove(line.name, line.depth, lines);
        lines.push_back(line);
    }
    return lines;
}

const char* const kShadeCaptions[] = {
    "Shading OFF", "Elevation", "Speed", "Grade", "Heart Rate", "Cadence", "Power", "Temperature"};

struct ToggleButtonText {
    const char* key;
    const char* toolTip;
};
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

std::span<const MenuLine> mainMenuLines()
{
    static const std::vector<MenuLine> lines = treeWithServerEntries();
    return lines;
}

struct MainMenus::Built {
    const MenuLine* line = nullptr;
    std::unique_ptr<forms::Menu> entry;
    std::unique_ptr<forms::ControlArray<forms::Menu>> array;
};

MainMenus::MainMenus(forms::Form* form) : Toolbar1(form, "Toolbar1"), ToolbarSelectShow(form, "ToolbarSelectShow")
{
    build(form);
    loadToolbarPictureResources();
    addMouseToolButtons();
    addViewToggleButtons();
}

MainMenus::~MainMenus()
{
    // Children before the menus holding them, as the form's own members would go.
    while (!lines_.empty())
        lines_.pop_back();
}

void MainMenus::build(forms::Form* form)
{
    lineOfId_.assign(kMenuIdCount, -1);
    const std::span<const MenuLine> menuLines = mainMenuLines();
    lines_.reserve(menuLines.size());
    // The entry that holds the next line at each depth.
    std::vector<forms::Menu*> holders;
    int separators = 0;
    for (const MenuLine& line : menuLines) {
        Built built;
        built.line = &line;
        forms::Menu* holder = line.depth > 0 ? holders.at(static_cast<size_t>(line.depth - 1)) : nullptr;
        if (line.separator) {
            const std::string name = holder->Name() + "Sep" + std::to_string(++separators);
            built.entry = std::make_unique<forms::Menu>(holder, name, "-");
        } else if (line.count > 0) {
            built.array = holder ? std::make_unique<forms::ControlArray<forms::Menu>>(holder, line.name, line.count)
                                 : std::make_unique<forms::ControlArray<forms::Menu>>(form, line.name, line.count);
        } else {
            built.entry = holder ? std::make_unique<forms::Menu>(holder, line.name, line.caption)
                                 : std::make_unique<forms::Menu>(form, line.name, line.caption);
            holders.resize(static_cast<size_t>(line.depth) + 1);
            holders[static_cast<size_t>(line.depth)] = built.entry.get();
        }
        if (!line.separator)
            lineOfId_[static_cast<size_t>(line.id)] = static_cast<int>(lines_.size());
        lines_.push_back(std::move(built));
    }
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
    for (int i = 0; i < static_cast<int>(std::size(kShadeCaptions)); ++i)
        (*this)(MenuId::mnuShade, i).Caption(kShadeCaptions[i]);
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
    for (int i = 0; i < static_cast<int>(std::size(kShadeCaptions)); ++i)
        menus(MenuId::mnuShade, i).Checked(i == index);
}

} // namespace mapwright
