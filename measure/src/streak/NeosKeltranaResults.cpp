/*
 * Turns the solution vector of the streak fit into result records, residuals, trace text and small
 * pixel matrices. pGetResALM reads each object's parameters out of the vector and calls
 * calcResidual, which rebuilds the summed model over the pixels and returns its root mean square
 * misfit. A finished record can then be carried into a VihodExt or written as text to a stream; an
 * object with no record to show gets its VihodExt from SetFailNeos. The box, matrix and comparison
 * helpers stand apart from that path. Nothing is kept between calls: all state travels in the
 * arguments.
 */
#include <algorithm>
#include <cmath>

#include "NeosChain.h"
#include "StreakContours.h"
#include "measure/correlation/SuperObject.h"
#include "measure/streak/NeosKeltranaModel.h"
#include "optimization.h"
#include "vastrel/text/Text.h"

namespace NeosKeltrana {

namespace {

constexpr double kPi = 3.141592653589793;

// The flush after each line moves the text out of the stream's buffer at once, so a run that stops
// midway still leaves the lines before it.
void Line(std::ostream& out, const std::string& text) { out << text << '\n' << std::flush; }

std::string PixelLine(double x, double y, double value) {
    return vastrelUtils::Str9(x, 9) + "\t" + vastrelUtils::Str9(y, 9) + "\t" +
           vastrelUtils::Str9(value, 15);
}

// Inclusive bounding box over either pixel type; the getters hide that one names its fields x, y
// and the other X, Y.
template <class P, class GetX, class GetY>
void BoxOf(const std::vector<P>& pixels, GetX getX, GetY getY, int32_t& minX, int32_t& minY,
           int32_t& maxX, int32_t& maxY) {
    // An empty list leaves the four outputs as the caller set them, so they need a value
    // beforehand if the list can be empty.
    if (pixels.empty()) return;
    minX = maxX = getX(pixels.front());
    minY = maxY = getY(pixels.front());
    for (const P& p : pixels) {
        minX = std::min(minX, getX(p));
        maxX = std::max(maxX, getX(p));
        minY = std::min(minY, getY(p));
        maxY = std::max(maxY, getY(p));
    }
}

template <class P, class Get>
Matrix2D<double> StrobOf(const std::vector<P>& pixels, Get get) {
    if (pixels.empty()) return Matrix2D<double>(1, 1);
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    BoxOf(
        pixels, [&](const P& p) { return get(p).x; }, [&](const P& p) { return get(p).y; }, minX,
        minY, maxX, maxY);
    // Rows follow y and columns follow x. Both ends count, hence the + 1: x from 10 to 12 and y
    // from 5 to 6 give 2 rows by 3 columns. Widening to 64 bits first keeps the difference of
    // far-apart coordinates from overflowing.
    Matrix2D<double> m(uint64_t(int64_t(maxY) - minY + 1), uint64_t(int64_t(maxX) - minX + 1));
    for (const P& p : pixels) {
        const auto q = get(p);
        // With the box above, pixel (12, 5) lands in row 0, column 2. If a coordinate occurs
        // twice, the later pixel overwrites the earlier one.
        m(uint64_t(int64_t(q.y) - minY), uint64_t(int64_t(q.x) - minX)) = q.value;
    }
    return m;
}

// Common shape to which both pixel types are mapped, so that StrobOf needs one getter only.
struct Sample {
    int32_t x;
    int32_t y;
    double value;
};

}  // namespace

std::vector<TfunkkoefBlurr> pGetResALM(const alglib::real_1d_array& x, const TuseParamInLong& use,
                                       const TDefaultsLong& defaults, int32_t N,
                                       const alglib::minlmreport& report,
                                       const std::vector<TXYA>& pixels,
                                       const std::vector<TFittObject>& objects) {
    // Sized once up front: calcResidual below is handed the whole vector while it is still being
    // filled, and r refers into it.
    std::vector<TfunkkoefBlurr> records(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const TFittObject& o = objects[i];
        const detail::ChainParams p =
            detail::ObjectParams(use, x, static_cast<int32_t>(i), defaults);
        TfunkkoefBlurr& r = records[i];
        r.Id = o.Number;
        r.PeakId = o.Peak.Id;
        r.Fi = p.Fi;
        r.Sig = p.Sig;
        if (use.useA) {
            r.AmpParam = p.a;
            // With useA the fitted a is the square root of a blur's height. A Gaussian of height h
            // holds 2 pi Sig^2 h, and N of them add up: N = 5, a = 2, Sig = 1 gives 5 * 4 * 2 pi,
            // about 125.7.
            r.A = N * p.a * p.a * 2 * kPi * r.Sig * r.Sig;
        } else {
            r.A = p.a;
        }
        r.X = p.X;
        r.Y = p.Y;
        r.Iterations = static_cast<int32_t>(report.iterationscount);
        r.TypeEndIter = static_cast<int32_t>(report.terminationtype);
        r.N = N;
        // N points have N - 1 gaps of one Sig each: N = 11 and Sig = 2 give a path of 20.
        r.LengthPath = (N - 1) * r.Sig;
        // The records after i are still empty, so record i's model is that of objects 0..i.
        r.Residual = calcResidual(objects, records, pixels, r.ResidualPixels, r.ModelPixels);
        r.Exc = o.Exc;
    }
    return records;
}

// The records come by value because pGetResALM passes pixel lists that live inside its own records
// as the outputs; the copy keeps the input apart from what is being written.
double calcResidual(const std::vector<TFittObject>& objects, std::vector<TfunkkoefBlurr> records,
                    const std::vector<TXYA>& pixels, std::vector<pixel>& residualPixels,
                    std::vector<pixel>& modelPixels) {
    residualPixels.resize(pixels.size());
    modelPixels.resize(pixels.size());
    std::vector<detail::Chain> chains;
    std::vector<double> heights;
    const size_t count = std::min(records.size(), objects.size());
    for (size_t i = 0; i < count; ++i) {
        const TfunkkoefBlurr& r = records[i];
        // A record not yet filled in has no chain to add. Skipping it here skips its height too,
        // which keeps chains and heights parallel for the loop below.
        if (r.N < 1) continue;
        chains.emplace_back(r.X, r.Y, r.Fi, r.Sig, r.N);
        // Squaring keeps the model height from going negative whatever the sign of the fitted
        // parameter.
        heights.push_back(r.AmpParam * r.AmpParam);
    }
    double squares = 0;
    for (size_t k = 0; k < pixels.size(); ++k) {
        const TXYA& px = pixels[k];
        double model = 0;
        for (size_t i = 0; i < chains.size(); ++i) model += heights[i] * chains[i].Sum(px.X, px.Y);
        const double residual = px.A - model;
        residualPixels[k].x = px.X;
        residualPixels[k].y = px.Y;
        residualPixels[k].A = residual;
        modelPixels[k].x = px.X;
        modelPixels[k].y = px.Y;
        modelPixels[k].A = model;
        squares += residual * residual;
    }
    // Root mean square over the pixels: residuals 3 and 4 give sqrt(25 / 2), about 3.54. No pixels
    // give 0 instead of a division by zero.
    return pixels.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(pixels.size()));
}

// The general FitStat slots carry values specific to this model: Exc, the angle Fi, the path
// length and the number of blurs, in that order.
VihodExt TfunkkoefBlurr_To_VihodExt(const TfunkkoefBlurr& record, const TFittObject& object,
                                    int32_t strobeSize, double background, double noise,
                                    BlobCode code) {
    VihodExt r = streakfit::ResultHead(object, code);
    r.Index = object.Number;
    r.X = record.X;
    r.Y = record.Y;
    r.A = record.A;
    r.sig = record.Sig;
    r.rms = record.Residual;
    r.Iterations = record.Iterations;
    r.Termination = record.TypeEndIter;
    r.FitStat1 = record.Exc;
    r.FitStat2 = record.Fi;
    r.FitStat3 = record.LengthPath;
    r.FitStatN = record.N;
    r.PixelCount = static_cast<int32_t>(object.Pixels.size());
    r.Pixels = object.Pixels;
    // Runs last, when r already holds the fitted position, amplitude and sigma.
    vastrelMath::CalcAndCheckSomeFittParams(object, strobeSize, background, noise, r);
    return r;
}

// Reports the measured peak position in place of a fitted one; the other fit fields stay as
// ResultHead leaves them.
VihodExt SetFailNeos(const TFittObject& object, int32_t strobeSize, double background,
                     double noise, BlobCode code) {
    VihodExt r = streakfit::ResultHead(object, code);
    r.X = object.Peak.X;
    r.Y = object.Peak.Y;
    vastrelMath::CalcAndCheckSomeFittParams(object, strobeSize, background, noise, r);
    return r;
}

// Writes the start values and observed pixels of one object. pOutPutTo_ofstream continues the same
// block, so for each object this one goes first.
void pInPutTo_ofstream(std::ostream& out, TFittObject object, double sigma0, double angleOffset) {
    using vastrelUtils::FloatToStr;
    using vastrelUtils::IntToStr;
    Line(out, "START WORK WITH OBJECTS");
    Line(out, "BEGIN INPUT");
    Line(out, "Id: " + IntToStr(object.Number));
    Line(out, "PeakId: " + IntToStr(object.Peak.Id));
    Line(out, "A0: " + FloatToStr(object.Asegm));
    Line(out, "XWeight: " + FloatToStr(object.Xw));
    Line(out, "YWeight: " + FloatToStr(object.Yw));
    Line(out, "Sig0: " + FloatToStr(sigma0));
    Line(out, "Fi0: " + FloatToStr(angleOffset + object.Angle));
    Line(out, "END INPUT");
    Line(out, "Start observation X\tY\tA");
    for (const pixel& p : object.Pixels) Line(out, PixelLine(p.x, p.y, p.A));
    Line(out, "End observation X\tY\tA");
}

void pOutPutTo_ofstream(std::ostream& out, TFittObject object, PlateCalc::plate plate,
                        TfunkkoefBlurr record) {
    using vastrelUtils::FloatToStr;
    using vastrelUtils::IntToStr;
    Line(out, "Start model X\tY\tA");
    const detail::Chain chain(record.X, record.Y, record.Fi, record.Sig, record.N);
    const double height = record.AmpParam * record.AmpParam;
    // The model is evaluated afresh from the record at the object's own pixels, in the same order
    // as the observation rows, so the two tables can be paired line by line. It covers this object
    // alone, without its neighbours' light.
    for (const pixel& p : object.Pixels) Line(out, PixelLine(p.x, p.y, height * chain.Sum(p.x, p.y)));
    Line(out, "End model X\tY\tA");
    Line(out, "BEGIN OUTPUT");
    Line(out, "Id: " + IntToStr(record.Id));
    Line(out, "PeakId: " + IntToStr(record.PeakId));
    Line(out, "Fiting A: " + FloatToStr(record.A));
    Line(out, "Fiting X: " + FloatToStr(record.X));
    Line(out, "Fiting Y: " + FloatToStr(record.Y));
    Line(out, "Fiting Sig: " + FloatToStr(record.Sig));
    Line(out, "Fiting Fi: " + FloatToStr(record.Fi));
    Line(out, "Fiting N: " + FloatToStr(record.N));
    Line(out, "Fiting LengthPath: " + FloatToStr(record.LengthPath));
    Line(out, "Iterations: " + FloatToStr(record.Iterations));
    Line(out, "Type end iter: " + FloatToStr(record.TypeEndIter));
    Line(out, "Residual: " + FloatToStr(record.Residual));
    Line(out, "Plate A: " + FloatToStr(plate.A));
    Line(out, "Plate B: " + FloatToStr(plate.B));
    Line(out, "Plate C: " + FloatToStr(plate.C));
    Line(out, "END OUTPUT");
    Line(out, "STOP WORK WITH BLOB");
    Line(out, "");
}

Matrix2D<double> ListToStrob(const std::vector<pixel>& pixels) {
    return StrobOf(pixels, [](const pixel& p) { return Sample{p.x, p.y, p.A}; });
}

Matrix2D<double> ListToStrob(const std::vector<TXYA>& pixels) {
    return StrobOf(pixels, [](const TXYA& p) { return Sample{p.X, p.Y, p.A}; });
}

void SearchMinMax(const std::vector<pixel>& pixels, int32_t& minX, int32_t& minY, int32_t& maxX,
                  int32_t& maxY) {
    BoxOf(
        pixels, [](const pixel& p) { return p.x; }, [](const pixel& p) { return p.y; }, minX, minY,
        maxX, maxY);
}

void SearchMinMax(const std::vector<TXYA>& pixels, int32_t& minX, int32_t& minY, int32_t& maxX,
                  int32_t& maxY) {
    BoxOf(
        pixels, [](const TXYA& p) { return p.X; }, [](const TXYA& p) { return p.Y; }, minX, minY,
        maxX, maxY);
}

// Width and height are both input and output: they only grow from the caller's values, so start
// them at 0 to get the plain maximum. Null contours are passed over.
void searchMaxSize(const std::vector<const TObjKontur*>& contours, int32_t& width,
                   int32_t& height) {
    for (const TObjKontur* c : contours) {
        if (c == nullptr) continue;
        // Contour bounds are inclusive: xmin = 3 and xmax = 7 span 5 pixels.
        width = std::max(width, c->Rect.xmax - c->Rect.xmin + 1);
        height = std::max(height, c->Rect.ymax - c->Rect.ymin + 1);
    }
}

// Three-way order of doubles in the form qsort expects. Comparing instead of subtracting matters,
// since 0.5 - 0.2 cut to int would be 0 and read as equal.
int compare(const void* a, const void* b) {
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

}  // namespace NeosKeltrana
