#pragma once
// Synthetic series for the viewer's window tests: frames written with CFITSIO into
// folders of the test, with an observation time, stars and, when asked, a plate the
// viewer reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SyntheticFrame.h"

namespace viewertest {

// Built apart from FrameSpec's members: GCC 12 takes a braced list of stars there, inlined
// into a copy, for a use of uninitialised memory.
inline std::vector<orvextest::SynthStar> TwoStars() {
    return {{20.3, 15.7, 4.0e4, 1.5}, {45.0, 30.2, 9.0e4, 2.0}};
}

struct FrameSpec {
    int width = 64;
    int height = 48;
    // DATE-OBS; none when empty. EXPTIME is 0, so this is the observation time.
    std::string dateObs = "2024-05-06T21:30:00.000";
    std::vector<orvextest::SynthStar> stars = TwoStars();
    bool withPlate = false;
    orvextest::SynthPlate plate;
};

// Writes folder + name (the folder is made); the path.
inline std::string WriteFrame(const std::string& folder, const std::string& name, const FrameSpec& spec = {}) {
    std::filesystem::create_directories(folder);
    orvextest::SynthFrame s;
    s.width = spec.width;
    s.height = spec.height;
    s.stars = spec.stars;
    if (spec.dateObs.empty())
        s.RemoveKey("DATE-OBS");
    else
        s.SetKey("DATE-OBS", spec.dateObs);
    s.SetKey("EXPTIME", 0.0);
    s.withPlate = spec.withPlate;
    s.plate = spec.plate;
    const std::string path = folder + name;
    EXPECT_EQ(orvextest::WriteSyntheticFrame(path, s), 0) << path;
    return path;
}

// A frame spec whose DATE-OBS is 21:30 plus the given seconds.
inline FrameSpec At(int seconds, int width = 64, int height = 48) {
    FrameSpec spec;
    spec.width = width;
    spec.height = height;
    char text[40];
    std::snprintf(text, sizeof text, "2024-05-06T21:%02d:%02d.000", 30 + seconds / 60, seconds % 60);
    spec.dateObs = text;
    return spec;
}

}  // namespace viewertest
