#pragma once
// Restoring the previous run is frmMainForm::GetInitState (frmMain.h): the files that were open
// at exit are opened again in their order, each hidden again when it was hidden, and the user
// maps are read back. The map position, zoom, tile set and view switches are read again after the
// files, which report the view each was opened in.
