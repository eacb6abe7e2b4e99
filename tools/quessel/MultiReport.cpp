// Reports over the object lists of many processed series.
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "Quessel.h"
#include "vastrel/files/FileSearch.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/files/Paths.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/config/UserConf.h"

namespace vu = vastrelUtils;

namespace {

// Mark that DeleteBlobs puts in a measurement's code before it removes the marked ones. The
// removal looks at the code alone, so a measurement read with this code goes as well once its
// track is listed.
constexpr int32_t kBadParts = 9;

// Day number and fraction of a day as one value (60000 and 0.25 give 60000.25), so differences are
// in days and hold across midnight.
double TimeOf(const TRecLabelPervichka_File& b) { return static_cast<double>(b.date) + b.time; }

// Gives the parts by value, so that callers can index them from the end.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    vu::Pars9(text, parts, separator);
    return parts;
}

// Three levels above the object list: its folder, that folder's parent, then its parent.
std::string SeriesFolder(const std::string& listPath) {
    // An empty path ends the climb early, so a short list path can give "" here; StampSeries tests
    // for that.
    std::string folder = listPath;
    for (int i = 0; i < 3 && !folder.empty(); ++i) folder = vu::calcpathlevelup(folder, false);
    return folder;
}

// Next numbers for objects without a designation. One instance serves all series of a run: numbers
// starting afresh in each series would give different objects one name, and EachObject would merge
// them.
struct Counters {
    int asteroid = 1000;
    int satellite = 99000;
};

// Reads one series' object list; false with the failure in `res`.
bool ReadSeries(const TSeria2& s, std::vector<TrackVtorichka>& tracks, TFuncRes& res) {
    // With an error code these calls do not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    if (!std::filesystem::exists(s.path, ec) || std::filesystem::is_directory(s.path, ec)) {
        res = vu::GetErrCode(4, s.path);
        return false;
    }
    TFuncRes readRes;
    tracks = vu::lListTrack(s.path, readRes);
    // Only the reader's comment is kept; the caller sees code -1 and the common reading error
    // text.
    if (readRes.code != 0) {
        res = QuesselResult(-1, kReadError, readRes.comment);
        return false;
    }
    // Any text reads as a list whose first line is its header; without the date and time
    // columns its rows would be reported as observations of 1858-11-17 at midnight.
    if (HasMeasurement(tracks) && !vu::MissingColumns(s.path, {"date", "time"}).empty()) {
        res = QuesselResult(-1, kReadError, s.path + ": no date and time columns");
        return false;
    }
    // A list without measurements passes as read, whatever its columns; CreateMultiReport writes
    // no file for a list left empty.
    return true;
}

// CreateMultiReport has one branch for each of these words. A word accepted here without a branch
// there would build no lists and still end with code 0.
bool KnownGrouping(const std::string& mode) {
    return mode == "eachseria" || mode == "allobjects" || mode == "eachobject" || mode == "eachgroup";
}

// Fills the headers from the task, the series entry and the series' configuration. It must run
// before the grouping, because EachObject compares ObjectName and Text10 and the file names are
// built from ObjectName.
void StampSeries(const TConvMea& task, const TSeria2& s, std::vector<TrackVtorichka>& tracks, Counters& counters) {
    TPorogs settings;
    const std::string folder = SeriesFolder(s.path);
    std::vector<std::string> confs;
    // A list too near the root has no series folder of its own; the whole disk is no
    // place to look for its configuration.
    if (!folder.empty() && folder != "/") vu::FindFile(folder, "", ".conf", confs);
    // Only the first file found is loaded. With none, the values TPorogs starts with are the ones
    // stamped below.
    if (!confs.empty()) vu::LoadUserConfXML(confs.front(), settings, false);
    // A list without a band column takes the configuration's filter before the fixed "R".
    const bool bands = vu::MissingColumns(s.path, {"filtr"}).empty();
    const std::string band = settings.BasicSettings.Filter.empty() ? std::string("R") : settings.BasicSettings.Filter;

    for (auto& t : tracks) {
        THeadTrVtor& h = t.Header;
        h.Text10 = s.filtr;
        h.Observatory = task.originator;
        // Either each series brings its own telescope name or the task's single name goes on all
        // of them.
        h.Telescope = task.autoTelescope ? s.telescope : task.PARTICIPANT_1;
        h.MPCHeader = settings.MPC.Header;
        h.Text47 = settings.Curves.AAVSOCode;
        if (!bands)
            for (auto& b : t.Blobs) b.filtr = band;
        // The service decides which designation becomes the object name; under any other service
        // the name read from the list stays. Satellites without a NORAD number get 99000, then
        // 99001 and so on.
        if (settings.Service == svSatellites) {
            if (!h.NORAD.empty())
                h.ObjectName = h.NORAD;
            else
                h.ObjectName = vu::IntToStr(counters.satellite++);
        } else if (settings.Service == svAsteroids) {
            // The first asteroid without a designation becomes "AST1000", the next "AST1001", and
            // the count goes on into the following series.
            if (!h.MPCChecker.empty())
                h.ObjectName = h.MPCChecker;
            else
                h.ObjectName = "AST" + vu::IntToStr(counters.asteroid++);
        }
    }
}

using OutputList = std::vector<TrackVtorichka>;

// Gives one single-track list for each pair of object name and filter, joined over all series.
// Tracks of one object in different filters stay apart. The header kept is that of the first track
// met.
std::vector<OutputList> EachObject(const std::vector<std::vector<TrackVtorichka>>& series) {
    std::vector<OutputList> out;
    for (const auto& tracks : series)
        for (const auto& t : tracks) out.push_back({t});
    for (size_t a = 0; a < out.size(); ++a) {
        for (size_t b = a + 1; b < out.size();) {
            TrackVtorichka& ta = out[a].front();
            const TrackVtorichka& tb = out[b].front();
            if (tb.Header.ObjectName != ta.Header.ObjectName || tb.Header.Text10 != ta.Header.Text10) {
                ++b;
                continue;
            }
            // The later track's measurements go in front of those already gathered, so of two
            // taken at the same time the later track's comes first after the stable sort.
            ta.Blobs.insert(ta.Blobs.begin(), tb.Blobs.begin(), tb.Blobs.end());
            ta.MPCData.insert(ta.MPCData.begin(), tb.MPCData.begin(), tb.MPCData.end());
            // The lists behind b move down one place, so b is not advanced and already points at
            // the next candidate. tb no longer refers to the merged track after this, which is why
            // its data is copied first; ta lies before b and stays valid.
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(b));
            // Sorting happens only after a merge; a track without a partner keeps the order of its
            // list.
            std::stable_sort(ta.Blobs.begin(), ta.Blobs.end(), SortTrackByTime);
        }
    }
    return out;
}

// Cuts each track wherever two neighbouring measurements lie at least `interval` minutes apart.
// With 30, times 60000.000, 60000.010 and 60000.050 have gaps of 14.4 and 57.6 minutes and give a
// group of two and a group of one. A step back in time is a negative gap and does not cut.
std::vector<OutputList> EachGroup(const std::vector<std::vector<TrackVtorichka>>& series, double interval) {
    std::vector<OutputList> out;
    for (const auto& tracks : series) {
        for (const auto& t : tracks) {
            const auto& blobs = t.Blobs;
            size_t start = 0;
            // The extra pass at k == size closes the last group, and the test for it comes first
            // so that blobs[k] is not read past the end. A track without measurements never enters
            // the loop and gives no group.
            for (size_t k = 1; k <= blobs.size(); ++k) {
                const bool close =
                    k == blobs.size() || (TimeOf(blobs[k]) - TimeOf(blobs[k - 1])) * 1440.0 >= interval;
                if (!close) continue;
                TrackVtorichka g;
                // Groups of one track share its object name; their files are told apart by the
                // numbering in CreateMultiReport.
                g.Header = t.Header;
                g.Blobs.assign(blobs.begin() + static_cast<std::ptrdiff_t>(start),
                               blobs.begin() + static_cast<std::ptrdiff_t>(k));
                out.push_back({std::move(g)});
                start = k;
            }
        }
    }
    return out;
}

// The fourth component from the end of the list path (the series folder's name); a
// shorter path gives the list's own name.
std::string SeriesName(const std::string& listPath) {
    // Counting from the end makes the depth of the disk path irrelevant: of five parts the second
    // is taken.
    const auto parts = Split(listPath, "/");
    if (parts.size() >= 4) return parts[parts.size() - 4];
    return vu::ExtractOnlyFileName(listPath);
}

}  // namespace

// Strictly less, as the standard sorts require: equal times compare false both ways.
bool SortTrackByTime(const TRecLabelPervichka_File& a, const TRecLabelPervichka_File& b) {
    return TimeOf(a) < TimeOf(b);
}

// Measurements are marked first and erased together, so all indices of one entry refer to the same
// positions: {2, 0, 3} takes the first and fourth measurement from the third track. A second entry
// for that track counts in the shortened list. Emptied tracks stay, which keeps track indices,
// task.object among them, valid.
void DeleteBlobs(const std::vector<TExcludeList>& excludes, std::vector<TrackVtorichka>& tracks) {
    for (const auto& e : excludes) {
        if (e.items.empty()) continue;
        const int32_t object = e.items.front();
        if (object < 0 || static_cast<size_t>(object) >= tracks.size()) continue;
        auto& blobs = tracks[static_cast<size_t>(object)].Blobs;
        for (size_t i = 1; i < e.items.size(); ++i) {
            const int32_t k = e.items[i];
            if (k >= 0 && static_cast<size_t>(k) < blobs.size()) blobs[static_cast<size_t>(k)].code = kBadParts;
        }
        blobs.erase(std::remove_if(blobs.begin(), blobs.end(),
                                   [](const TRecLabelPervichka_File& b) { return b.code == kBadParts; }),
                    blobs.end());
    }
}

// Reads and checks every series before the first report is written, so a bad series or a clash of
// names leaves no output behind.
TFuncRes CreateMultiReport(const TConvMea& task) {
    // The single-object branch below takes series.front(), which needs at least one series.
    if (task.paths.empty()) return QuesselResult(-1, "OK", "paths.size() == 0");
    if (formatOpticMea_to_int(task.outputformat) == -1)
        return QuesselResult(-2, "unknown output format", "format_out");
    // A grouping or gap that means nothing would write nothing and pass for success.
    if (!KnownGrouping(task.toSeparateFile))
        return QuesselResult(5, vu::GetTextCode(5), "toSeparateFile=" + task.toSeparateFile);
    // The interval matters to this grouping alone. Zero is allowed and cuts between any two
    // measurements that do not step back in time.
    if (task.toSeparateFile == "eachgroup" && !(std::isfinite(task.interval) && task.interval >= 0))
        return QuesselResult(5, vu::GetTextCode(5), "interval=" + vu::Str9(task.interval, 1));

    std::vector<std::vector<TrackVtorichka>> series;
    Counters counters;
    for (const auto& s : task.paths) {
        std::vector<TrackVtorichka> tracks;
        TFuncRes res;
        if (!ReadSeries(s, tracks, res)) return res;
        if (!vu::MissingColumns(s.path, {"mEnsemble"}).empty()) ForgetEnsembleMagnitudes(task.outputformat, tracks);
        // Exclusion indices count positions in the list as read, so they are applied before
        // merging or cutting changes those positions.
        DeleteBlobs(s.excludes, tracks);
        StampSeries(task, s, tracks, counters);
        series.push_back(std::move(tracks));
    }

    // The object index counts the tracks of the first series only; the other series are dropped.
    if (task.whatSave == "object") {
        const auto& first = series.front();
        if (task.object < 0 || static_cast<size_t>(task.object) >= first.size())
            return QuesselResult(-4, "no such object in the first series", "object=" + vu::IntToStr(task.object));
        // Copied out before series.assign destroys the vector that `first` refers to.
        std::vector<TrackVtorichka> one{first[static_cast<size_t>(task.object)]};
        series.assign(1, std::move(one));
    }

    const std::string& mode = task.toSeparateFile;
    std::vector<OutputList> lists;
    // Runs parallel to lists: each branch must add one name for each list.
    std::vector<std::string> baseNames;
    if (mode == "eachseria") {
        for (size_t i = 0; i < series.size(); ++i) {
            lists.push_back(series[i]);
            baseNames.push_back(SeriesName(task.paths[i].path));
        }
    } else if (mode == "allobjects") {
        OutputList all;
        for (const auto& tracks : series) all.insert(all.end(), tracks.begin(), tracks.end());
        lists.push_back(std::move(all));
        const auto parts = Split(task.out_dir, "/");
        baseNames.push_back(parts.empty() ? std::string() : parts.back());
    } else if (mode == "eachobject" || mode == "eachgroup") {
        lists = mode == "eachobject" ? EachObject(series) : EachGroup(series, task.interval);
        // Both functions give lists of exactly one track, so front() is valid.
        for (const auto& l : lists) baseNames.push_back(l.front().Header.ObjectName);
    }

    std::set<std::string> written;
    // Keeps the index into lists with the path, since skipped lists put the two out of step.
    std::vector<std::pair<size_t, std::string>> outputs;
    for (size_t i = 0; i < lists.size(); ++i) {
        const OutputList& list = lists[i];
        // A list whose measurements were all left out has nothing to report.
        if (!HasMeasurement(list)) continue;
        std::string name = baseNames[i];
        if (task.longname) {
            for (const auto& t : list) {
                if (t.Blobs.empty()) continue;
                name = CreateAutoName(t, t.Header.Telescope, name);
                break;
            }
        }
        // Cleaned before the check for repeats, because different names can become equal: "A/1"
        // and "A_1" both give "A_1", and the second is then saved as "A_1-2".
        name = SafeFileName(name);
        // Lists of one name (two groups of one object, say) each keep their own file.
        std::string path = task.out_dir + name + "." + task.outputextension;
        for (int n = 2; written.count(path) != 0; ++n)
            path = task.out_dir + name + "-" + vu::IntToStr(n) + "." + task.outputextension;
        written.insert(path);
        outputs.emplace_back(i, path);
    }

    // A report written over one of the object lists it is made from would destroy the
    // series' measurements; refuse before anything is written.
    for (const auto& [i, path] : outputs)
        for (const auto& s : task.paths)
            if (path == s.path || SameFile(path, s.path))
                return QuesselResult(-3, "input file = output file", s.path + " = " + path);

    std::string comment;
    for (const auto& [i, path] : outputs) {
        const TFuncRes res = SelectFormatAndSave(path, task.outputformat, lists[i]);
        // The first failing writer ends the run; reports written before it stay in the folder.
        if (res.code != 0) return res;
        comment += path + ";";
        const std::string note = MissingMagnitudeNote(task.outputformat, path, lists[i]);
        if (!note.empty()) comment += note + ";";
    }
    return QuesselResult(0, "OK", comment);
}
