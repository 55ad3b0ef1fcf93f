#include "terrakit/devices/unit_names.h"

#include "platform/port/text_encoding.h"

#include "terrakit/core/log.h"

namespace terrakit {

std::string unitText(std::string_view text) { return port::utf8ToWindows1252(text); }

std::string textFromUnit(std::string_view bytes) { return port::windows1252ToUtf8(bytes); }

UnitNames::UnitNames(size_t longest) : longest_(longest) { }

std::string UnitNames::nameFor(std::string_view text) { return nameFor(text, unitText(text)); }

std::string UnitNames::nameFor(std::string_view text, std::string unitName)
{
    if (const auto given = given_.find(text); given != given_.end())
        return given->second;
    std::string name = nameForRecord(text, std::move(unitName));
    given_.emplace(std::string(text), name);
    return name;
}

std::string UnitNames::nameForRecord(std::string_view text) { return nameForRecord(text, unitText(text)); }

// The unit's name cut to its length, numbered when another record has it; taken from then on.
std::string UnitNames::nameForRecord(std::string_view text, std::string unitName)
{
    if (unitName.size() > longest_)
        unitName.resize(longest_);
    if (taken_.contains(unitName)) {
        const std::string plain = std::move(unitName);
        unitName = numbered(plain);
        logPrintf("'%.*s' goes to the unit as '%s': another name of this transfer is '%s' there\n",
            static_cast<int>(text.size()), text.data(), port::windows1252ToUtf8(unitName).c_str(),
            port::windows1252ToUtf8(plain).c_str());
    }
    taken_.insert(unitName);
    return unitName;
}

// The name with the first number from 2 on that makes it one no other name has, within the
// unit's length (one byte a character in its code page).
std::string UnitNames::numbered(const std::string& unitName) const
{
    for (size_t number = 2;; ++number) {
        const std::string suffix = " " + std::to_string(number);
        const size_t room = longest_ > suffix.size() ? longest_ - suffix.size() : 0;
        std::string candidate = unitName.substr(0, room) + suffix;
        if (!taken_.contains(candidate))
            return candidate;
    }
}

} // namespace terrakit
