/*
 * Holds the list's column settings in one global table and supplies the captions and widths they
 * fall back on. The resets copy a column's defaults into the table, and ValidateListColumns does
 * so only for entries whose position is out of range. An entry starts at position 0, so validation
 * also fills the entries that nothing has set.
 */
#include "app/shell/list_columns.h"

namespace mapwright {

ListColumn ListColumns[kListColumnCount + 1];

namespace {

struct ColumnDefault {
    const char* caption;
    int32_t width;
};
// Length, Date and Pace hold the widest texts a file gives in either unit system ("10000.000 km",
// "12-31-2026", "10:00 min/mi").
const ColumnDefault kColumnDefaults[kListColumnCount + 1] = {{"", 0}, {"Name", 2820}, {"Length", 1440},
    {"Moving Time", 1125}, {"Climbing Elev.", 1185}, {"Avg. Speed", 1065}, {"Color", 735}, {"Date", 1140},
    {"Max Speed", 1170}, {"#Points", 795}, {"Total Time", 990}, {"Stopped Time", 1320}, {"Uphill Time", 1095},
    {"Downhill Time", 1260}, {"Flat Time", 960}, {"Uphill Dist", 1050}, {"Downhill Dist", 1155}, {"Flat Dist", 990},
    {"Uphill Grade", 1215}, {"Downhill Grade", 1395}, {"Descending Elev.", 1500}, {"Difficulty Index", 1300},
    {"Effort Index", 1300}, {"Pace", 1380}, {"Path", 2000}};

} // namespace

const char* ListColumnCaption(int id) { return id >= 1 && id <= kListColumnCount ? kColumnDefaults[id].caption : ""; }

int32_t ListColumnDefaultWidth(int id) { return id >= 1 && id <= kListColumnCount ? kColumnDefaults[id].width : 0; }

float ListColumnWidthToShow(int id, float captionWidth)
{
    // The id indexes the table unchecked, so it must be a valid one. Name at its default of 2820
    // with a caption needing 3000 is shown at 3000; stored at 2500, it stays at 2500.
    const float stored = static_cast<float>(ListColumns[id].colwidth);
    return ListColumns[id].colwidth == ListColumnDefaultWidth(id) && captionWidth > stored ? captionWidth : stored;
}

void ResetListColumn(int id)
{
    ListColumn& c = ListColumns[id];
    c.Caption = ListColumnCaption(id);
    c.pos = static_cast<int16_t>(id);
    c.realpos = static_cast<int16_t>(id);
    c.show = true;
    c.colwidth = ListColumnDefaultWidth(id);
}

void ResetListColumns()
{
    for (int id = 1; id <= kListColumnCount; ++id)
        ResetListColumn(id);
}

void ValidateListColumns()
{
    // The whole entry is reset, width and visibility included, and may land on a position another
    // column already holds.
    for (int id = 1; id <= kListColumnCount; ++id)
        if (ListColumns[id].pos < 1 || ListColumns[id].pos > kListColumnCount)
            ResetListColumn(id);
}

} // namespace mapwright
