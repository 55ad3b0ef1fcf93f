#pragma once
// The filter text the file dialogs take: "caption|pattern" for each file type, joined by "|".
#include <string>
#include <string_view>

namespace mapwright {

inline void AddFilterEntry(std::string& filter, std::string_view caption, std::string_view pattern)
{
    if (!filter.empty())
        filter += "|";
    filter.append(caption).append("|").append(pattern);
}

} // namespace mapwright
