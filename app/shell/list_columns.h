#pragma once
// The columns of the loaded-file list: where each of the 24 stands, whether it is shown and how
// wide it is (twips), as the settings keep them, and the value each one shows.
#include <cstdint>
#include <string>

namespace mapwright {

struct ListColumn {
    std::string Caption;
    int16_t pos = 0; // place in the configured order, 1 to 24
    bool show = true;
    int16_t realpos = 0; // 1-based number of the column's header in the list
    int32_t colwidth = 0;
};

inline constexpr int kListColumnCount = 24;
// Entries 1 to 24; entry 0 is unused.
extern ListColumn ListColumns[kListColumnCount + 1];

// Column ids by the value they show.
enum ListColumnId : int {
    colName = 1,
    colLength,
    colMovingTime,
    colClimb,
    colAvgSpeed,
    colColor,
    colDate,
    colMaxSpeed,
    colPoints,
    colTotalTime,
    colStoppedTime,
    colUpTime,
    colDownTime,
    colFlatTime,
    colUpDist,
    colDownDist,
    colFlatDist,
    colUpGrade,
    colDownGrade,
    colDescend,
    colToughness,
    colEffort,
    colPace,
    colPath,
};

const char* ListColumnCaption(int id);
int32_t ListColumnDefaultWidth(int id);
// The width a column is shown at: the stored one, but a column still at its default width gets at
// least the room its caption needs (the defaults fit a smaller font than many desktops use). A
// width the user chose stands as it is.
float ListColumnWidthToShow(int id, float captionWidth);
// Column id at its defaults.
void ResetListColumn(int id);
void ResetListColumns();
// Puts every column whose position is outside 1 to 24 back to its defaults; columns in place keep
// their values, even two that share a position.
void ValidateListColumns();

} // namespace mapwright
