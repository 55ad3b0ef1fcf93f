#include "terrakit/model/selection.h"

namespace terrakit {

SelectionState selection;

void clearPointSelection()
{
    selection.selectedPoints.clear();
    selection.numSelected = 0;
}

void clearCrossings()
{
    selection.crossings.clear();
    selection.crossingMarks.clear();
    selection.numCrossings = 0;
}

} // namespace terrakit
