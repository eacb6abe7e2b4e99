/*
 * Carries out one conversion task, from loading it to saving its result. RunConversionTask settles
 * the output folder, hands the task to CreateMultiReport or to converter, and turns their
 * exceptions into a result. converter reads a file into tracks, stamps the headers, builds the
 * output path and passes the tracks to SelectFormatAndSave, which picks the writer;
 * CreateMultiReport ends in the same function. The numbers given by formatOpticMea_to_int link
 * format names, readers and writers, so they must change together.
 */
#include "Quessel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "vastrel/formats/Aavso.h"
#include "vastrel/formats/BlockFile.h"
#include "vastrel/time/Dates.h"
#include "vastrel/formats/LightCurves.h"
#include "vastrel/formats/Mea.h"
#include "vastrel/formats/Mpc.h"
#include "vastrel/files/Paths.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/formats/Tdm.h"
#include "vastrel/formats/Telegram.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/Voved.h"
#include "vastrel/config/UserConf.h"
#include "vastrel/records/Porogs.h"

namespace vu = vastrelUtils;

namespace {

std::string CurrentFolder() {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // Without a readable current folder a relative path still means it.
    return ec ? std::string("./") : cwd.string();
}

// An observatory code as the Minor Planet Center gives them and the user configuration
// takes them: a digit or capital letter, then two digits ("C57", "500").
bool IsObservatoryCode(const std::string& text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length is tested first, so the indexing stays inside the text. Small letters do not
    // count: "c57" is refused.
    return text.size() == 3 && (digit(text[0]) || (text[0] >= 'A' && text[0] <= 'Z')) && digit(text[1]) &&
           digit(text[2]);
}

// The user configuration of the series a file lies in: from the file's own folder up to
// two above it, the first "*.conf" in the folder or in its "vastrel" folder ("" when none).
std::string SeriesConfiguration(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute first, because a bare file name has no parent folders to climb.
    fs::path folder = fs::absolute(fs::path(path), ec).parent_path();
    // For /a/b/c/f.mea this looks in /a/b/c, /a/b and /a, each followed by its "vastrel" folder;
    // the nearest folder with a configuration wins.
    for (int up = 0; up < 3 && !ec; ++up, folder = folder.parent_path()) {
        for (const fs::path& where : {folder, folder / "vastrel"}) {
            std::vector<std::string> found;
            for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".conf" && it->is_regular_file(ec)) found.push_back(it->path().string());
            // A missing "vastrel" folder sets the error too; left standing, it would end the climb
            // at the first folder.
            ec.clear();
            // Directory order is unspecified, so the smallest path is taken to get the same file
            // on each run.
            if (!found.empty()) return *std::min_element(found.begin(), found.end());
        }
        // The parent of the root is the root itself, which would only be searched again.
        if (folder == folder.root_path()) break;
    }
    return "";
}

}  // namespace

// The header is reset first, so nothing the caller left in it survives. The originator takes
// precedence over the configuration for the code alone: the other header fields still come from
// the configuration when one was loaded.
TFuncRes MpcReportHeader(const std::string& path_in, const std::string& originator, TMPCReportHeader& header) {
    header = TMPCReportHeader{};
    const std::string conf = SeriesConfiguration(path_in);
    bool fromConf = false;
    // A configuration that does not open gives no header; its defaults would pass for it.
    TPorogs settings;
    if (!conf.empty() && vu::LoadUserConfXML(conf, settings, false).code == 0) {
        header = settings.MPC.Header;
        // A configuration without a code still supplies the other fields, but then the originator
        // has to give the code.
        fromConf = !header.COD.empty();
    }
    if (IsObservatoryCode(originator)) {
        header.COD = originator;
        return vu::GetErrCode(0, "");
    }
    if (fromConf) return vu::GetErrCode(0, "");
    // "500" is the geocentre: a report of one's own observations under it is wrong.
    return vu::GetErrCode(5, "no observatory code for the MPC report of " + path_in +
                                 ": the originator is no code (a digit or capital letter, then two digits) and no user configuration "
                                 "(*.conf, ReportSettings/MPCReport/MPCcode) lies in its folder, its vastrel "
                                 "folder or those of the two folders above it");
}

bool HasMeasurement(const std::vector<TrackVtorichka>& tracks) {
    for (const auto& t : tracks)
        if (!t.Blobs.empty()) return true;
    return false;
}

TFuncRes QuesselResult(int32_t code, const std::string& text, const std::string& comment) {
    TFuncRes r;
    r.code = code;
    r.text = text;
    r.comment = comment;
    return r;
}

int formatOpticMea_to_int(const std::string& name) {
    // The place in this table is the format's number. The cases in SelectFormatAndSave and
    // converter, the limit of 3 for readable formats, and kMpc and kAavso all rely on it, as does
    // the loop bound below.
    static const char* const kNames[] = {"mea", "telegram", "tdm", "voved", "mpc", "tdm.xml", "mag", "aavso"};
    for (int i = 0; i < 8; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

std::string SafeFileName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would pass for
        // control characters; as unsigned values they are kept.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) {
            out += '_';
        } else if (c == '.' && !out.empty() && out.back() == '.') {
            // Replacing a point that follows a point breaks up each run: "a..b" becomes "a._b" and
            // "..." becomes "._.".
            out += '_';
        } else {
            out += c;
        }
    }
    // A lone point would name the folder itself. An empty name stays empty.
    if (out == ".") out = "_";
    return out;
}

// The result is not yet fit for a file name, since its parts are taken as they come; both callers
// pass it through SafeFileName.
std::string CreateAutoName(const TrackVtorichka& track, const std::string& first, const std::string& second) {
    std::string when;
    if (!track.Blobs.empty()) {
        // The first measurement in the track's order, which need not be the earliest. Without any,
        // the time part stays empty and two dashes meet.
        const auto& b = track.Blobs.front();
        when = vu::MJDToDateTime(static_cast<double>(b.date) + b.time, "-", "-", "T", 1);
        const auto point = when.find('.');
        // Drops the fraction of a second.
        if (point != std::string::npos) when.erase(point);
    }
    return first + "-" + second + "-" + when + "-" + track.Header.Text10;
}

TFuncRes SelectFormatAndSave(const std::string& path, const std::string& format,
                             const std::vector<TrackVtorichka>& tracks) {
    // Most writers report failure by throwing, so a plain return leaves this result as it was
    // constructed.
    TFuncRes res;
    try {
        switch (formatOpticMea_to_int(format)) {
            case 0: vu::sMEA(path, tracks); break;
            case 1: vu::sTelegramma(path, tracks); break;
            case 2: vu::sTDM(path, tracks); break;
            case 3: vu::sVOVED(path, tracks); break;
            case 4: vu::sMPC(path, tracks); break;
            case 5:
                // This writer reports by its value; an empty list is not saved on purpose.
                if (vu::sTDMPOLxml(path, tracks) != 0 && !tracks.empty()) res = vu::GetErrCode(7, path);
                break;
            case 6: vu::SaveLightCurve(path, tracks, "JD geocentric"); break;
            case 7: vu::sAAVSO(path, tracks); break;
            default: return QuesselResult(-2, "unknown output format", "format_out");
        }
    } catch (const VastrelException& e) {
        // Keeps the writer's own code and comment, which the general handler below cannot get from
        // a std::exception.
        res = QuesselResult(e.getCode(), e.what(), e.getComment());
    } catch (const std::exception& e) {
        res = QuesselResult(7, vu::GetTextCode(7), path + ": " + e.what());
    }
    return res;
}

namespace {
// Places of "mpc" and "aavso" in the name table of formatOpticMea_to_int.
constexpr int kMpc = 4;
constexpr int kAavso = 7;
}  // namespace

// Has to run before the report is saved and before MissingMagnitudeNote, which counts the values
// marked here. For other formats the tracks stay untouched.
void ForgetEnsembleMagnitudes(const std::string& format, std::vector<TrackVtorichka>& tracks) {
    if (formatOpticMea_to_int(format) != kAavso) return;
    for (auto& t : tracks)
        for (auto& b : t.Blobs) b.mEnsemble = std::numeric_limits<double>::quiet_NaN();
}

std::string MissingMagnitudeNote(const std::string& format, const std::string& path,
                                 const std::vector<TrackVtorichka>& tracks) {
    if (formatOpticMea_to_int(format) != kAavso) return "";
    // Counts each value that is not finite, so single gaps in an otherwise filled column are
    // reported as well as a column missing altogether.
    size_t rows = 0;
    for (const auto& t : tracks)
        for (const auto& b : t.Blobs)
            if (!std::isfinite(b.mEnsemble)) ++rows;
    if (rows == 0) return "";
    return "MAG \"na\" in " + std::to_string(rows) + (rows == 1 ? " row of " : " rows of ") + path +
           ": the input carries no ensemble magnitude";
}

// A given folder that does not exist is not created: it is passed over in favour of the input's
// folder.
std::string ChooseOutputFolder(const std::string& out_dir, const std::string& path_in) {
    std::string folder;
    if (!out_dir.empty() && vu::DirectoryExists(out_dir)) {
        folder = out_dir;
    } else if (path_in.find_first_of("/\\") != std::string::npos) {
        folder = vu::ExtractPath(path_in);
        // The root folder itself: ExtractPath leaves nothing before its separator.
        if (folder.empty()) return "/";
    } else {
        // A bare file name lies in the current folder, and so do its outputs.
        folder = CurrentFolder();
    }
    // Callers join folder and file name without a separator of their own.
    vu::AddSlash(folder, "/");
    return folder;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // stat follows symbolic links, so a link to the input counts as the input, and so does a hard
    // link. An output that does not exist yet fails here and counts as different.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Checks run from cheap to costly, and the output is opened last: a wrong format, an unreadable
// input, a clash with the input or a missing observatory code all return before anything is
// written.
TFuncRes converter(const std::string& path_in, const std::string& out_dir, const std::string& outputextension,
                   const std::string& inputformat, const std::string& outputformat, const std::string& originator,
                   const std::string& REFERENCE_FRAME, const std::string& PARTICIPANT_1, bool autoname) {
    // Both format names share one numbering, but only 0 to 3 have a reader in the switch below.
    const int in = formatOpticMea_to_int(inputformat);
    if (in == -1) return QuesselResult(-1, "unknown input format", "format_in");
    // Converting nothing into an empty report and calling it done would hide the
    // mistake from the user.
    if (in > 3) return QuesselResult(-1, "input format cannot be read", inputformat);

    std::error_code ec;
    if (!std::filesystem::exists(path_in, ec) || std::filesystem::is_directory(path_in, ec))
        return vu::GetErrCode(4, path_in);

    std::vector<TrackVtorichka> tracks;
    try {
        switch (in) {
            case 0: tracks = vu::plMEATrack(path_in, originator); break;
            case 1: tracks = vu::lTelegramma(path_in); break;
            case 2: tracks = vu::lTDM(path_in); break;
            case 3: tracks = vu::lckako_meas(path_in, originator); break;
            default: break;
        }
    } catch (const VastrelException& e) {
        // The readers name the file and the line that stopped them.
        const std::string where = e.getComment();
        // rfind with position 0 tests whether the comment begins with the path, so that the path
        // is not named twice.
        return QuesselResult(-1, kReadError, where.rfind(path_in, 0) == 0 ? where : path_in + ": " + where);
    } catch (...) {
        // Whatever else a reader throws becomes the same reading error, with the path as the only
        // detail.
        return QuesselResult(-1, kReadError, path_in);
    }
    // A file that yields no measurement was not in the format named.
    if (!HasMeasurement(tracks)) return QuesselResult(-1, kReadError, path_in);

    // None of the formats read here carries an ensemble magnitude.
    ForgetEnsembleMagnitudes(outputformat, tracks);
    for (auto& t : tracks) {
        t.Header.ReferenceFrame = REFERENCE_FRAME;
        t.Header.Telescope = PARTICIPANT_1;
        t.Header.Observatory = originator;
        // A NORAD number replaces the name read from the file. This comes before the automatic
        // name is built, which uses ObjectName.
        if (!t.Header.NORAD.empty()) t.Header.ObjectName = t.Header.NORAD;
    }

    std::string name = vu::ExtractOnlyFileName(path_in);
    if (autoname) {
        // The first track with a measurement names the file; HasMeasurement above made sure there
        // is one.
        for (const auto& t : tracks) {
            if (t.Blobs.empty()) continue;
            name = CreateAutoName(t, PARTICIPANT_1, t.Header.ObjectName);
            break;
        }
    }
    // The extension is appended as given and has to bring its own point, unlike in
    // CreateMultiReport, which adds one.
    const std::string outPath = out_dir + SafeFileName(name) + outputextension;

    // Comparing the text catches equal paths without touching the disk; SameFile catches other
    // spellings and links.
    if (outPath == path_in || SameFile(outPath, path_in))
        return QuesselResult(-3, "input file = output file", path_in + " = " + outPath);

    // Only the MPC report is refused for want of an observatory code, so the search for a
    // configuration is made for it alone.
    if (formatOpticMea_to_int(outputformat) == kMpc) {
        TMPCReportHeader header;
        const TFuncRes known = MpcReportHeader(path_in, originator, header);
        if (known.code != 0) return known;
        for (auto& t : tracks) t.Header.MPCHeader = header;
    }

    TFuncRes res = SelectFormatAndSave(outPath, outputformat, tracks);
    if (res.code != 0) return res;
    const std::string note = MissingMagnitudeNote(outputformat, outPath, tracks);
    // On success the comment is the output path, followed by ";" and the note when magnitudes are
    // missing.
    return vu::GetErrCode(0, note.empty() ? outPath : outPath + ";" + note);
}

namespace {

// A failure is also said on standard error: the result file may be missing or unread.
void SayFailure(const TFuncRes& res) {
    if (res.code != 0) std::fprintf(stderr, "quessel: code %d, %s: %s\n", res.code, res.text.c_str(), res.comment.c_str());
}

}  // namespace

TFuncRes RunConversionTask(const std::string& taskPath, const std::string& logPath) {
    TConvMea task;
    TFuncRes readRes;
    // Without a task there is no path_res to write to, so this result goes to logPath instead.
    if (!vu::ltaskconv(taskPath, task, readRes)) {
        const TFuncRes res = vu::GetErrCode(7, taskPath);
        // Only the message on standard error gets the clearer wording; the saved result keeps the
        // empty path as its comment.
        TFuncRes said = res;
        if (taskPath.empty()) said.comment = "no task file given";
        SayFailure(said);
        vu::SaveLogCode(logPath, res);
        return res;
    }
    TFuncRes res = vu::GetErrCode(0, "");
    if (readRes.code != 0) {
        // Exclusions that cannot be read would report measurements the user removed.
        res = readRes;
    } else {
        try {
            // Both kinds of conversion expect a finished folder ending in "/", so it is settled
            // before either starts, and inside the try so that a failure here is reported too.
            task.out_dir = ChooseOutputFolder(task.out_dir, task.path_in);
            if (task.inputformat == kMultiReportWord) {
                res = CreateMultiReport(task);
            } else {
                res = converter(task.path_in, task.out_dir, task.outputextension, task.inputformat,
                                task.outputformat, task.originator, task.REFERENCE_FRAME, task.PARTICIPANT_1,
                                task.autoname);
            }
        } catch (const VastrelException& e) {
            res = QuesselResult(e.getCode(), e.what(), e.getComment());
        } catch (const std::exception& e) {
            // A standard exception that no inner handler turned into a result ends as code -1000.
            res = vu::GetErrCode(-1000, e.what());
        }
    }
    SayFailure(res);
    // Success and failure alike are saved at the task's own result path, including a task whose
    // details could not all be read.
    vu::SaveLogCode(task.path_res, res);
    return res;
}
