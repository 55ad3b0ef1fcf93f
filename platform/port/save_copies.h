#pragma once
// The hidden copy a save writes beside its target (".NAME.tmp-XXXXXX") before it renames it over
// the target. A live save holds a lock on its copy from its creation to its rename or removal; a
// copy that nobody holds is what a save killed on its way left behind. Such copies go when the
// same file is saved next and when the program starts over their folder; nothing else is touched.
#include <string>

namespace port {

// Creates the hidden copy for the target, held for this save: its descriptor (open for writing,
// closed on exec), or -1 with errno set. holdFd is a second descriptor of the same open file that
// keeps the hold while the first is closed; close it only once the copy is renamed or removed.
int createSaveCopy(const std::string& target, std::string& copyPath, int& holdFd);

// Removes the hidden copies of this target that no live save holds; how many went.
int removeStaleSaveCopiesOf(const std::string& target);

// Removes from the folder the hidden copies, held by no live save, of the kinds of file the
// program saves (tracks, waypoints, networks and their exports); how many went. A folder is swept
// once in a run: later calls for it do nothing.
int removeStaleSaveCopiesOnceIn(const std::string& folder);

} // namespace port
