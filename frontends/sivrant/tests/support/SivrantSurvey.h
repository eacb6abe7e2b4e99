#pragma once
// The survey the sivrant tests look at, written as the processing leaves it: series
// folders with object lists under "vastrel/data/" (written by the library's object-list
// writer, so quessel reads the same measurements), hand-written companion lists, a
// configuration and a synthetic FITS frame; beside it a program folder with a link to the
// built quessel and a home folder set as HOME.
//
//   <root>/survey/n1/vastrel/data/obj-satellites-qvt.txt   SAT-A (NORAD 25544, 5 points),
//                                                           SAT-B (no ids, 3 points),
//                                                           SAT-C (NORAD 43013, 2 points)
//   <root>/survey/n1/vastrel/data/obj-satellites-cat.txt   25544 at points 0 (0.0005 s off)
//                                                           and 2 (same time); 1 is 0.002 s off
//   <root>/survey/n1/n1.conf                                Telescope T-conf, Observatory Obs-conf
//   <root>/survey/n1/frames/f001.fits                       TELESCOP Test-250, FILTER V
//   <root>/survey/n2/vastrel/data/obj-asteroids-qvt.txt    AST-1 (checker "2004 MN4", 4 points)
//   <root>/survey/n2/vastrel/data/obj-asteroids-mpc.txt    "2004 MN4" at point 0 (same time)
//                                                           and point 1 + 0.0005 s
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/formats/ObjectList.h"

namespace sivranttest {

namespace fs = std::filesystem;

// 2021-03-14, the day of every point; points start at 20:00:00.
constexpr int kMjd = 59287;
constexpr double kStartSeconds = 20 * 3600.0;

struct PointSpec {
    double seconds;  // after the start
    double ra, de, m;
};
struct TrackSpec {
    std::string name, norad, checker;
    std::vector<PointSpec> points;
};

// The columns the tests' lists carry (the library writer fills each by its name).
inline std::string ListHeader() {
    return "N:Int\tQVTName:Text\tdate:Date\ttime:Time\tmjd:Float:day\tRA:Float:deg\tDE:Float:deg\tm:Float:mag\t"
           "mInstr:Float:mag\tmInstr1000:Float:mag\tmEnsemble:Float:mag\tmInstrComp:Float:mag\tMPCChecker:Text\t"
           "NORAD:Text\tX_f:Float:pix\tY_f:Float:pix\tiF:Int\tiB:Int\tQVTID:Text\tTrMade:Text";
}

// The magnitudes of a point: apparent m, the others at fixed offsets from it.
inline double InstrOf(double m) { return m - 5.0; }
inline double EnsembleOf(double m) { return m + 0.05; }
inline double CompOf(double m) { return m + 0.02; }
inline double Instr1000Of(double m) { return m - 3.0; }

inline TrackVtorichka TrackOf(const TrackSpec& spec, int number) {
    TrackVtorichka t;
    t.Header.ObjectName = spec.name;
    t.Header.NORAD = spec.norad;
    t.Header.MPCChecker = spec.checker;
    t.Header.N = number;
    int frame = 0;
    for (const auto& p : spec.points) {
        TRecLabelPervichka_File b;
        b.date = kMjd;
        b.time = (kStartSeconds + p.seconds) / 86400.0;
        b.RA = p.ra;
        b.DE = p.de;
        b.m = p.m;
        b.mInstr = InstrOf(p.m);
        b.mEnsemble = EnsembleOf(p.m);
        b.mInstrComp = CompOf(p.m);
        b.mInstr1000 = Instr1000Of(p.m);
        b.X_f = 100 + frame;
        b.Y_f = 200 + frame;
        b.iF = frame++;
        b.QVTID = spec.name + "-" + std::to_string(frame);
        t.Blobs.push_back(b);
    }
    return t;
}

// An object list as the processing writes it.
inline void WriteList(const std::string& path, const std::vector<TrackSpec>& tracks) {
    std::vector<TrackVtorichka> list;
    for (size_t i = 0; i < tracks.size(); ++i) list.push_back(TrackOf(tracks[i], static_cast<int>(i) + 1));
    vastrelUtils::sListTrack(path, "", "", list, path, false, true, ListHeader());
}

// "hh:mm:ss.sssssss" of seconds after the start.
inline std::string TimeText(double seconds) {
    const double t = kStartSeconds + seconds;
    const int h = static_cast<int>(t / 3600), m = static_cast<int>((t - h * 3600) / 60);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%010.7f", h, m, t - h * 3600 - m * 60);
    return buf;
}

inline std::vector<TrackSpec> SatelliteTracks() {
    return {
        {"SAT-A", "25544", "",
         {{0, 150.000, 30.000, 12.0},
          {864, 150.020, 30.020, 12.1},
          {1296, 150.025, 30.025, 12.2},
          {1728, 150.010, 30.010, 12.3},
          {2160, 150.040, 30.040, 12.4}}},
        {"SAT-B", "", "", {{100, 160.0, 10.0, 11.0}, {200, 160.1, 10.1, 11.5}, {300, 160.2, 10.2, 11.2}}},
        {"SAT-C", "43013", "", {{50, 170.0, -5.0, 9.0}, {150, 170.5, -5.5, 9.5}}},
    };
}

inline std::vector<TrackSpec> AsteroidTracks() {
    return {{"AST-1", "", "2004 MN4",
             {{0, 200.0, 20.0, 15.0}, {600, 200.1, 20.1, 15.1}, {1200, 200.2, 20.2, 15.2}, {1800, 200.3, 20.3, 15.3}}}};
}

// A companion list: a "Name" or "NORAD" column with the id, and one row per time.
inline std::string CompanionList(const std::string& idColumn, const std::string& id,
                                 const std::vector<PointSpec>& points) {
    std::string x = "v2\nN:Int\t" + idColumn + ":Text\tdate:Date\ttime:Time\tRA:Float:deg\tDE:Float:deg\n";
    for (const auto& p : points)
        x += "1\t" + id + "\t2021-03-14\t" + TimeText(p.seconds) + "\t" + std::to_string(p.ra) + "\t" +
             std::to_string(p.de) + "\n";
    return x + "---\n";
}

inline std::string ConfText(const std::string& telescope, const std::string& observatory) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n  <Version>1.0</Version>\n"
           "  <Service>satellites</Service>\n  <basicSettings>\n    <Telescope>" +
           telescope + "</Telescope>\n    <Observatory>" + observatory +
           "</Observatory>\n  </basicSettings>\n</root>\n";
}

struct Survey {
    orvextest::TempDir dir;
    std::string root, survey, program, home, output;
    std::string n1List, n1Cat, n2List, n2Mpc;

    explicit Survey(bool withConverter = true) {
        root = fs::canonical(dir.path()).string();
        survey = root + "/survey";
        program = root + "/bin";
        home = root + "/home";
        output = root + "/reports";
        for (const auto& f : {survey + "/n1/vastrel/data", survey + "/n1/frames", survey + "/n2/vastrel/data", program,
                              home, output})
            fs::create_directories(f);
        if (withConverter) fs::create_symlink(ORVEX_BINARY_DIR "/bin/quessel", program + "/quessel");
        setenv("HOME", home.c_str(), 1);

        n1List = survey + "/n1/vastrel/data/obj-satellites-qvt.txt";
        n1Cat = survey + "/n1/vastrel/data/obj-satellites-cat.txt";
        n2List = survey + "/n2/vastrel/data/obj-asteroids-qvt.txt";
        n2Mpc = survey + "/n2/vastrel/data/obj-asteroids-mpc.txt";
        WriteList(n1List, SatelliteTracks());
        orvextest::WriteAll(n1Cat, CompanionList("NORAD", "25544",
                                                 {{0.0005, 150.0001, 30.0002, 0},
                                                  {864.002, 150.0201, 30.0202, 0},
                                                  {1296, 150.0252, 30.0253, 0}}));
        orvextest::WriteAll(survey + "/n1/n1.conf", ConfText("T-conf", "Obs-conf"));
        orvextest::SynthFrame frame;
        frame.width = frame.height = 32;
        orvextest::WriteSyntheticFrame(survey + "/n1/frames/f001.fits", frame);

        WriteList(n2List, AsteroidTracks());
        orvextest::WriteAll(n2Mpc, CompanionList("Name", "2004 MN4",
                                                 {{0, 200.0003, 20.0004, 0}, {600.0005, 200.1003, 20.1004, 0}}));
    }
};

}  // namespace sivranttest
