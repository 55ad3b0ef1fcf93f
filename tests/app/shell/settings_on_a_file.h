#pragma once
// The settings variables over a settings file of the test's own: the store points at a file in a
// temporary folder, the documents and data folders lie there too, and the notices the settings
// show are kept rather than shown. Everything the suite changed is put back when it ends: the
// variables to their defaults, the store to the file it had, the folders and tables as they were.
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/forms/msgbox.h"

#include "tests/support/temp_dir.h"

#include "app/shell/app_records.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace settings_test {

// One settings variable, whatever its type.
using SettingRef = std::variant<int16_t*, int32_t*, bool*, double*, float*, std::string*>;

// Whether the variable holds the number (NaN holds NaN); a text variable holds no number.
inline bool holdsNumber(const SettingRef& variable, double number)
{
    return std::visit(
        [number](auto* held) {
            using Held = std::remove_pointer_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>)
                return false;
            else if constexpr (std::is_floating_point_v<Held>)
                return *held == static_cast<Held>(number) || (std::isnan(*held) && std::isnan(number));
            else
                return *held == static_cast<Held>(number);
        },
        variable);
}

// Puts the number into the variable as its type takes it.
inline void setNumber(const SettingRef& variable, double number)
{
    std::visit(
        [number](auto* held) {
            using Held = std::remove_pointer_t<decltype(held)>;
            if constexpr (!std::is_same_v<Held, std::string>)
                *held = static_cast<Held>(number);
        },
        variable);
}

// The variable's value as text, for a failure's message.
inline std::string shown(const SettingRef& variable)
{
    return std::visit(
        [](auto* held) {
            using Held = std::remove_pointer_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>)
                return "\"" + *held + "\"";
            else
                return std::to_string(*held);
        },
        variable);
}

class SettingsOnAFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        storedPath = mapwright::SettingsStore().filePath();
        storedDocuments = mapwright::MyDocumentsDir;
        storedAppData = mapwright::LocalAppDataDir;
        mapwright::MyDocumentsDir = dir.file("docs");
        mapwright::LocalAppDataDir = dir.file("data");
        mapwright::ResetIniMode = false;
        mapwright::ResetSettingVariables();
        mapwright::DimensionApplicationTables();
        mapwright::LayerCount = mapwright::UserMapCount = mapwright::WmsServerCount = 0;
        path = dir.file("Mapwright.ini");
        mapwright::SettingsStore().InitWithFile(path);
        forms::SetMsgBoxService(notices);
    }
    void TearDown() override
    {
        forms::SetMsgBoxService(nullptr);
        mapwright::LayerCount = mapwright::UserMapCount = mapwright::WmsServerCount = 0;
        mapwright::MyDocumentsDir = storedDocuments;
        mapwright::LocalAppDataDir = storedAppData;
        mapwright::ResetSettingVariables();
        mapwright::SettingsStore().InitWithFile(storedPath);
    }

    // Reads the file as the program's start does: every setting, then the ranges.
    void readAsAtStart()
    {
        mapwright::GetSettings();
        mapwright::ValidateSettings();
    }

    testing_support::TempDir dir;
    std::string path;
    std::shared_ptr<forms::ScriptedMsgBoxes> notices = std::make_shared<forms::ScriptedMsgBoxes>();

private:
    std::string storedPath, storedDocuments, storedAppData;
};

} // namespace settings_test
