// The viewer's side of a hand measurement: the task goes into a fresh work folder through
// the library's task writers, mezlar runs, and every outcome comes back into the caller's
// records before the folder goes.
#include <libxml/tree.h>

#include <algorithm>

#include "uKezLanguage.h"
#include "uKezTools.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"

namespace {

// Builds the text of a mismatch error on three lines: the general format message, what differs,
// then the path of the file at fault.
std::string Dimension(const std::string& what, const std::string& path) {
    return rstextfileivalidfmt + "!\n" + what + "\n" + path;
}

// The lines of a text file as a string list loads them: a last line feed starts no line.
std::vector<std::string> LoadLines(const std::string& path) {
    // Tested before loading, so a data file that was never written gives a message of its own with
    // the path in it.
    if (!vastrelUtils::FileExists(path)) throw EKezExceptionTools(rstextfilenotfound + "\n" + path);
    const std::string text = LoadTextFromFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t eol = text.find('\n', start);
        lines.push_back(text.substr(start, eol - start));
        start = eol + 1;
    }
    return lines;
}

std::vector<std::string> SplitTabs(const std::string& line) { return vastrelUtils::split("\t", line, true); }

// Tabs go only between fields, so an empty field keeps its column: "a", "", "b" becomes a, two
// tabs, b.
std::string JoinTabs(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + fields[i];
    return out;
}

// Takes the cast and candidates columns out of a split line, the higher one first so the
// lower one keeps its place. A line too short for them raises std::out_of_range.
void DeleteCastColumns(std::vector<std::string>& fields, std::size_t cast, std::size_t candidates) {
    const std::size_t high = std::max(cast, candidates), low = std::min(cast, candidates);
    // The result is dropped on purpose: at() is here for its range check, since erase() past the
    // end is undefined. With high in range, low is too. For columns 5 and 2, 5 goes first; erasing
    // 2 first would move the other column to 4.
    fields.at(high);
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(high));
    if (low != high) fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(low));
}

// Code 0 means the item was measured; any other value makes the readers below treat it as failed.
struct TOutcome {
    int32_t Code = 0;
    std::string Comment;  // the comment, and the description after a line feed when it differs
};

// Equal texts are kept once: "a" and "a" give "a", while "a" and "b" give "a", a line feed, "b".
TOutcome ReadOutcome(_xmlNode* node) {
    TOutcome o;
    o.Code = GetChildInt(node, "Code");
    o.Comment = GetChildText(node, "Comment");
    const std::string description = GetChildText(node, "Description");
    if (o.Comment != description) o.Comment += "\n" + description;
    return o;
}

// Reads the outcomes of the result file into records one by one (set(i, outcome));
// "query less than result" when there are more outcomes than records, "query more than
// result" when fewer. The document is freed on return, before the data file is read.
template <class Set>
void ReadOutcomes(const std::string& resultFile, std::size_t records, Set set) {
    // Outcomes are matched to records purely by position, so the result file must keep the order
    // of the task. Only element nodes are counted, which lets white space between them pass. Since
    // set runs as each node is met, a count mismatch is thrown after the earlier records have
    // already been changed: with 2 records and 3 outcomes, both are set before the third throws.
    const auto doc = OpenResultFile(resultFile);
    std::size_t i = 0;
    for (xmlNodePtr node = doc->Root()->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (i == records) throw EKezExceptionTools(Dimension(rstextdimmismatchless, resultFile));
        set(i, ReadOutcome(node));
        ++i;
    }
    if (i < records) throw EKezExceptionTools(Dimension(rstextdimmismatchmore, resultFile));
}

// Turns the false returned by a task writer into an exception, so mezlar is not started on a task
// that could not be written.
void CheckWritten(bool written, const std::string& path) {
    if (!written) throw EFCreateError("Unable to create file \"" + path + "\"");
}

vastrelUtils::TMezlarMark MezlarMark(double x, double y, const std::string& cast1, const std::string& cast2) {
    vastrelUtils::TMezlarMark m;
    m.X = x;
    m.Y = y;
    m.Cast1 = cast1;
    m.Cast2 = cast2;
    return m;
}

// The three paths of one run, built in one place so that the task, the run and the reading agree
// on them. No separator is put between folder and file name.
struct TRunFiles {
    std::string task, data, result;
    explicit TRunFiles(const std::string& folder)
        : task(folder + vastrelUtils::MezlarTaskFile),
          data(folder + vastrelUtils::MezlarDataFile),
          result(folder + vastrelUtils::MezlarResultFile) {}
};

}  // namespace

// The number is not padded: 7 ends in "7.data" and 12 in "12.data", so sorting by name does not
// follow the numbers.
std::string MarksFileName(const std::string& folder, int32_t num) {
    return folder + vastrelUtils::MezlarMarksPrefix + std::to_string(num) + ".data";
}

void WritePeakTask(const std::string& taskFile, const std::string& fitsFile, int32_t searchPeak, double X, double Y,
                   const std::string& dataFile, const std::string& resultFile) {
    vastrelUtils::TMezlarPeakTask t;
    t.Frame = fitsFile;
    t.SearchPeak = searchPeak;
    // A peak search starts from a bare position, so both casts are left empty.
    t.Mark = MezlarMark(X, Y, "", "");
    t.Data = dataFile;
    // Code in a task is the path of the result file, not the integer Code of an outcome.
    t.Code = resultFile;
    CheckWritten(vastrelUtils::WritePeakTask(taskFile, t), taskFile);
}

void WriteMarksTask(const std::string& taskFile, const std::string& fitsFile, int32_t frameNumber, int32_t searchPeak,
                    double levelSNR, double gamma, bool forecast, const TMeaMarks& marks,
                    const std::string& dataFile, const std::string& resultFile) {
    vastrelUtils::TMezlarMarksTask t;
    t.Frame = fitsFile;
    t.FrameIndex = frameNumber;
    t.SearchPeak = searchPeak;
    t.LevelSNR = levelSNR;
    t.Forecast = forecast;
    t.Gamma = gamma;
    // The order of marks is what ties each outcome and data row back to its mark in
    // ReadMarksResult.
    for (const TMeaMark& m : marks) t.Marks.push_back(MezlarMark(m.X, m.Y, m.Cast1, m.Cast2));
    t.Data = dataFile;
    t.Code = resultFile;
    CheckWritten(vastrelUtils::WriteMarksTask(taskFile, t), taskFile);
}

void WriteTracksTask(const std::string& taskFile, const std::string& baseFitsFile, const TMeaTracks& tracks,
                     const std::string& dataFile, const std::string& resultFile) {
    // The head lines below are taken from front(), which is undefined on an empty list.
    if (tracks.empty()) throw EKezExceptionTools(rstextdimmismatch + "\n" + taskFile);
    vastrelUtils::TMezlarTracksTask t;
    t.FrameBase = baseFitsFile;
    for (const TMeaTrack& track : tracks) {
        vastrelUtils::TMezlarTrack m;
        m.Num = track.Num;
        m.Name = track.Name;
        m.IdName = track.IdentName;
        m.IdText = track.IdentText;
        // Copied, not moved: ReadTracksResult needs the length of MarkLines again to find where
        // each block ends.
        m.MarkLines = track.MarkLines;
        t.Tracks.push_back(std::move(m));
    }
    t.Data = dataFile;
    t.Code = resultFile;
    // One version line and one header line serve the whole task, so those of the first track stand
    // for all the others.
    t.VersionLine = tracks.front().DataVersion;
    t.HeaderLine = tracks.front().DataHeader;
    CheckWritten(vastrelUtils::WriteTracksTask(taskFile, t), taskFile);
}

// A single outcome decides the whole call, so a code other than 0 throws here, where the marks and
// tracks readers store it in the record. The inner block frees the document before the data file
// is opened.
void ReadPeakResult(const std::string& resultFile, const std::string& dataFile, double& X, double& Y) {
    {
        const auto doc = OpenResultFile(resultFile);
        const TOutcome o = ReadOutcome(FirstResult(*doc, resultFile));
        if (o.Code != 0) throw EKezExceptionTools("Code = " + std::to_string(o.Code) + "\n" + o.Comment);
    }
    const std::vector<std::string> lines = LoadLines(dataFile);
    if (lines.empty()) throw EKezExceptionTools(Dimension(rstextdimmismatch, dataFile));
    const std::string& line = lines.front();
    const std::size_t tab = line.find('\t');
    // Splits at the first tab of the first line: "12.5", tab, "40.25" has its tab at 4 and gives
    // "12.5" and "40.25". Without a tab the whole line is x and y is empty.
    const std::string x = line.substr(0, tab);
    const std::string y = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    // Both numbers are converted before either is assigned, so an exception here leaves the
    // caller's X and Y as they were.
    const double newX = StrToFloatDot(TrimText(x)), newY = StrToFloatDot(TrimText(y));
    X = newX;
    Y = newY;
}

// Works in two passes: the outcomes set every Code and count the successes, then the data rows are
// dealt out to the marks with Code 0. Codes 0, 5, 0 need a file of 3 lines: the header, a row for
// the first mark and a row for the third.
void ReadMarksResult(const std::string& resultFile, const std::string& dataFile, TMeaMarks& marks) {
    std::size_t measured = 0;
    ReadOutcomes(resultFile, marks.size(), [&](std::size_t i, const TOutcome& o) {
        marks[i].Code = o.Code;
        marks[i].Comment = o.Comment;
        if (o.Code == 0) ++measured;
    });
    const std::vector<std::string> lines = LoadLines(dataFile);
    // This also makes lines.front() and every lines[r] below valid, as there is at least the
    // header and one row per measured mark.
    if (lines.size() != measured + 1) throw EKezExceptionTools(Dimension(rstextdimmismatch, dataFile));

    std::vector<std::string> header = SplitTabs(lines.front());
    // -1 stands for not found, hence the signed type. Names are matched by their beginning, and if
    // several columns match, the last one wins.
    std::ptrdiff_t cast = -1, candidates = -1;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i].rfind("Cast", 0) == 0) cast = static_cast<std::ptrdiff_t>(i);
        if (header[i].rfind("Candidates", 0) == 0) candidates = static_cast<std::ptrdiff_t>(i);
    }
    if (header.empty() || cast < 0 || candidates < 0)
        throw EKezExceptionTools(rstextfileivalidfmt + "!\n" + rstextinvalidheader + ". " +
                                 Format(rstextfieldnotfound, {"Cast, Candidates"}) + "\n" + dataFile + "\n" +
                                 lines.front());
    const auto castAt = static_cast<std::size_t>(cast), candidatesAt = static_cast<std::size_t>(candidates);
    DeleteCastColumns(header, castAt, candidatesAt);
    const std::string shortHeader = JoinTabs(header);

    std::size_t r = 0;
    for (TMeaMark& m : marks) {
        if (m.Code != 0) {
            m.DataHeader.clear();
            m.DataRow.clear();
            continue;
        }
        ++r;
        std::vector<std::string> fields = SplitTabs(lines[r]);
        // Read before the columns are deleted, and through at(), so a short row throws before this
        // mark's casts and row are touched. Marks handled earlier keep their new values.
        const std::string newCast = fields.at(castAt), newCandidates = fields.at(candidatesAt);
        DeleteCastColumns(fields, castAt, candidatesAt);
        m.DataHeader = shortHeader;
        // The casts shift by one, and the order matters: "a", "b" with a new "c" becomes "b", "c".
        // Both go out again with the next marks task.
        m.Cast1 = m.Cast2;
        m.Cast2 = newCast;
        m.Candidates = newCandidates;
        m.DataRow = JoinTabs(fields);
    }
}

void ReadTracksResult(const std::string& resultFile, const std::string& dataFile, TMeaTracks& tracks) {
    std::size_t expected = 0;
    ReadOutcomes(resultFile, tracks.size(), [&](std::size_t i, const TOutcome& o) {
        tracks[i].Code = o.Code;
        tracks[i].Comment = o.Comment;
        if (o.Code == 0) expected += tracks[i].MarkLines.size();
    });
    const std::vector<std::string> lines = LoadLines(dataFile);
    if (lines.size() != expected + 2) throw EKezExceptionTools(Dimension(rstextdimmismatch, dataFile));
    std::size_t p = 2;
    for (TMeaTrack& t : tracks) {
        // A failed track has no block in the data file, so p stays where it is.
        if (t.Code != 0) continue;
        t.DataVersion = lines[0];
        t.DataHeader = lines[1];
        // A block has as many lines as the mark file: the rows, then the closing "---".
        const std::size_t block = t.MarkLines.size(), n = block == 0 ? 0 : block - 1;
        // The rows are added after those the track already holds.
        t.Rows.insert(t.Rows.end(), lines.begin() + static_cast<std::ptrdiff_t>(p),
                      lines.begin() + static_cast<std::ptrdiff_t>(p + n));
        // Steps over the closing line as well, which n left out.
        p += block;
    }
}

// X and Y are the starting position on entry and the measured one on return. The result is 0
// whatever was found; a failed measurement shows as the exception of ReadPeakResult.
int32_t MeasurePeak(const std::string& fitsFile, int32_t searchPeak, double& X, double& Y) {
    RunInWorkFolder("MeasurePeak", [&](const std::string& folder) {
        const TRunFiles files(folder);
        WritePeakTask(files.task, fitsFile, searchPeak, X, Y, files.data, files.result);
        RunMezlar(files.task, "peak");
        ReadPeakResult(files.result, files.data, X, Y);
    });
    return 0;
}

int32_t MeasureMarks(const std::string& fitsFile, int32_t frameNumber, int32_t searchPeak, double levelSNR,
                     double gamma, bool forecast, TMeaMarks& marks) {
    RunInWorkFolder("MeasureMarks", [&](const std::string& folder) {
        const TRunFiles files(folder);
        WriteMarksTask(files.task, fitsFile, frameNumber, searchPeak, levelSNR, gamma, forecast, marks, files.data,
                       files.result);
        RunMezlar(files.task, "marks");
        ReadMarksResult(files.result, files.data, marks);
    });
    // Returns how many marks were measured, from 0 to marks.size(), so a caller has to look at
    // each Code to learn which ones failed.
    return static_cast<int32_t>(std::count_if(marks.begin(), marks.end(), [](const TMeaMark& m) { return m.Code == 0; }));
}

int32_t MeasureMarks(const std::string& fitsFile, int32_t frameNumber, int32_t searchPeak, double levelSNR,
                     TMeaMarks& marks) {
    // The short form measures with gamma 1.0 and no forecast.
    return MeasureMarks(fitsFile, frameNumber, searchPeak, levelSNR, 1.0, false, marks);
}

int32_t MeasureTracks(const std::string& baseFitsFile, TMeaTracks& tracks) {
    // The data file's head lines come from the first track: with none there is no task.
    if (tracks.empty()) return 0;
    RunInWorkFolder("MeasureTracks", [&](const std::string& folder) {
        const TRunFiles files(folder);
        WriteTracksTask(files.task, baseFitsFile, tracks, files.data, files.result);
        RunMezlar(files.task, "tracks");
        ReadTracksResult(files.result, files.data, tracks);
    });
    // Counts the measured tracks; a partial success is not an exception, and the reasons are in
    // the Comment of each failed track.
    return static_cast<int32_t>(
        std::count_if(tracks.begin(), tracks.end(), [](const TMeaTrack& t) { return t.Code == 0; }));
}
