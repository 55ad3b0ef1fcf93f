#pragma once
// What the per-file window has deleted since its lists were last filled. The control only flags a
// deleted track, point or waypoint, so that Undo can bring it back, and renumbers the file's
// objects when it next compacts it (at any fill, a save, some map actions). Until then the rows
// left in the lists name their objects by the numbers they had; from then on by these numbers less
// the flagged ones before them, which is what the window's rows are brought to before it acts.
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace mapwright {

class FlaggedRows {
public:
    void track(int32_t index) { tracks_.insert(index); }
    void waypoint(int32_t index) { waypoints_.insert(index); }
    void point(int32_t track, int32_t index) { points_[track].insert(index); }
    // The points of a track flagged so far.
    int32_t pointsOf(int32_t track) const;
    bool any() const { return !tracks_.empty() || !waypoints_.empty() || !points_.empty(); }
    bool anyWaypoint() const { return !waypoints_.empty(); }

    // The numbers of a track, a waypoint and a track's point once the flagged ones have gone; -1
    // for one that is flagged itself.
    int32_t trackAfter(int32_t index) const;
    int32_t waypointAfter(int32_t index) const;
    std::pair<int32_t, int32_t> pointAfter(int32_t track, int32_t index) const;

private:
    std::set<int32_t> tracks_, waypoints_;
    std::map<int32_t, std::set<int32_t>> points_;
};

} // namespace mapwright
