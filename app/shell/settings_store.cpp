/*
 * Keeps settings as text in an ini file and converts them on the way in and out. Init or
 * InitWithFile must set the path first. The typed getters go through raw, which picks the source:
 * nothing in reset mode, else the open batch, else the file loaded afresh for that one call. The
 * savers turn values into text and hand them to write, which changes the batch or loads, edits and
 * saves the file. Between beginBatch and commitBatch both directions share the copy in memory, so
 * reads see writes that are not yet on disk.
 */
#include "app/shell/settings_store.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/port/numbers.h"

namespace mapwright {

bool ResetIniMode = false;

bool CSetting::DirExists(const std::string& path)
{
    // The error_code overload makes a failed lookup answer false instead of throwing.
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

void CSetting::Init(
    const std::string& appName, int32_t mode, const std::string& programDir, const std::string& localAppDataDir)
{
    saveMode_ = mode;
    path_ = programDir + "/" + appName + ".ini";
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path_, ignored))
        return;
    const std::string folder = localAppDataDir + "/" + appName;
    // create_directory makes a single level, so localAppDataDir itself must already exist. A
    // failure is not reported here, and path_ is set all the same.
    if (!DirExists(folder))
        std::filesystem::create_directory(folder, ignored);
    path_ = folder + "/" + appName + ".ini";
}

void CSetting::InitWithFile(const std::string& path)
{
    path_ = path;
    saveMode_ = 1;
}

std::optional<std::string> CSetting::raw(const std::string& section, const std::string& key) const
{
    // Tested before the batch, so reset mode hides batched values too. Writes do not look at this
    // flag.
    if (ResetIniMode)
        return std::nullopt;
    if (batch_)
        return batch_->value(section, key);
    IniFile file;
    if (!file.load(path_))
        throw SettingError{
            0x80040203u, "CSetting.GetSettingStr", "Error reading Setting (5, cannot read " + path_ + ")"};
    return file.value(section, key);
}

// Skips spaces and tabs, takes one sign, then digits up to the first other character: "-12px"
// gives -12, "3,7" gives 3 and "yes" gives 0.
long long profileInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

std::optional<double> settingReal(const std::string& text)
{
    if (auto value = port::parseDouble(text))
        return value;
    // Older files were written with the user's decimal separator.
    std::string dotted = text;
    // Only a single comma without a point is taken as a decimal comma, so 47,5 becomes 47.5. Text
    // such as 1,234.5 is left out because its comma cannot be the decimal mark.
    if (std::count(dotted.begin(), dotted.end(), ',') != 1 || dotted.find('.') != std::string::npos)
        return std::nullopt;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    return port::parseDouble(dotted);
}

std::string CSetting::GetSettingStr(const std::string& section, const std::string& key, const std::string& def) const
{
    std::string value = raw(section, key).value_or(def);
    // The limit counts bytes and applies to a long default as well.
    if (value.size() > 4095)
        value.resize(4095);
    return value;
}

double CSetting::GetSettingDouble(const std::string& section, const std::string& key, double def) const
{
    // Unlike the integer getters, this one answers its default for a file that cannot be read and
    // for text that is not a number.
    try {
        const auto text = raw(section, key);
        if (!text)
            return def;
        return settingReal(*text).value_or(def);
    } catch (const SettingError&) {
        return def;
    }
}

int16_t CSetting::GetSettingInt(const std::string& section, const std::string& key, int16_t def) const
{
    const auto text = raw(section, key);
    // The default covers a missing key only; text without a number gives 0. Larger numbers keep
    // their low 16 bits, so 40000 becomes -25536 and 65537 becomes 1.
    return text ? static_cast<int16_t>(static_cast<uint16_t>(profileInteger(*text) & 0xFFFF)) : def;
}

bool CSetting::GetSettingBool(const std::string& section, const std::string& key, bool def) const
{
    const auto text = raw(section, key);
    // Any nonzero number counts as true, -1 included. The word "true" has no leading digits and
    // reads as false.
    return text ? profileInteger(*text) != 0 : def;
}

int32_t CSetting::GetSettingLong(const std::string& section, const std::string& key, int32_t def) const
{
    const auto text = raw(section, key);
    return text ? static_cast<int32_t>(profileInteger(*text)) : def;
}

std::vector<std::pair<std::string, std::string>> CSetting::GetSettingAll(const std::string& section) const
{
    IniFile loaded;
    // Points into the batch instead of copying it; loaded is filled only when no batch is open.
    const IniFile* file = batch_ ? &*batch_ : &loaded;
    if (!batch_ && !loaded.load(path_))
        throw SettingError{
            0x80040204u, "CSetting.GetSettingAll", "Error reading Section (5, cannot read " + path_ + ")"};
    std::vector<std::pair<std::string, std::string>> rows;
    // Reset mode still lists the keys but blanks their values, since this call has no defaults to
    // answer with.
    for (const std::string& key : file->keys(section))
        rows.emplace_back(key, ResetIniMode ? std::string() : file->value(section, key).value_or(""));
    return rows;
}

std::vector<std::string> CSetting::GetSectionNames() const
{
    if (batch_)
        return batch_->sections();
    IniFile file;
    if (!file.load(path_))
        throw SettingError{
            0x80040204u, "CSetting.GetSectionNames", "Error reading Section (5, cannot read " + path_ + ")"};
    return file.sections();
}

void CSetting::write(const std::string& section, const std::string& key, const std::string& value)
{
    if (batch_) {
        batch_->set(section, key, value);
        return;
    }
    IniFile file;
    std::string error;
    // The comma expression sets the value only after the load succeeded, and the save follows in
    // the same condition, so either failure ends in the throw.
    if (!file.load(path_) || (file.set(section, key, value), !file.save(path_, &error)))
        throw SettingError{0x80040202u, "CSetting.SaveSettingStr", "Error writing Setting (75, " + error + ")"};
}

void CSetting::SaveSettingStr(const std::string& section, const std::string& key, const std::string& value)
{
    write(section, key, value);
}

void CSetting::SaveSettingInt(const std::string& section, const std::string& key, int16_t value)
{
    write(section, key, std::to_string(value));
}

void CSetting::SaveSettingBool(const std::string& section, const std::string& key, bool value)
{
    write(section, key, value ? "1" : "0");
}

void CSetting::SaveSettingLong(const std::string& section, const std::string& key, int32_t value)
{
    write(section, key, std::to_string(value));
}

void CSetting::SaveSettingDouble(const std::string& section, const std::string& key, double value)
{
    write(section, key, port::formatShortest(value));
}

void CSetting::DeleteKey(const std::string& section, const std::string& key)
{
    if (batch_) {
        batch_->remove(section, key);
        return;
    }
    IniFile file;
    std::string error;
    if (!file.load(path_))
        throw SettingError{0x80040205u, "CSetting.DeleteKey", "Error Deleting Key (check if file is protected)"};
    // When remove returns false the file is not saved again.
    if (file.remove(section, key) && !file.save(path_, &error))
        throw SettingError{0x80040205u, "CSetting.DeleteKey", "Error Deleting Key (check if file is protected)"};
}

void CSetting::beginBatch()
{
    IniFile file;
    file.load(path_);
    // Replaces a batch that is already open and drops its unsaved changes, so batches must not be
    // nested.
    batch_ = std::move(file);
}

bool CSetting::commitBatch(std::string* error)
{
    // With no open batch there is nothing to write, which counts as success.
    if (!batch_)
        return true;
    const bool saved = batch_->save(path_, error);
    // The batch closes even after a failed save: its changes are gone and later reads go to the
    // file again.
    batch_.reset();
    return saved;
}

} // namespace mapwright
