#pragma once
// CSetting: the program's one store of persistent settings, over Mapwright.ini. Every typed read
// takes its default; while the program-wide reset mode is on, reads answer the default without
// looking at the file. Real numbers are always written with "." and read with either separator,
// so a change of the user's locale never loses them.
//
// A save of many keys runs between beginBatch() and commitBatch(): the writes are assembled in
// memory and the file is replaced whole at the end, so a crash in the middle leaves the previous
// file intact. Outside a batch each write replaces the file on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/ini_file.h"

namespace mapwright {

// While true every typed read returns its default (the user asked for a reset at start-up).
extern bool ResetIniMode;

class CSetting {
public:
    static bool DirExists(const std::string& path);

    // The file beside the program wins when present; else Mapwright/<name>.ini under the local
    // application-data folder, which is created when missing.
    void Init(
        const std::string& appName, int32_t mode, const std::string& programDir, const std::string& localAppDataDir);
    // Uses the given file as it stands (tests and a file beside the program).
    void InitWithFile(const std::string& path);
    const std::string& filePath() const { return path_; }

    std::string GetSettingStr(const std::string& section, const std::string& key, const std::string& def) const;
    double GetSettingDouble(const std::string& section, const std::string& key, double def) const;
    int16_t GetSettingInt(const std::string& section, const std::string& key, int16_t def) const;
    bool GetSettingBool(const std::string& section, const std::string& key, bool def) const;
    int32_t GetSettingLong(const std::string& section, const std::string& key, int32_t def) const;
    std::vector<std::pair<std::string, std::string>> GetSettingAll(const std::string& section) const;
    std::vector<std::string> GetSectionNames() const;

    void SaveSettingStr(const std::string& section, const std::string& key, const std::string& value);
    void SaveSettingInt(const std::string& section, const std::string& key, int16_t value);
    void SaveSettingBool(const std::string& section, const std::string& key, bool value);
    void SaveSettingLong(const std::string& section, const std::string& key, int32_t value);
    void SaveSettingDouble(const std::string& section, const std::string& key, double value);
    // Throws SettingError when the file refuses the change.
    void DeleteKey(const std::string& section, const std::string& key);

    void beginBatch();
    // Writes the assembled file whole; false (the previous file untouched) on failure.
    bool commitBatch(std::string* error = nullptr);

    int32_t SaveMode() const { return saveMode_; }
    void SaveMode(int32_t mode) { saveMode_ = mode; }

private:
    std::optional<std::string> raw(const std::string& section, const std::string& key) const;
    void write(const std::string& section, const std::string& key, const std::string& value);

    std::string path_;
    int32_t saveMode_ = 1;
    std::optional<IniFile> batch_;
};

// An error the store raises, with the number and description callers show in the error box.
struct SettingError {
    uint32_t number;
    std::string source;
    std::string description;
};

// The leading decimal number of a profile value, as the profile reader takes it: 0 when the
// value does not begin with one.
long long profileInteger(const std::string& text);
// A real written with "." or with a decimal comma; nullopt when it is not a number.
std::optional<double> settingReal(const std::string& text);

} // namespace mapwright
