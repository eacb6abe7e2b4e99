#pragma once
// A frame's plate from the celestial WCS of its header, as a plate solver leaves it. The
// header is read with WCSLIB, so every projection and distortion it knows (SIP, TPV)
// gives the sky positions; the plate is the library's one plate value (SkyPlate.h): two
// lists of constants about the frame's reference point, with CRVAL as its centre.
//
// A TAN WCS without distortion is exactly a linear plate about CRVAL. Any other is
// fitted over the frame by a plate of order 3, or else 5, and used only while the
// plate's worst miss against the WCS, over a grid of the frame finer than the fit's,
// is at most kWcsPlateTolerance.
#include <cstdint>
#include <string>
#include <vector>

namespace vastrelUtils {

// Arc seconds.
inline constexpr double kWcsPlateTolerance = 0.01;

struct TWcsPlateSummary {
    enum class State {
        NotRun,
        NoWcs,    // the header has no celestial axes
        Linear,   // the exact linear plate of a TAN WCS
        Fitted,   // a plate of order 3 or 5 within the tolerance
        Refused,  // a WCS that is malformed, not RA and DEC, or that no plate meets
    };
    State state = State::NotRun;
    // What was taken (for the log) or why nothing was: names the keys and values found,
    // or gives the worst miss of the best plate.
    std::string message = "not run";
    std::vector<double> xConstants, yConstants;  // both empty unless a plate was taken
    double ra0 = -100, de0 = -100;               // CRVAL, degrees
    int order = 0;                               // 1, 3 or 5 once a plate was tried
    double worstResidual = -1;                   // arc seconds over the frame; -1 not measured

    bool HasPlate() const { return state == State::Linear || state == State::Fitted; }
};

// header: the header's 80-character records one after another; the END record and what
// follows it are not read. width and height: the frame's size in pixels.
TWcsPlateSummary WcsPlateFromHeader(const std::string& header, int32_t width, int32_t height);

}  // namespace vastrelUtils
