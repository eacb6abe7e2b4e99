/*
 * Builds the texts of the window's grids from a list's path and a track's identifiers.
 * SeriesGridName cuts the known parts out of the path and appends the kind that ListKind reads
 * from the file name. The functions keep no state.
 */
#include "WindowTexts.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Every occurrence of `what`, found without regard to letter case, removed.
std::string RemoveAllNoCase(const std::string& text, const std::string& what) {
    // An empty `what` would be found at `from` each time without moving it, so the loop below
    // would not end.
    if (what.empty()) return text;
    const std::string lowText = Lower(text), lowWhat = Lower(what);
    std::string out;
    size_t from = 0;
    // Lower keeps the length, so positions found in lowText hold in text.
    for (size_t at = lowText.find(lowWhat); at != std::string::npos; at = lowText.find(lowWhat, from)) {
        out += text.substr(from, at - from);
        from = at + what.size();
    }
    return out + text.substr(from);
}

}  // namespace

std::string ListKind(const std::string& listPath) {
    const size_t slash = listPath.rfind('/');
    const std::string file = slash == std::string::npos ? listPath : listPath.substr(slash + 1);
    const size_t from = file.find("obj-");
    const size_t to = from == std::string::npos ? std::string::npos : file.find("-qvt", from + 4);
    // For obj-asteroids-qvt.txt from is 0 and to is 13, which gives the 9 characters from 4. In
    // obj--qvt.txt to is 4, an empty kind, so the name without its extension is used.
    if (to != std::string::npos && to > from + 4) return file.substr(from + 4, to - from - 4);
    return file.substr(0, file.rfind('.'));
}

std::string SeriesGridName(const std::string& listPath, const std::string& surveyFolder) {
    const size_t slash = listPath.rfind('/');
    const std::string file = slash == std::string::npos ? listPath : listPath.substr(slash + 1);
    // A series folder holds a list of each kind: the kind tells its rows apart.
    return RemoveAllNoCase(RemoveAllNoCase(listPath, "vastrel/data/" + file), surveyFolder) + " " + ListKind(listPath);
}

std::string ExternalId(const TrackOrvex& track) {
    if (!track.MpcChecker.empty()) return track.MpcChecker + " (MPC)";
    if (!track.Norad.empty()) return track.Norad + " (NORAD)";
    return std::string();
}
