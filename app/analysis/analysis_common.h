#pragma once
// What the analysis windows share: the control's text answers, the launchers that open a tool
// window on the chosen loaded file, and the help pages they point to.
#include <string>
#include <vector>

#include "platform/com/variant.h"

#include "app/shell/web_pages.h"

namespace mapwright {

class ToolWindowForm;

// Whether a file is loaded; otherwise shows the refusal, before the tool window is touched.
bool FileLoadedElse(const std::string& refusal);
// Opens the tool window on a loaded file: fills both file lists from Layers, shows the window,
// chooses the selected row lowest in the loaded files' list (else the first file) and lets the
// tool take it.
void LaunchOnLoadedFile(ToolWindowForm& window);
// Lets the hidden path list follow the file chosen in LayerCombo; returns the chosen row, or -1
// when none is chosen.
int FollowChosenLayer(ToolWindowForm& window);
// The file-row menu's twin: chooses every selected row in turn from the bottom up, so the
// topmost selected one decides.
void ChooseSelectedRows(ToolWindowForm& window);

// The manual's sections the windows open in the browser (pages of ProductPage).
inline constexpr const char* kClimbingHelpPage = "/manual.php#climbing";
inline constexpr const char* kNetworkHelpPage = "/manual.php#networks";
inline constexpr const char* kSimulationHelpPage = "/manual.php#simulation";
inline constexpr const char* kGovssHelpPage = "/manual.php#govss";
inline constexpr const char* kPowerHelpPage = "/manual.php#power";

} // namespace mapwright
