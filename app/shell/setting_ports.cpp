#include "app/shell/setting_ports.h"

#include <cmath>

#include "platform/forms/conversions.h"

namespace mapwright {

std::optional<int16_t> TypedGpsPort(const std::string& text)
{
    const std::optional<double> number = forms::ParseUserNumber(text);
    if (!number || *number != std::floor(*number) || *number < kFirstGpsPort || *number > kLastGpsPort)
        return std::nullopt;
    return static_cast<int16_t>(*number);
}

std::string GpsPortRefusedMessage()
{
    return "GPS Port must be a number " + std::to_string(kFirstGpsPort) + " to " + std::to_string(kLastGpsPort);
}

std::optional<int32_t> TypedProxyPort(const std::string& text)
{
    const std::optional<double> number = forms::ParseUserNumber(text);
    if (!number)
        return std::nullopt;
    const double rounded = std::nearbyint(*number);
    if (!(rounded >= kFirstProxyPort && rounded <= kLastProxyPort))
        return kUsualProxyPort;
    return static_cast<int32_t>(rounded);
}

} // namespace mapwright
