#pragma once
// What the file classes share: the installed profile, and the short and full names of
// files that belong in one folder.
#include <string>

#include "projectmanager/profile/uWulProfile.h"

namespace wul::files {

// The installed profile; throws E (an exception class taking a message) without one.
template <class E>
TWulProfile& Profile() {
    TWulProfile* profile = WulProfile();
    if (profile == nullptr) throw E("No profile is installed");
    return *profile;
}

// The file name alone when the file lies directly in folder (both made absolute and
// normalised, compared byte for byte), else the full path.
std::string ShortNameIn(const std::string& folder, const std::string& fileName);
// Empty stays empty; a bare file name is taken from folder; anything else is returned
// as it is.
std::string FullNameIn(const std::string& folder, const std::string& fileName);

bool FileExists(const std::string& fileName);

// The text in double quotes, as messages name files.
inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Where a file dialog starts: the folder of the file when it exists, else the fallback.
std::string StartFolder(const std::string& fileName, const std::string& fallback);

}  // namespace wul::files
