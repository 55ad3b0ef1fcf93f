#pragma once
// The renames a set of files replaced together (safe_file_set.h) has still to make, recorded in a
// small hidden file beside its first member (".renames-XXXXXX") once every member's copy is whole
// and before the first rename. A set killed between its renames leaves the record and the copies
// not yet renamed: the next save that sweeps the folder (the next export of the set, a run that
// opens a file there, the next start) finishes the renames before anything else, so that the new
// set stands whole rather than some new members beside some old ones. A record a kill cut short
// was written before any rename: it goes, and the copies with it, and the old set stays.
// A live set holds its record from its creation to its removal, as a save holds its copy.
#include <string>
#include <vector>

namespace port {

struct PendingRename {
    std::string copy;   // the member's whole copy (save_copies.h)
    std::string target; // the file it replaces
};

// A record of a set's renames, held while the set renames.
class PendingRenames {
public:
    PendingRenames() = default;
    ~PendingRenames() { done(); }
    PendingRenames(const PendingRenames&) = delete;
    PendingRenames& operator=(const PendingRenames&) = delete;

    // Writes the record whole to the disk beside the first target; false, with the system's
    // reason, when it could not be.
    bool record(const std::vector<PendingRename>& renames, std::string& error);
    // The renames are made (or failed): the record goes.
    void done();

private:
    std::string path_;
    int fd_ = -1;
};

// Finishes the renames of the records in the folder that no live set holds, then removes them;
// a record cut short is removed alone. How many records went.
int finishPendingRenamesIn(const std::string& folder);

} // namespace port
