#pragma once
// Object lists: the typed TAB-separated list of tracks every program of the system
// exchanges. A list is the version line "v2", a column header of "name:Type[:unit]"
// items, one row per measurement and a line "---" after the rows of each track.
// Writers and readers agree on column names, never on positions.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"

// One column of a list: the part of its header item before the first ":".
struct THeadTrack {
    std::string Name;
    bool operator==(const THeadTrack&) const = default;
};

namespace vastrelUtils {

// Column sets, each as one header line.
std::string getHeadTrack();       // tracks (62 columns)
std::string getHeadBlob();        // single-frame measurements (26 columns)
std::string getHeadLightCurve();  // light curves (39 columns)
std::string getHeadMPC();         // minor planets (10 columns)
std::string getHeadVSX();         // variable stars (13 columns)
std::string getHeadSAT();         // satellites (8 columns)

// Appends "v2" (when withVersion) and the header, or the track set for an empty header.
void sHeadTrack(const std::string& path, bool withVersion, const std::string& header);
// A new file holding "v2" and the satellite (minor-planet) set; throws VastrelException
// (code 7) when it cannot be written.
void sHeadSatTrack(const std::string& path);
void sMPCHeadTrack(const std::string& path);

// Reads a "#Source>", "#Note>" or "#Sequenceid>" line into its output; any other line
// changes nothing.
void ParsComment(const std::string& line, std::string& source, std::string& note, std::string& sequenceId);

// Column names of a header line, in order.
std::vector<THeadTrack> GetColumns(const std::string& header);
// Those of `names` that the header of the object list at `path` (its first line, or the
// second after "v2") does not name; all of them for a file without a header.
std::vector<std::string> MissingColumns(const std::string& path, const std::vector<std::string>& names);

// The cell of one column for one measurement, followed by its TAB. The columns N,
// QVTName, Name, Candidates and Cast are filled by sTrack and give "0" here.
std::string GetDataTrack(const THeadTrack& column, const TrackVtorichka& track, uint64_t index);

// Appends one row per measurement of the track under the header (the track set when
// empty). A file that cannot be opened receives nothing.
void sTrack(const std::string& path, const std::string& sourcePath, const std::string& prefix,
            const std::string& code, int number, bool secondName, const TrackVtorichka& track,
            const std::string& nameOverride, const std::string& header);

// Writes a whole list: head, then each track's rows followed by "---". With deleteFirst
// the file is replaced through a temporary file in its folder; otherwise it is appended to.
void sListTrack(const std::string& path, const std::string& prefix, const std::string& code,
                const std::vector<TrackVtorichka>& tracks, const std::string& sourcePath, bool secondName,
                bool deleteFirst, const std::string& header);

// Object names for tracks found by the system itself.
std::string CalcSecondName(const std::string& sourcePath, int number, const std::string& prefix,
                           const std::string& code);
std::string CalcSecondNameSat(int number, const std::string& prefix);

// A row the reader cannot take: fewer cells than the header has columns, or a number,
// date or time cell that does not hold one. Carries the tracks read before that row
// (the row's own track keeps its earlier rows) and the row's line number, from 1.
class ObjectListError : public VastrelException {
public:
    ObjectListError(const std::string& comment, int line, std::vector<TrackVtorichka> tracks);
    int line() const { return line_; }
    const std::vector<TrackVtorichka>& tracks() const { return tracks_; }

private:
    int line_;
    std::vector<TrackVtorichka> tracks_;
};

// Reads an object list into tracks. Columns are matched by name; a field whose column is
// absent keeps its default. Rows after the last "---" form one more track. Blank lines
// are skipped. A bad row throws ObjectListError. A line beginning with "#" is a row too,
// but never a bad one: its cells that hold no value give 0 (-1 for a time), and cells it
// lacks leave their fields at the defaults. The path form gives an empty list for a
// missing file and sets every track's result path (Header.ResultPath).
std::vector<TrackVtorichka> lListTrack(const std::vector<std::string>& lines);
std::vector<TrackVtorichka> lListTrack(const std::string& path);
// Same, without throwing: reading stops at a bad row, the tracks before it are returned
// and result holds code 5 with the line and the fault; otherwise result is success.
std::vector<TrackVtorichka> lListTrack(const std::vector<std::string>& lines, TFuncRes& result);
std::vector<TrackVtorichka> lListTrack(const std::string& path, TFuncRes& result);

}  // namespace vastrelUtils
