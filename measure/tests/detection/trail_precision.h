#pragma once
// Trails through the automatic processing of a frame, on frames made apart from the
// library by measure/tests/streak/trail_frames.py (a PSF integrated along the segment,
// Poisson and read noise, with the Cramer-Rao bounds of that model): each frame goes
// through pProcessingDiurnalFrameCorr_auto at its PSF sigma (the correlation frame, the
// segments, the streak fit), and the trail's result is the streak result nearest the true
// centre among those whose contour lies on the trail and that did not end with a failure
// code. A result whose fitted segment covers less than 70 % of the trail measured it from
// a piece.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "measure/detection/FittingLog.h"
#include "measure/detection/FrameProcessing.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/numerics/Background.h"

namespace trailprecision {


struct Cell {
    int number = 0;
    double length = 0, angle = 0, snr = 0, flux = 0, sigma = 0, sky = 0, noise = 0, xc = 0, yc = 0;
    double boundCentre = 0, boundAlong = 0, boundLength = 0, boundAngle = 0, boundFlux = 0;
};

std::vector<Cell> ReadCells(const std::string& folder) {
    std::ifstream in(folder + "/cells.txt");
    std::vector<Cell> cells;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Cell c;
        if (s >> c.number >> c.length >> c.angle >> c.snr >> c.flux >> c.sigma >> c.sky >> c.noise >> c.xc >> c.yc >>
            c.boundCentre >> c.boundAlong >> c.boundLength >> c.boundAngle >> c.boundFlux)
            cells.push_back(c);
    }
    return cells;
}

constexpr double kPi = 3.14159265358979323846;

// Position along the trail's axis and distance from its line.
void AxisFrame(const Cell& c, double x, double y, double& along, double& across) {
    const double ca = std::cos(c.angle / 180 * kPi), sa = std::sin(c.angle / 180 * kPi);
    along = (x - c.xc) * ca + (y - c.yc) * sa;
    across = -(x - c.xc) * sa + (y - c.yc) * ca;
}

struct Draw {
    int whole = 0, piece = 0, broken = 0, point = 0, missed = 0;
    double error2 = 0;           // squared radial centre error of the trail's result (for a
                                 // point, of the point result nearest the true centre)
    double along = 0, across = 0;  // its centre error along the trail's axis and across it
    double length = 0, angle = 0;  // its fitted length and angle
    int streaks = 0, points = 0;   // streak results on the trail, point results on it
    int twice = 0;  // streak results fitted whole on the trail that give another's segment again
};

// Whether two fitted segments are one: both ends within `width` of the other's, either way.
inline bool OneSegment(const VihodExt& a, const VihodExt& b, double width) {
    auto end = [](const VihodExt& f, double side) {
        const double t = f.Angle / 180 * 3.14159265358979323846;
        return std::pair{f.X + side * f.Length / 2 * std::cos(t), f.Y + side * f.Length / 2 * std::sin(t)};
    };
    auto near = [&](std::pair<double, double> p, std::pair<double, double> q) {
        return std::hypot(p.first - q.first, p.second - q.second) <= width;
    };
    return (near(end(a, -1), end(b, -1)) && near(end(a, 1), end(b, 1))) ||
           (near(end(a, -1), end(b, 1)) && near(end(a, 1), end(b, -1)));
}

// The automatic processing of a frame after its statistics, default settings, stars of
// the given sigma: its segments and their results.
inline TFuncRes ProcessFrame(Matrix2D<double>& image, double sigma, std::vector<TObjKontur>& segments,
                             std::vector<VihodExt>& results) {
    const FullBranch::TFrameProcessingOptions options;
    THeadBlob record;
    Matrix2D<bool> blank(image.rows, image.cols);
    vastrelMath::CalcStaticFit(image, blank, record.RawSTD, record.RawMath, options.segments.statistics);
    return FullBranch::pProcessingDiurnalFrameCorr_auto(FittingLogger::Instance(), options, {}, image, TFitHead{},
                                                        segments, results, sigma, record);
}

Draw MeasureDraw(const Cell& c, const std::string& path) {
    Draw d;
    int w = 0, h = 0;
    Matrix2D<double> image = vastrelUtils::lFITSArray(path, w, h);
    std::vector<TObjKontur> segments;
    std::vector<VihodExt> results;
    ProcessFrame(image, c.sigma, segments, results);
    // Streak results whose contour has most of its pixels on the trail. One that ended
    // with a failure code is no measurement a user gets: only the fitted and the parts count.
    std::vector<size_t> onTrail;
    for (size_t i = 0; i < segments.size() && i < results.size(); ++i) {
        if (results[i].Model != prLong) continue;
        if (results[i].Code != bcOk && results[i].Code != bcPartStroke) continue;
        const std::vector<pixel>& px = results[i].Pixels.empty() ? segments[i].Pixels : results[i].Pixels;
        size_t near = 0;
        for (const pixel& p : px) {
            double along = 0, across = 0;
            AxisFrame(c, p.x, p.y, along, across);
            if (std::fabs(across) < 4 * c.sigma && std::fabs(along) < c.length / 2 + 4 * c.sigma) ++near;
        }
        if (!px.empty() && 2 * near > px.size()) onTrail.push_back(i);
    }
    d.streaks = int(onTrail.size());
    // A user takes every streak result fitted whole as an object of its own.
    std::vector<size_t> fitted;
    for (size_t i = 0; i < results.size(); ++i) {
        double along = 0, across = 0;
        AxisFrame(c, results[i].X, results[i].Y, along, across);
        if (results[i].Code == bcOk && results[i].Model == prLong && results[i].Length > 0 &&
            std::fabs(across) < 3 * c.sigma && std::fabs(along) < c.length / 2 + 3 * c.sigma)
            fitted.push_back(i);
    }
    for (size_t a = 0; a < fitted.size(); ++a)
        for (size_t b = 0; b < a; ++b)
            if (OneSegment(results[fitted[a]], results[fitted[b]], 2 * c.sigma)) {
                ++d.twice;
                break;
            }
    for (size_t i = 0; i < segments.size() && i < results.size(); ++i) {
        double along = 0, across = 0;
        AxisFrame(c, results[i].X, results[i].Y, along, across);
        if (results[i].Code == bcOk && std::fabs(across) < 3 * c.sigma &&
            std::fabs(along) < c.length / 2)
            ++d.points;
    }
    if (onTrail.empty()) {
        // A trail whose contour did not fall apart is fitted as a point object; a user takes
        // the point result nearest the trail's centre for it.
        if (d.points > 0) {
            d.point = 1;
            d.error2 = INFINITY;
            for (const VihodExt& r : results) {
                double along = 0, across = 0;
                AxisFrame(c, r.X, r.Y, along, across);
                const double e2 = (r.X - c.xc) * (r.X - c.xc) + (r.Y - c.yc) * (r.Y - c.yc);
                if (r.Code == bcOk && std::fabs(across) < 3 * c.sigma && std::fabs(along) < c.length / 2 &&
                    e2 < d.error2) {
                    d.error2 = e2;
                    d.along = along;
                    d.across = across;
                }
            }
        } else {
            d.missed = 1;
        }
        return d;
    }
    // The streak result nearest the true centre. One reported as a part that gives the
    // segment of another streak result again (pieces of the trail followed onto the same
    // whole) stands for that one, whose contour may lie beside the trail.
    size_t best = onTrail.front();
    auto err2 = [&](size_t i) {
        return (results[i].X - c.xc) * (results[i].X - c.xc) + (results[i].Y - c.yc) * (results[i].Y - c.yc);
    };
    for (size_t i : onTrail)
        if (err2(i) < err2(best)) best = i;
    if (results[best].Code == bcPartStroke)
        for (size_t i = 0; i < results.size(); ++i)
            if (i != best && results[i].Code == bcOk && results[i].Model == prLong &&
                OneSegment(results[i], results[best], 2 * c.sigma)) {
                best = i;
                break;
            }
    d.error2 = err2(best);
    AxisFrame(c, results[best].X, results[best].Y, d.along, d.across);
    d.length = results[best].Length;
    d.angle = results[best].Angle;
    if (results[best].Code == bcPartStroke) {
        d.broken = 1;
        return d;
    }
    // The trail's part that the fitted segment covers.
    const double half = results[best].Length / 2;
    const double covered = std::min(d.along + half, c.length / 2) - std::max(d.along - half, -c.length / 2);
    if (covered < 0.7 * c.length)
        d.piece = 1;
    else
        d.whole = 1;
    return d;
}


// The figures of one cell over its draws.
struct Figures {
    Draw count;            // draws of each outcome
    double centre = NAN;   // RMS radial centre error of the whole ones
    double along = NAN;    // its part along the trail's axis
    double across = NAN;   // and across it
    double pieces = NAN;   // the RMS radial centre error of those measured from a piece
    double every = NAN;    // the RMS radial centre error of every draw found (whole, from a
                           // piece, broken or as a point); the missed ones are counted apart
};

// Bound of the centre across the trail, from the radial one and the one along it.
inline double BoundAcross(const Cell& c) {
    return std::sqrt(std::max(0.0, c.boundCentre * c.boundCentre - c.boundAlong * c.boundAlong));
}

// `each`, when given, hears every draw's outcome with its number.
template <typename Each>
Figures MeasureCell(const Cell& c, const std::string& folder, int draws, Each each) {
    Figures f;
    double wholeErr2 = 0, pieceErr2 = 0, along2 = 0, across2 = 0, everyErr2 = 0;
    for (int k = 0; k < draws; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "/cell_%03d_draw_%03d.fits", c.number, k);
        const Draw d = MeasureDraw(c, folder + name);
        each(k, d);
        f.count.whole += d.whole;
        f.count.piece += d.piece;
        f.count.broken += d.broken;
        f.count.missed += d.missed;
        f.count.point += d.point;
        f.count.twice += d.twice;
        if (d.whole) {
            wholeErr2 += d.error2;
            along2 += d.along * d.along;
            across2 += d.across * d.across;
        }
        if (d.piece) pieceErr2 += d.error2;
        if (!d.missed) everyErr2 += d.error2;
    }
    if (f.count.whole) {
        f.centre = std::sqrt(wholeErr2 / f.count.whole);
        f.along = std::sqrt(along2 / f.count.whole);
        f.across = std::sqrt(across2 / f.count.whole);
    }
    if (f.count.piece) f.pieces = std::sqrt(pieceErr2 / f.count.piece);
    if (const int found = draws - f.count.missed; found > 0) f.every = std::sqrt(everyErr2 / found);
    return f;
}

inline Figures MeasureCell(const Cell& c, const std::string& folder, int draws) {
    return MeasureCell(c, folder, draws, [](int, const Draw&) {});
}

}  // namespace trailprecision
