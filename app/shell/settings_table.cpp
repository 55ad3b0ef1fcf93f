/*
 * Defines the setting variables and builds a table that describes them, both from the macro calls
 * in setting_declarations.h, which is included twice under different macro definitions. The first
 * inclusion gives variables their start values; the second records section, key, kind, address,
 * default and check. Code that holds only a variable's address finds its row through
 * DeclaredSetting.
 */
#include <stdexcept>
#include <type_traits>

#include "app/shell/receiver_kinds.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

template <typename T>
constexpr T StartValue(double start)
{
    return static_cast<T>(start);
}
template <typename T>
T StartValue(TextDefault start)
{
    static_assert(std::is_same_v<T, std::string>);
    // A folder default starts as empty text, because its root is not resolved at this point.
    return start.root == TextDefault::Root::None ? start.text : "";
}

template <typename T>
constexpr SettingKind KindOf()
{
    // The kind tells users of the table which type the void pointer stands for, so types must
    // match exactly.
    if constexpr (std::is_same_v<T, int16_t>)
        return SettingKind::Int;
    else if constexpr (std::is_same_v<T, int32_t>)
        return SettingKind::Long;
    else if constexpr (std::is_same_v<T, bool>)
        return SettingKind::Bool;
    else if constexpr (std::is_same_v<T, double>)
        return SettingKind::Double;
    else if constexpr (std::is_same_v<T, float>)
        return SettingKind::Single;
    else
        return SettingKind::Text;
}

template <typename T>
SettingVariable Declared(const char* section, const char* key, T* variable, double start, SettingCheck check)
{
    return {section, key, KindOf<T>(), variable, start, "", check};
}
// Strings need their own overload because a text default does not convert to the double the
// template takes.
SettingVariable Declared(
    const char* section, const char* key, std::string* variable, TextDefault start, SettingCheck check)
{
    return {section, key, SettingKind::Text, variable, 0, start, check};
}

} // namespace

#define MW_SETTING(type, variable, section, key, start, check) type variable = StartValue<type>(start);
// Expands to nothing, so these variables are not defined here, though the table below still lists
// them.
#define MW_TEXT_ROOM_SETTING(type, variable, section, key, start, check)
#include "app/shell/setting_declarations.h"
#undef MW_SETTING
#undef MW_TEXT_ROOM_SETTING

int32_t Colors[26] = {};

std::string ProxyPass;
std::string LastDialogDir;
int16_t SavedCoordinateType = kDefaultCoordinateType;
std::string LayerPaths[7];
std::string RecentSearches[7];
int16_t RecentSearchCount = 0;
std::string LocalAppDataDir;
std::string MyDocumentsDir;

const std::vector<SettingVariable>& settingVariables()
{
    // Built on the first call and kept for the run, so references to its rows stay valid.
    static const std::vector<SettingVariable> table = {
#define MW_SETTING(type, variable, section, key, start, check) Declared(section, key, &variable, start, check),
#define MW_TEXT_ROOM_SETTING MW_SETTING
#include "app/shell/setting_declarations.h"
#undef MW_SETTING
#undef MW_TEXT_ROOM_SETTING
    };
    return table;
}

const SettingVariable& DeclaredSetting(const void* variable)
{
    // Rows are matched by address, so callers must pass the variable itself; the address of a copy
    // ends in the throw.
    for (const SettingVariable& setting : settingVariables())
        if (setting.variable == variable)
            return setting;
    throw std::logic_error("DeclaredSetting: no setting is kept in that variable");
}

} // namespace mapwright
