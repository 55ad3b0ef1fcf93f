#pragma once
// The folders saves have made their hidden copies in (save_copies.h), remembered across runs in a
// list in the program's data folder, so that what a killed save left in any of them goes at the
// next start: not only in the tracks folder and the folders a run happens to open. The sweep
// keeps its rule: only the program's own copy names of the kinds it saves are removed.
//
// Any thread: the list is kept under its own lock, and written through a save as any file is.
#include <string>

namespace port {

// Names the list (one folder a line), sweeps every folder it names and the list's own folder,
// and from then on adds to it each folder a save makes its copy in for the first time. An empty
// name forgets the list: nothing more is remembered (the state before the first call).
void rememberSaveFoldersIn(const std::string& listFile);

// Called by each save once it has made its copy in the folder.
void noteSaveFolder(const std::string& folder);

} // namespace port
