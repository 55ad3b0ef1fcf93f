// The status line's account of a load's and a save's answers.
#include "app/shell/status_line.h"

#include <gtest/gtest.h>

#include "app/shell/control_call.h"

namespace {

// Puts each answer code through both LoadedStatus and SavedStatus and compares the whole text, so
// a change of wording in either function fails here.
TEST(StatusLine, EveryAnswerOfALoadAndASaveHasItsText)
{
    // kAddTrackReadWithErrors still counts as loaded but is a failure for a save, while
    // kSaveLayerDeclined taken as a load's answer reads the same as kAddTrackUnreadable.
    const struct {
        double result;
        const char* load;
        const char* save;
    } rows[] = {
        {mapwright::kAddTrackLoaded, "Loaded ride.gpx", "Saved ride.gpx"},
        {mapwright::kAddTrackReadWithErrors, "Loaded ride.gpx as far as it could be read", "Could not save ride.gpx"},
        {mapwright::kAddTrackUnreadable, "Could not read ride.gpx", "Could not save ride.gpx"},
        {mapwright::kAddTrackAlreadyLoaded, "ride.gpx is already loaded", "Could not save ride.gpx"},
        {mapwright::kAddTrackKmlDownloadFailed, "Could not download the data ride.gpx links to",
            "Could not save ride.gpx"},
        {mapwright::kSaveLayerDeclined, "Could not read ride.gpx", "ride.gpx was not saved"},
    };
    for (const auto& row : rows) {
        // The path's folder must stay out of the text: "/d/ride.gpx" appears as "ride.gpx". A
        // mismatch doesn't stop the loop, so the printed code tells which row failed.
        EXPECT_EQ(mapwright::LoadedStatus(row.result, "/d/ride.gpx"), row.load) << row.result;
        EXPECT_EQ(mapwright::SavedStatus(row.result, "/d/ride.gpx"), row.save) << row.result;
    }
}

} // namespace
