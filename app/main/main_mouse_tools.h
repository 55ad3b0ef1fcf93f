#pragma once
// The map's mouse tools: the buttons of Toolbar1 in their order, the menu entries that choose a
// tool, and SetMouseTool, which presses the chosen tool's button alone and hands the control its
// mouse mode. The control keeps the tool; the toolbar only shows the last one chosen.
#include <cstdint>
#include <span>
#include <string>

namespace mapwright {

class frmMainForm;

struct MouseTool {
    const char* key;
    const char* toolTip;
    int16_t mode; // what setMouseMode receives
};
std::span<const MouseTool> mouseTools();

// A key that names no tool (the keys are case-sensitive) releases every button and sends nothing.
void SetMouseTool(frmMainForm& main, const std::string& tool);

// The toolbar's clicks, the Edit, Map and Analysis entries that choose a tool, and Undo.
void wireMouseTools(frmMainForm& main);

// The tool the window shows at start, pressed without telling the control.
void pressStartTool(frmMainForm& main);

} // namespace mapwright
