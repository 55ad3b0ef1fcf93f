#pragma once
// Every setting of the program as a variable of its own, declared once with the section, key,
// default and range it is read with and written back under (setting_declarations.h). GetSettings
// fills them once at start-up; the windows read and change the variables; ValidateSettings keeps
// them in range; SaveSettings writes them back.
#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/setting_check.h"
#include "app/text/text_style.h"

namespace mapwright {
class CSetting;
struct ShownFileList;

#define MW_SETTING(type, variable, section, key, start, check) extern type variable;
#define MW_TEXT_ROOM_SETTING(type, variable, section, key, start, check)
#include "app/shell/setting_declarations.h"
#undef MW_SETTING
#undef MW_TEXT_ROOM_SETTING

// The 26 configurable colours ([Colors] "Color0" to "Color25"), 0x00BBGGRR.
extern int32_t Colors[26];

// Not in the settings file in clear: kept protected beside it (see proxy_password.h).
extern std::string ProxyPass;
// Copies made at reading.
extern std::string LastDialogDir;
extern int16_t SavedCoordinateType;
extern std::string LayerPaths[7];
extern std::string RecentSearches[7];
extern int16_t RecentSearchCount;
// Folder roots the defaults are built from (set by InitUserFolders).
extern std::string LocalAppDataDir;
extern std::string MyDocumentsDir;

// A text setting's default: the text itself, or a folder under one the user's system names, found
// when the settings are read.
struct TextDefault {
    enum class Root { None, DataFolder, PicturesFolder };
    const char* text = "";
    Root root = Root::None;
    constexpr TextDefault(const char* literal) : text(literal) { }
    constexpr TextDefault(Root folder) : root(folder) { }
};
inline constexpr TextDefault kInDataFolder{TextDefault::Root::DataFolder};
inline constexpr TextDefault kInPicturesFolder{TextDefault::Root::PicturesFolder};

enum class SettingKind { Int, Long, Bool, Double, Single, Text };
struct SettingVariable {
    const char* section; // nullptr: kept for the run only
    const char* key;
    SettingKind kind;
    void* variable;
    double numberDefault;
    TextDefault textDefault;
    SettingCheck check;
};
// In the order the settings file lists them.
const std::vector<SettingVariable>& settingVariables();

// The declaration of the setting kept in the variable.
const SettingVariable& DeclaredSetting(const void* variable);
// The range a setting is declared with, for the window that edits it to refuse others.
inline const SettingRange& DeclaredRange(const void* variable) { return DeclaredSetting(variable).check.range; }
// The store the program reads and writes (initialised by GetSettings).
CSetting& SettingsStore();
void GetSettings();
// Reads the variables of one section of the settings file again, as GetSettings read them.
void ReadSettingsSection(const char* section);
void ValidateSettings();
// Writes every variable back in one whole-file replacement; false when the file could not be
// replaced (the previous one is then kept, and the user is told why in a message box). A window that saves while the main window is open
// passes what its loaded-file list shows (MainWindow()->shownFileList()), so the files and
// columns keep the order and widths the user gave them.
bool SaveSettings(const ShownFileList* shownList = nullptr);
// Restores every variable to its default (for a fresh start in tests).
void ResetSettingVariables();

} // namespace mapwright
