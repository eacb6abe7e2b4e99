#pragma once
// The files one run of mezlar exchanges with its caller, in a work folder of their own:
// the task "mezlar.xml", the data file "mezlar.data", the result file "mezlar.result"
// and, in mode tracks, one mark file per track. The caller writes the task (and the
// mark files and the data file's two head lines) with the writers below and reads the
// outcome back with the readers; mezlar reads the task through lParamFittingXML or
// lParamTrackXML (Tasks.h).
#include <cstdint>
#include <string>
#include <vector>

namespace vastrelUtils {

inline const std::string MezlarTaskFile = "mezlar.xml";
inline const std::string MezlarDataFile = "mezlar.data";
inline const std::string MezlarResultFile = "mezlar.result";
inline const std::string MezlarMarksPrefix = "mezlar-marks-";

// One point of a peak or marks task.
struct TMezlarMark {
    double X = 0;  // frame pixels
    double Y = 0;
    std::string Cast1;  // older cast "time;ra;de", used only by forecast marks tasks
    std::string Cast2;  // newer cast
};

struct TMezlarPeakTask {
    std::string Frame;
    int32_t SearchPeak = 5;
    TMezlarMark Mark;
    std::string Data;
    std::string Code;
};

struct TMezlarMarksTask {
    std::string Frame;
    int32_t FrameIndex = 0;
    int32_t SearchPeak = 5;
    double LevelSNR = 3.0;
    bool Forecast = false;
    double Gamma = 1.0;
    std::vector<TMezlarMark> Marks;
    std::string Data;
    std::string Code;
};

struct TMezlarTrack {
    int32_t Num = 0;
    std::string Name;
    std::string IdName = "NORAD";  // element name of the identification
    std::string IdText;
    // The mark file: the typed header of the track's rows, then one row per mark.
    std::vector<std::string> MarkLines;
};

struct TMezlarTracksTask {
    std::string FrameBase;
    std::vector<TMezlarTrack> Tracks;
    std::string Data;
    std::string Code;
    // The two head lines the data file starts with (a version line and the typed header).
    std::string VersionLine = "v2";
    std::string HeaderLine;
};

// Shortest decimal text of a number with "." whatever the locale (1024.5, 0.1).
std::string FloatToStrDot(double value);

// Task writers. The file is replaced whole; false when it cannot be written.
bool WritePeakTask(const std::string& taskPath, const TMezlarPeakTask& task);
bool WriteMarksTask(const std::string& taskPath, const TMezlarMarksTask& task);
// Also writes, in the task's folder, each track's mark file (MezlarMarksPrefix + NUM +
// ".data", named by the task's "MARKS") and the data file's two head lines.
bool WriteTracksTask(const std::string& taskPath, const TMezlarTracksTask& task);
// Path of a track's mark file beside the task.
std::string MezlarMarksPath(const std::string& taskPath, int32_t num);

// One outcome of the result file, by its elements: as the system's result writer puts
// them, "Comment" holds the code's text and "Description" the detail.
struct TMezlarResult {
    int32_t Code = 0;
    std::string Comment;
    std::string Description;
};

// Every "Result" of a result file, in order. False with the reason in `error` when the
// file is missing or broken, or when an outcome lacks "Code", "Comment" or
// "Description" or has one without text.
bool ReadMezlarResults(const std::string& resultPath, std::vector<TMezlarResult>& results, std::string& error);

// The refined point of a peak run: the first line of the data file, X and Y split by a
// tab, blanks around each allowed. False with the reason in `error` otherwise.
bool ReadPeakData(const std::string& dataPath, double& x, double& y, std::string& error);

// The rows of a marks run: the header's columns and one cell list per row. castColumn
// and candidatesColumn are the last columns whose definitions begin with "Cast" and
// "Candidates". False with the reason when the file is missing, a column is absent or
// a row has another number of cells.
struct TMezlarMarksData {
    std::vector<std::string> Columns;
    int32_t CastColumn = -1;
    int32_t CandidatesColumn = -1;
    std::vector<std::vector<std::string>> Rows;
};
bool ReadMarksData(const std::string& dataPath, TMezlarMarksData& data, std::string& error);

// The rows of a tracks run grouped per accepted track (the "---" lines close groups and
// are not kept), after the two head lines. False with the reason when the file is missing
// or has no head.
struct TMezlarTracksData {
    std::string VersionLine;
    std::string HeaderLine;
    std::vector<std::vector<std::string>> Tracks;  // raw rows per track
};
bool ReadTracksData(const std::string& dataPath, TMezlarTracksData& data, std::string& error);

}  // namespace vastrelUtils
