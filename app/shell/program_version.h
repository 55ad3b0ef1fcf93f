#pragma once
// The program's version as the splash and About windows print it: the major number, a point, then
// the minor and revision numbers written one after the other (5, 8, 0 prints as "5.80").
#include <string>

#include "platform/forms/app_screen.h"

namespace mapwright {

inline std::string VersionText(int major, int minor, int revision)
{
    return std::to_string(major) + "." + std::to_string(minor) + std::to_string(revision);
}

inline std::string ProgramVersionText()
{
    return VersionText(forms::App.Major(), forms::App.Minor(), forms::App.Revision());
}

} // namespace mapwright
