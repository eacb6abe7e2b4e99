#pragma once
// The measurement conversion tool: one conversion task converts a measurement file from
// one report format into another, or writes reports over the object lists of many
// series. Every outcome goes to the task's result file.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/records/Porogs.h"

// The product word that selects the reports over many series instead of a format.
inline const std::string kMultiReportWord = "orvex";

// The text of a failure to read an input or object list.
inline const std::string kReadError = "file reading error, check format is correct";

// Text and number of a task failure.
TFuncRes QuesselResult(int32_t code, const std::string& text, const std::string& comment);

// "mea" 0, "telegram" 1, "tdm" 2, "voved" 3, "mpc" 4, "tdm.xml" 5, "mag" 6, "aavso" 7,
// anything else -1 (exact, case-sensitive).
int formatOpticMea_to_int(const std::string& name);

// A name that stays one file inside its folder: separators and control characters
// become "_", and no ".." is left (designations and names come from outside files).
std::string SafeFileName(const std::string& name);

// telescope-like first part, "-", second part, "-", the date and time of the track's
// first measurement ("YYYY-MM-DDThh-mm-ss"), "-", the track's filter.
std::string CreateAutoName(const TrackVtorichka& track, const std::string& first, const std::string& second);

// Writes the tracks with the writer of the format; a writer's failure comes back as
// its code, text and comment. An unknown format writes nothing (code -2).
TFuncRes SelectFormatAndSave(const std::string& path, const std::string& format,
                             const std::vector<TrackVtorichka>& tracks);

// The AAVSO report ("aavso") needs each row's ensemble magnitude. Tracks read from an
// input that carries none have their ensemble magnitudes marked missing (NaN, which the
// report writes as "na") when that is the format asked for.
void ForgetEnsembleMagnitudes(const std::string& format, std::vector<TrackVtorichka>& tracks);
// What the result says of an output written with missing magnitudes: "MAG \"na\" in N
// rows of PATH: the input carries no ensemble magnitude", or "" when there were none.
std::string MissingMagnitudeNote(const std::string& format, const std::string& path,
                                 const std::vector<TrackVtorichka>& tracks);

// The folder every output goes to, ending with "/": out_dir when it names a folder,
// else the folder of path_in, else (a bare file name) the current folder.
std::string ChooseOutputFolder(const std::string& out_dir, const std::string& path_in);

// True when both paths name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The header of an MPC report made from one converted file: the user configuration of
// the series the file lies in (a "*.conf" in its folder or its "vastrel" folder, or in
// those of the two folders above it), with the originator as the observatory code when
// it is one (a digit or capital letter, then two digits). Code 5 when neither gives one.
TFuncRes MpcReportHeader(const std::string& path_in, const std::string& originator, TMPCReportHeader& header);

// Single-file conversion; out_dir is already the output folder.
TFuncRes converter(const std::string& path_in, const std::string& out_dir, const std::string& outputextension,
                   const std::string& inputformat, const std::string& outputformat, const std::string& originator,
                   const std::string& REFERENCE_FRAME, const std::string& PARTICIPANT_1, bool autoname);

// Reports over many series; task.out_dir is already the output folder.
TFuncRes CreateMultiReport(const TConvMea& task);

// Removes the listed measurements of the listed tracks (each entry: track index first,
// then measurement indices). Indices outside the lists are passed over.
void DeleteBlobs(const std::vector<TExcludeList>& excludes, std::vector<TrackVtorichka>& tracks);

// Whether any track holds a measurement.
bool HasMeasurement(const std::vector<TrackVtorichka>& tracks);

bool SortTrackByTime(const TRecLabelPervichka_File& a, const TRecLabelPervichka_File& b);

// The whole run of one task: reads it, converts, writes the result file (or, when the
// task cannot be read, the result at logPath). Returns what was reported.
TFuncRes RunConversionTask(const std::string& taskPath, const std::string& logPath);
