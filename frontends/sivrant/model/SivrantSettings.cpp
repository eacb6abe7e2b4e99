/*
 * Keeps a list of named options in one section of an ini file and reads single values from any
 * section. Loading, saving and single reads share SectionLine, which decides where a section
 * begins, and names are compared without regard to case. The caller supplies the settings list
 * with its keys, kinds and defaults; loading only changes values in it, and saving writes it out
 * in its own order.
 */
#include "SivrantSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

#include "vastrel/formats/TextFile.h"

namespace {

// "  a b " has its first kept character at 2 and its last at 4, so 3 characters are taken. A blank
// text returns early because substr would throw on npos.
std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The size test must come first, since this form of std::equal reads as many characters from b as
// a has. The casts are needed because tolower is undefined for negative char values.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The section name of a "[name]" line.
bool SectionLine(const std::string& line, std::string& name) {
    const std::string t = Trimmed(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    name = Trimmed(t.substr(1, t.size() - 2));
    return true;
}

// Calls `visit` with the key and value of every "key=value" line of the section.
template <class Visit>
void ForEachValue(const std::vector<std::string>& lines, const std::string& section, Visit visit) {
    bool inside = false;
    for (const auto& line : lines) {
        std::string name;
        if (SectionLine(line, name)) {
            // Each header decides anew, so a section that occurs twice is visited in both places,
            // and lines before the first header belong to none.
            inside = SameNoCase(name, section);
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives the key "a" and the value "b=c".
        const size_t eq = line.find('=');
        if (!inside || eq == std::string::npos) continue;
        visit(Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1)));
    }
}

}  // namespace

std::string SettingsPath(const std::string& programFileName) {
    const char* home = std::getenv("HOME");
    std::string path = home ? home : "";
    if (path.empty() || path.back() != '/') path += '/';
    return path + "." + programFileName;
}

std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section, const std::string& key) {
    std::optional<std::string> found;
    ForEachValue(vastrelUtils::ReadFromFile(path), section, [&](const std::string& k, const std::string& v) {
        if (!found && SameNoCase(k, key)) found = v;
    });
    return found;
}

void LoadSettings(const std::string& path, TSivrantSettings& settings) {
    const auto lines = vastrelUtils::ReadFromFile(path);
    for (TSettingValue& s : settings) {
        bool seen = false;
        ForEachValue(lines, kSettingsSection, [&](const std::string& k, const std::string& v) {
            if (seen || !SameNoCase(k, s.key)) return;
            // Set before the value is judged, so the first line with the key decides even when its
            // flag text is unreadable.
            seen = true;
            if (!s.flag) {
                s.text = v;
            } else if (v == "1" || SameNoCase(v, "true")) {
                s.checked = true;
            } else if (v == "0" || SameNoCase(v, "false")) {
                s.checked = false;
            }
        });
    }
}

bool SaveSettings(const std::string& path, const TSivrantSettings& settings) {
    std::vector<std::string> section{std::string("[") + kSettingsSection + "]"};
    for (const auto& s : settings) section.push_back(s.key + "=" + (s.flag ? (s.checked ? "1" : "0") : s.text));

    // The other sections of the file stay as they are; ours takes the place of the old one.
    std::vector<std::string> lines;
    bool inside = false, written = false;
    for (const auto& line : vastrelUtils::ReadFromFile(path)) {
        std::string name;
        if (SectionLine(line, name)) {
            inside = SameNoCase(name, kSettingsSection);
            if (inside && !written) {
                lines.insert(lines.end(), section.begin(), section.end());
                written = true;
            }
        }
        // Our old header and its lines are dropped here, including keys that are not in `settings`
        // and any repeat of the section.
        if (!inside) lines.push_back(line);
    }
    if (!written) lines.insert(lines.end(), section.begin(), section.end());
    try {
        vastrelUtils::Write(path, lines);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
