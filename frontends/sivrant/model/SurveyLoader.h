#pragma once
// Reading a survey of processed series for the plot viewer: the object lists under each
// series' "vastrel/data/" folder, their catalogue and Minor Planet Center companions, and
// the telescope, observatory and filter of each series from its configuration and first
// frame; and keeping the survey in step with the lists on disk.
//
// A list whose number, integer or date cell does not read throws EConvertError (the path,
// line and column are in its message); the survey handed in is then left as it was
// before that list.
#include <cstdint>
#include <functional>
#include <string>

#include "frontends/types/TypesUnit.h"

// The names of the companions and of the search for lists.
inline constexpr const char* kSatelliteList = "obj-satellites-qvt.txt";
inline constexpr const char* kSatelliteCatalogue = "obj-satellites-cat.txt";
inline constexpr const char* kAsteroidList = "obj-asteroids-qvt.txt";
inline constexpr const char* kAsteroidMpc = "obj-asteroids-mpc.txt";
inline constexpr const char* kListNamePart = "obj-*-qvt";

// Index of the first name equal to `name`; -2 when none is; -1 for an empty list.
int32_t IndexOfColumn(const Tmy1ArrayStr& names, const std::string& name);
// (hours + minutes / 60 + seconds / 3600) / 24.
double DayFraction(int32_t hours, int32_t minutes, double seconds);
// The day fraction of "hh<sep>mm<sep>ss.sss"; -1 when the text is not three parts. Parts
// that are no numbers throw EConvertError.
double TimeTextToDayFraction(const std::string& text, const std::string& separator);

// The tracks of one object list; empty when the file does not exist. Each object's rows
// end with a line "---"; rows after the last "---" are dropped, and a list without any
// "---" is one object. Blank lines are skipped, as every other reader of the lists does.
TListOfTracks ReadObjectList(const std::string& path);

// The catalogue positions (matched by NORAD text, times within 0.001 s) and the Minor
// Planet Center positions (matched by the checker text, equal times) of a companion.
void MergeCatalogueList(const TListOfTracks& companion, TSeriaTrackOrvex& series);
void MergeMpcList(const TListOfTracks& companion, TSeriaTrackOrvex& series);

// A value that changes whenever the file is rewritten; -1 when it cannot be examined.
int32_t FileAge(const std::string& path);

// One list with its companion merged and the site texts of its series folder.
TSeriaTrackOrvex LoadSeriesList(const std::string& path);

// Every object list below the survey folder, in the order the folders are read.
Tmy1ArrayStr FindObjectLists(const std::string& folder);

// Called after each list read: the series kept so far and whether this one was kept.
using TLoadProgress = std::function<void(int32_t keptSoFar, bool kept)>;

// The series of every list that holds at least one track.
TSurveyTrackOrvex LoadSurvey(const std::string& folder, const TLoadProgress& progress = {});

// For the log of a folder that gave no series: what was looked for below `folder`, and
// each list found that holds no object. Empty when some list holds an object.
Tmy1ArrayStr NoSeriesReasons(const std::string& folder);

// Loads a list that is new to the survey (kept when it has tracks) or reloads one whose
// file changed (kept in its place even without tracks); true when the survey changed.
bool UpdateSeriesList(const std::string& path, TSurveyTrackOrvex& survey);
// Drops the series whose lists are gone, then updates every list found; true when the
// survey changed.
bool RescanSurvey(const std::string& folder, TSurveyTrackOrvex& survey);
