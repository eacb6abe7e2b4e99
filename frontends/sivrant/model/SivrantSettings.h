#pragma once
// The options the plot window keeps between runs: "~/.<program file name>", an ini file
// with one section "LoginInfo", one "key=value" line per control in a fixed order, flags
// written as 1 and 0, texts as they are.
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kSettingsSection = "LoginInfo";

struct TSettingValue {
    std::string key;
    bool flag = false;  // a check box or radio button; else a text
    bool checked = false;
    std::string text;
    bool operator==(const TSettingValue&) const = default;
};
using TSivrantSettings = std::vector<TSettingValue>;

// "$HOME/.<program file name>".
std::string SettingsPath(const std::string& programFileName);

// Overlays the values the file holds for the keys of `settings`; a missing file, a key
// that is not there or a flag that is neither 1/0 nor true/false keeps its value.
void LoadSettings(const std::string& path, TSivrantSettings& settings);
// Writes the section with every key in order, keeping the file's other sections; the
// file is replaced through a temporary file beside it. False when it cannot be written.
bool SaveSettings(const std::string& path, const TSivrantSettings& settings);

// The value of a key in the section, as the file holds it.
std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section, const std::string& key);
