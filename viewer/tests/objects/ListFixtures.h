#pragma once
// A series of frames with plates and times, and list files over it written by the
// library's object-list writers (asteroids) or by hand (variable stars): the fixture of
// the list kinds' tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ObjectsTestEnv.h"
#include "SeriesFrames.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "uKezObjects.h"
#include "uKezSurvey.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/records/Blob.h"

namespace liststest {

// Text needs the GUI application (fonts), made before anything makes a core one.
inline void EnsureGuiApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "objects-test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Pixels of that colour in the area (the whole image when none).
inline int Count(const QImage& image, QRgb colour, QRect area = QRect()) {
    if (area.isNull()) area = image.rect();
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour) ++n;
    return n;
}

// The frames are 2024-05-06 21:30:00 + 60 s per frame: MJD 60436.
constexpr int kMjd = 60436;
constexpr int kWidth = 200;
constexpr int kHeight = 150;

inline double DayFraction(int frame) { return (21 * 3600 + 30 * 60 + 60.0 * frame) / 86400.0; }

// One mark of a track: the frame it was measured on and its pixel there.
struct Mark {
    int frame;
    double x, y;
    double m = 17.5;
};

// One object: its number, name, legend magnitude and marks.
struct Object {
    int n;
    std::string name;
    double mm;
    std::vector<Mark> marks;
};

// The output of the object-list checker (check_list.py) run by Debian's python3.
inline std::string CheckList(const std::string& file, bool separators) {
    objectstest::EnsureCoreApp();
    QProcess p;
    p.start("/usr/bin/python3", {ORVEX_SOURCE_DIR "/viewer/tests/objects/check_list.py", QString::fromStdString(file),
                                 separators ? "separators" : "none"});
    EXPECT_TRUE(p.waitForFinished(60000));
    return (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
}

class SeriesTest : public objectstest::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        KezSurvey = &survey;
    }
    void TearDown() override {
        KezSurvey = nullptr;
        survey.CloseAll();
        ProfileTest::TearDown();
    }

    // STEP frames step001 ... with plate and time; extra frames by name: "nodate" (a STEP
    // frame without time), "noplate" (STEP without plate), "raw" (a RAW frame with both).
    // The frames are added to the survey, not activated. Ends with "/".
    std::string MakeSeries(int steps, const std::vector<std::string>& extra = {}) {
        dir = f.Base() + "series/";
        std::filesystem::create_directories(dir + "vastrel/data");
        const auto spec = [](int frame, bool plate, bool time) {
            viewertest::FrameSpec s = viewertest::At(frame * 60, kWidth, kHeight);
            s.stars = {{50.0, 40.0, 4.0e4, 1.5}};
            if (!time) s.dateObs.clear();
            s.withPlate = plate;
            s.plate = orvextest::QvtPlate(150, 30, 2.0, 0, kWidth, kHeight);
            return s;
        };
        std::vector<std::string> files;
        for (int i = 0; i < steps; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "step%03d.fits", i + 1);
            files.push_back(viewertest::WriteFrame(dir, name, spec(i, true, true)));
        }
        for (const std::string& e : extra) {
            if (e == "nodate") files.push_back(viewertest::WriteFrame(dir, "step900-nodate.fits", spec(0, true, false)));
            if (e == "noplate") files.push_back(viewertest::WriteFrame(dir, "step901-noplate.fits", spec(1, false, true)));
            if (e == "raw") files.push_back(viewertest::WriteFrame(dir, "raw001.fits", spec(0, true, true)));
        }
        for (const std::string& file : files) frames.push_back(survey.AddFits(file));
        return dir;
    }
    TKezFits* Step(int i) const { return frames.at(static_cast<std::size_t>(i)); }

    // The sky position of a pixel through the frames' common plate.
    void Sky(double x, double y, double& ra, double& de) const { Step(0)->XYToRaDe(x, y, ra, de); }

    std::vector<TrackVtorichka> Tracks(const std::vector<Object>& objects) const {
        std::vector<TrackVtorichka> tracks;
        for (const Object& o : objects) {
            TrackVtorichka t;
            t.Header.N = o.n;
            t.Header.ObjectName = o.name;
            t.Header.m_m = o.mm;
            for (const Mark& m : o.marks) {
                TRecLabelPervichka_File b;
                b.date = kMjd;
                b.time = DayFraction(m.frame);
                Sky(m.x, m.y, b.RA, b.DE);
                b.m = m.m;
                t.Blobs.push_back(b);
            }
            tracks.push_back(t);
        }
        return tracks;
    }
    // The list files as the processing writes them.
    std::string WriteQvt(const std::vector<Object>& objects) {
        const std::string path = dir + TKezObjects::AsteroidQvtFile;
        vastrelUtils::sListTrack(path, "", "", Tracks(objects), dir + "step001.fits", false, true,
                                 vastrelUtils::getHeadTrack());
        return path;
    }
    std::string WriteMpc(const std::vector<Object>& objects) {
        const std::string path = dir + TKezObjects::AsteroidMpcFile;
        vastrelUtils::sListTrack(path, "", "", Tracks(objects), dir + "step001.fits", false, true,
                                 vastrelUtils::getHeadMPC());
        return path;
    }
    // Stars (number, name, pixel) under the library's VSX header, written by hand.
    struct Star {
        int n;
        std::string name;
        double x, y;
    };
    std::string WriteVsx(const std::vector<Star>& stars) {
        const std::string path = dir + TKezObjects::StarVsxFile;
        std::string text = "v2\n" + vastrelUtils::getHeadVSX() + "\n";
        for (const Star& s : stars) {
            double ra = 0, de = 0;
            Sky(s.x, s.y, ra, de);
            char row[512];
            std::snprintf(row, sizeof row, "%d\tVSX\t%s\t000-BBB-001\t%.8f\t%.8f\t%.2f\t%.2f\tOri\tEA\t1.234\t10.5-11.2\t1\n",
                          s.n, s.name.c_str(), ra, de, s.x, s.y);
            text += row;
        }
        orvextest::WriteAll(path, text);
        return path;
    }

    TKezSurvey survey;
    std::string dir;
    std::vector<TKezFits*> frames;
};

}  // namespace liststest
