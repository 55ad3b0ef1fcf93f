#pragma once
// The hidden copy a save writes beside its target (".NAME.tmp-XXXXXX") before it renames it over
// the target. A live save holds a lock on its copy from its creation to its rename or removal; a
// copy that nobody holds is what a save killed on its way left behind. Such copies go when the
// same file is saved next, when a run opens a file of their folder and when the program starts,
// in every folder a save has written into (save_folders.h); nothing else is touched.
// A name too long to take the copy's marks within the system's limit is shortened in the copy's
// name, its extension kept; the sweeps shorten it the same way to find the copy again.
// A save through a symbolic link writes the file the link leads to, so that the link stays and
// the file seen through it changes; its copy lies beside that file.
#include <string>
#include <string_view>

namespace port {

// The file a save of target replaces: target itself, or, when target is a symbolic link, the
// file it leads to, followed link by link (a link to nowhere gives the path it names).
std::string savedFileOf(const std::string& target);

// True when the path's links lead round to themselves (the system says "Too many levels of
// symbolic links"): such a path names no file, and a save must not put one in the link's place.
bool linksGoRound(const std::string& path);

// Creates the hidden copy for the target, held for this save and made readable and writable by
// the user alone: its descriptor (open for writing, closed on exec), or -1 with errno set. holdFd
// is a second descriptor of the same open file that keeps the hold while the first is closed;
// close it only once the copy is renamed or removed.
int createSaveCopy(const std::string& target, std::string& copyPath, int& holdFd);

// Makes a hidden file from the pattern (its last six letters made unique) in a folder remembered
// for the sweeps, held as a save's copy is: its descriptor (open for writing, closed on exec), or
// -1 with errno set.
int createHeldFile(const std::string& pattern, std::string& path);

// Test seam: called with its path the instant a hidden file is made, before it is held (a test
// may end the process there, as a kill at that instant would). nullptr switches it off.
void whenHiddenFileMade(void (*hook)(const std::string& path));

// The path names a regular file of this user that no live save holds: a descriptor holding it
// now, or -1.
int takeStaleFile(const std::string& path);

// The name is the mark and six unique letters and digits, as a hidden file of a save is named.
bool isHiddenUniqueName(std::string_view name, std::string_view mark);

// The copy is one a save of the target makes (beside it, named after it).
bool isSaveCopyOf(const std::string& copy, const std::string& target);

// Why no copy (or staging folder) could be made for the file a save replaces, err being the
// system's reason: a folder that is there but refuses it is named, since the file itself may well
// be the user's to write; else the system's reason alone.
std::string saveCopyRefusal(const std::string& savedFile, int err);

// Why a save may not replace the file that is there (a file the user may not write: "the file is
// read-only: Permission denied"), as opening it for writing would be refused to this process;
// empty when it may, and when no file is there. A save refuses such a file rather than put a new
// one in its place, which the folder alone would allow.
std::string replaceRefusal(const std::string& savedFile);

// Removes the hidden copies of this target that no live save holds; how many went.
int removeStaleSaveCopiesOf(const std::string& target);

// Removes from the folder the hidden copies, held by no live save, of the kinds of file the
// program saves (every format of platform/port/file_formats.h that saves or exports, the SPOT
// board feed, and beside them the view's parameters and pictures with their world and projection
// files, the photo page, the settings and the data files), and the staging folders below held by
// none; how many went. A folder is swept once in a run: later calls for it do nothing.
int removeStaleSaveCopiesOnceIn(const std::string& folder);

// A save that replaces several files at once (a shapefile's set, the photo page) stages them in a
// hidden folder beside the target (".shape-XXXXXX", the name kept for every kind of set), held like
// a copy from its creation to its removal. Answers the folder's path, or empty with errno set;
// holdFd keeps the hold: close it once the folder is removed.
std::string createSaveFolder(const std::string& target, int& holdFd);

// The name a shapefile set's staged file for the target has: "staged" with the target's extension
// in lower case (the library that writes the set names its files by the shape file's).
std::string stagedNameFor(const std::string& target);
// The name a staged file for the target has in a set of files of any names (staged_file_set.h):
// "staged." and the target's own name, shortened as a copy's is.
std::string stagedMemberNameFor(const std::string& target);

// The copy is a staged file for the target (its name, stagedNameFor or stagedMemberNameFor) in a
// staging folder that lies in the folder.
bool isStagedCopyOf(const std::string& copy, const std::string& target, const std::string& folder);

// The folder whose sweep removes or finishes what a save left of the copy: the copy's own folder,
// or, for a staged file, the folder its staging folder lies in.
std::string sweptFolderOf(const std::string& copy);

// Removes the staging folders beside the target that no live save holds, with the staged files
// in them; a folder that holds anything else, or a file a record of renames still needs
// (pending_renames.h), stays. How many went.
int removeStaleSaveFoldersBeside(const std::string& target);

} // namespace port
