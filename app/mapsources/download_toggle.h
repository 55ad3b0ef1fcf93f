#pragma once
// The main window's map-download toggle (the view-toggle toolbar's "ToggleDownloading"), as the
// map-source windows press it and read it.
namespace mapwright {

// False while no main window is loaded.
bool DownloadTogglePressed();
// Presses the toggle and switches the control's downloading on; the Downloading setting is left.
void PressDownloadToggle();
// Presses the toggle and runs what the user's click on it runs, which also stores Downloading.
void ReenableDownloadingAsAClick();

} // namespace mapwright
