#pragma once
// The renames a set of files replaced together (safe_file_set.h, and a shapefile's set staged in
// its hidden folder, save_copies.h) has still to make, recorded in a small hidden file beside its
// first member (".renames-XXXXXX") once every member's copy is whole and before the first rename. A set killed between its renames leaves the record and the copies
// not yet renamed: the next save that sweeps the folder (the next export of the set, a run that
// opens a file there, the next start) finishes the renames before anything else, so that the new
// set stands whole rather than some new members beside some old ones. A record a kill cut short
// was written before any rename: it goes, and the copies with it, and the old set stays.
// A live set holds its record from its creation to its removal, as a save holds its copy.
// A record whose renames cannot all be made now stays, and so do the copies it still needs.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace port {

struct PendingRename {
    std::string copy;   // the member's whole copy, or its staged file (save_copies.h)
    std::string target; // the file it replaces
};

// A record of a set's renames, held while the set renames.
class PendingRenames {
public:
    PendingRenames() = default;
    ~PendingRenames() { done(); }
    PendingRenames(const PendingRenames&) = delete;
    PendingRenames& operator=(const PendingRenames&) = delete;

    // Writes the record whole to the disk where the first copy is swept from (sweptFolderOf);
    // false, with the system's reason, when it could not be.
    bool record(const std::vector<PendingRename>& renames, std::string& error);
    // The renames are made (or failed): the record goes.
    void done();

private:
    std::string path_;
    int fd_ = -1;
};

// Finishes the renames of the records in the folder that no live set holds, then removes them;
// a record cut short is removed alone. How many records went. The names of the folder's entries
// (copies, staging folders) that hold the copies of a record that stays because a rename could not
// be made are added to stillNeeded, for the sweep to leave them.
int finishPendingRenamesIn(const std::string& folder, std::set<std::string>* stillNeeded = nullptr);

// A set tells after each of its renames how many it has made.
void recordedRenameMade(size_t renamed);
// Test seam: called after each rename of a recorded set with the number made so far (a test may
// end the process there, as a kill between the renames would). nullptr switches it off.
void afterEachRecordedRename(void (*hook)(size_t renamed));

} // namespace port
