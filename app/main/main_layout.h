#pragma once
// Pieces of the main window's layout that depend on numbers alone.
#include <cstdint>
#include <vector>

namespace mapwright {

// The lower pane's height (twips) for a layout: below 30 px it becomes 200 px; collapsed it is
// 21 px; otherwise it snaps down to 9 px + k x 15 px.
int32_t lowerPaneHeight(int32_t height, bool collapsed, int twipsPerPixelY);

// One text of the info bar, in pixels: its width and where it stands when the bar has room.
struct InfoBarText {
    float width = 0;
    float place = 0;
};

// Where the info bar's texts start (pixels): the coordinate texts in their order, then the scale.
// Each coordinate text stands at its place or, where the text before it reaches further, `gap`
// after that text; the scale stands at its place, or left of it as far as ending by `end` needs,
// and at least `separatorRoom` after the coordinates. `fits` is false where the scale then ends
// past `end`.
struct InfoBarLayout {
    std::vector<float> lefts;
    bool fits = false;
};
InfoBarLayout infoBarLefts(
    const std::vector<InfoBarText>& coordinates, InfoBarText scale, float gap, float separatorRoom, float end);

} // namespace mapwright
