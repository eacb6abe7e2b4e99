#pragma once
// What a task file asks of a processing program: hand measurement of marks and tracks,
// a light-curve task, the series of a conversion task, VOVED header entries, the
// parameters of the Hough modules, telescope observation plans and the frame-adding
// task. Members named as the task files' elements; the defaults are the ones the task
// readers start from.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/text/Enums.h"
#include "vastrel/time/Dates.h"

// A mark position, pixels.
struct coorddoub {
    double X = 0;
    double Y = 0;
    bool operator==(const coorddoub&) const = default;
};

// Task of the modes marks and peak.
struct TParamFittingHAND {
    std::string FRAME;  // frame file
    std::string CODE;   // result file
    std::string DATA;   // data file
    std::string Note;
    int32_t FRAMEINDEX = 0;
    double SEARCHPEAK = 5.0;
    double LEVELSNR = 3.0;
    std::vector<coorddoub> MARKS;
    bool FORECAST = false;
    bool Flag = false;
    double GAMMA = 0.8;
    std::vector<TCasts> Casts;  // one pair per mark, in the order of MARKS
    bool operator==(const TParamFittingHAND&) const = default;
};

// One track of a track task.
struct TTr {
    int32_t NUM = 0;
    std::string NAME;
    std::string NORAD;
    std::string MPCChecker;
    std::string MARKS;  // the track's mark file
    bool operator==(const TTr&) const = default;
};

// Task of the mode tracks.
struct TParamTrackHAND {
    std::string Note;
    std::string FRAMEBASE;
    std::string CODE;
    std::string DATA;
    std::vector<TTr> TRACKS;
    bool operator==(const TParamTrackHAND&) const = default;
};

// A magnitude in one filter.
struct TFiltrMag {
    std::string filter;
    double mag = 0;
    bool operator==(const TFiltrMag&) const = default;
};

// A research object of a light-curve task.
struct TInvestObj {
    std::string name;
    std::string name2;
    int32_t n1 = 0;
    int32_t n2 = 0;
    std::vector<double> ra;  // degrees
    std::vector<double> de;  // degrees
    std::vector<double> list3;
    std::vector<double> list4;
    std::vector<double> list5;
    std::vector<double> list6;
    std::vector<double> list7;
    std::vector<double> list8;
    std::vector<double> list9;
    std::vector<double> list10;
    std::vector<TFiltrMag> mags;
    bool operator==(const TInvestObj&) const = default;
};

// A comparison star of a light-curve task.
struct TComparStar {
    std::string name;
    double ra = 0;  // degrees
    double de = 0;  // degrees
    double A = 0;   // measured amplitude; key of the sort by A
    std::vector<TFiltrMag> filters;
    bool operator==(const TComparStar&) const = default;
};

// A light-curve task file.
struct TLCTask {
    int32_t ResearchCoordMode = 0;
    int32_t CompCoordMode = 0;
    std::vector<TInvestObj> research;
    std::vector<TComparStar> comparison;
    std::string text1;
    std::string text2;
    std::string text3;
    std::string series;
    std::string telescope;
    std::string type;
    std::string MTYPE = "DIF";
    bool operator==(const TLCTask&) const = default;
};

// One excluded set of a series: a list of frame numbers.
struct TExcludeList {
    std::vector<int32_t> items;
    bool operator==(const TExcludeList&) const = default;
};

// One series of a measurement conversion task.
struct TSeria2 {
    std::string path;
    std::string filtr;
    std::string telescope;
    std::vector<TExcludeList> excludes;
    bool operator==(const TSeria2&) const = default;
};

// A header entry of the VOVED measurement format.
struct TSSMASHAED {
    std::string addtofilename;
    std::string telescop;
    bool operator==(const TSSMASHAED&) const = default;
};

// Parameters of the outside Hough module for geostationary objects.
struct TParamHoughGSO {
    int32_t Mode = 0;
    int32_t Thres_window = 0;
    double v_de_max = 0;
    double v_de_min = 0;
    double v_ra_max = 0;
    double v_ra_min = 0;
    double position_disp = 0;
    double shine_disp = 0;
    double Mx = 1.2;
    std::string pathConf;
    std::string OutPath;
    std::string ResPath;
    std::string LogPath;
    std::vector<double> Values;
    std::vector<std::string> BlobPaths;
    std::vector<std::string> Extra;
    bool operator==(const TParamHoughGSO&) const = default;
};

// Parameters of the outside Hough module of the track search.
struct TInputHough {
    int32_t width = 0;  // frame size, pixels
    int32_t height = 0;
    int32_t threshNBlob = 0;
    double minimumVelo = 0;
    double maximumVelo = 0;
    double position_disp = 0;
    double shine_disp = 0;
    std::string pathConf;
    std::string LogPath;
    std::string ResPath;
    std::string OutPathIndex;
    std::string OutPathStrobes;
    std::vector<std::string> BlobPaths;  // one blob file per frame
    bool operator==(const TInputHough&) const = default;
};

// One point of an observation plan. Horizontal points keep their two angles in az and al.
struct TObsPoint {
    std::string object;
    TDateTime datetime;
    int32_t frames = 0;
    double az = 0;
    double al = 0;
    double angle1 = 0;  // equatorial points
    double angle2 = 0;
    double exposure = 0;
    int32_t frame = 0;  // 0 equatorial ("rade"), 1 horizontal ("azalt")
    bool operator==(const TObsPoint&) const = default;
};

// An observation plan for a telescope: the mount and camera timing of a plan for
// geostationary or TLE-predicted objects, or the area and points of a satellite survey.
struct TInputObsTask {
    std::string planName;
    double fovRA = 0;
    double fovDE = 0;
    double overlap = 0;
    double delta_min = 0;
    double delta_max = 0;
    double slew_time = 0;
    double load_time = 0;
    int32_t exposure = 0;
    int32_t frames = 0;
    int32_t deltaTime = 0;
    int32_t maxPointToFile = 0;
    int32_t gain = 0;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    TObsPoint leftTop;
    TObsPoint rightBottom;
    std::vector<TObsPoint> pointsList;
    int32_t settingPoints = 0;  // 0 a list of points, 1 the corners of an area
    int32_t motionType = 0;     // 0 diurnal, 1 static
    bool operator==(const TInputObsTask&) const = default;
};

// The task of the outside module that adds the frames of a series onto a pattern.
struct TAddPattern {
    std::string AddType;
    std::string BaseFit;
    std::string SuperFit;
    std::string ResPath;
    std::string LogPath;
    std::vector<std::string> FitsList;
    std::vector<double> ShiftDx;  // pixels, one per shift entry
    std::vector<double> ShiftDy;
    bool operator==(const TAddPattern&) const = default;
};
