/*
 * Calls a member of the map control by name and returns its text, or empty text when the control
 * is missing, the name is unknown, the call fails or the result is not a string.
 */
#include "app/gps/gps_shared.h"

#include "platform/forms/control_host.h"

#include "app/shell/control_call.h"

namespace mapwright {

std::string CallControlText(const std::string& member, std::vector<com::Variant> args)
{
    forms::ControlHost* host = MapControl();
    com::IControl* control = host ? host->object() : nullptr;
    std::string text;
    com::DISPID id = com::DISPID_UNKNOWN;
    if (control && com::SUCCEEDED(control->getIDsOfNames(member.c_str(), &id))) {
        com::Variant result;
        com::ExcepInfo excep;
        if (com::SUCCEEDED(
                control->invoke(id, args.data(), static_cast<unsigned>(args.size()), &result, &excep, nullptr)) &&
            result.kind == com::Kind::Bstr)
            text = result.bstr ? std::string(result.bstr, com::SysStringLen(result.bstr)) : std::string();
        com::VariantClear(result);
    }
    // Runs on every path, failed calls too, so a caller gives up its string arguments and must not
    // free them again.
    for (com::Variant& arg : args)
        if (arg.kind == com::Kind::Bstr)
            com::VariantClear(arg);
    return text;
}

} // namespace mapwright
