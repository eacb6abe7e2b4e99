#include "vastrel/numerics/ContourShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vastrel/numerics/Statistics.h"

namespace vastrelMath {

void cMathAndWeightXY(const std::vector<pixelD>& pixels, double background, double& x, double& y, double& meanX,
                      double& meanY) {
    double sw = 0, swx = 0, swy = 0, sx = 0, sy = 0;
    for (const pixelD& p : pixels) {
        const double w = p.A - background;
        sw += w;
        swx += w * p.x;
        swy += w * p.y;
        sx += p.x;
        sy += p.y;
    }
    const double n = static_cast<double>(pixels.size());
    x = swx / sw;
    y = swy / sw;
    meanX = sx / n;
    meanY = sy / n;
}

void cMathAndWeightXY(const std::vector<pixel>& pixels, double background, double& x, double& y, double& meanX,
                      double& meanY) {
    double sw = 0, swx = 0, swy = 0, sx = 0, sy = 0;
    for (const pixel& p : pixels) {
        double w = p.A - background;
        // Pixels at or below the background still count, as the faintest do.
        if (w <= 0) w = 1;
        sw += w;
        swx += w * p.x;
        swy += w * p.y;
        sx += p.x;
        sy += p.y;
    }
    const double n = static_cast<double>(pixels.size());
    x = swx / sw;
    y = swy / sw;
    meanX = sx / n;
    meanY = sy / n;
}

void cWeightXY(const std::vector<pixelD>& pixels, double& x, double& y) {
    double s = 0, sx = 0, sy = 0;
    for (const pixelD& p : pixels) {
        s += p.A;
        sx += p.A * p.x;
        sy += p.A * p.y;
    }
    x = sx / s;
    y = sy / s;
}

double cMathBr(const std::vector<pixelD>& pixels) {
    if (pixels.empty()) return 0;
    double s = 0;
    for (const pixelD& p : pixels) s += p.A;
    return s / static_cast<double>(pixels.size());
}

double cMathBr(const std::vector<pixel>& pixels) { return CalculateAverage(pixels); }

double cMinC(const std::vector<pixel>& pixels) {
    if (pixels.empty()) return 0;
    double m = pixels[0].A;
    for (const pixel& p : pixels) m = std::min(m, p.A);
    return m;
}

namespace {

// cMoments with the faintest value m of the pixels given.
void MomentsAbout(const std::vector<pixel>& pixels, double xc, double yc, double m, strob_params& s) {
    if (pixels.size() < 2) return;
    s.Lead1 = 0;
    s.Lead2 = 0;
    s.Mxy = 0;
    s.Mxx = 0;
    s.Myy = 0;
    for (const pixel& p : pixels) {
        const double v = p.A - m + 1;  // the faintest pixel weighs 1
        const double dx = p.x - xc;
        const double dy = p.y - yc;
        s.Mxx += dx * dx * v;
        s.Mxy += dx * dy * v;
        s.Myy += dy * dy * v;
    }
    // sqrt(1 - l2 / l1) for the eigenvalues l1 >= l2 of the moment matrix.
    const double c = std::sqrt(4 * s.Mxy * s.Mxy + (s.Mxx - s.Myy) * (s.Mxx - s.Myy));
    const double t = s.Mxx + s.Myy;
    s.Exc = (t + c != 0) ? std::sqrt(1 - (t - c) / (t + c)) : 0;
    // Only a round moment matrix has no direction; equal Mxx and Myy with Mxy != 0 is an
    // object at +-45 degrees.
    if (std::fabs(s.Mxx - s.Myy) > 0 || s.Mxy != 0)
        s.Angle = 0.5 * std::atan2(2 * s.Mxy, s.Mxx - s.Myy) * 180 / 3.141592653589793;
}

}  // namespace

void cMoments(const std::vector<pixel>& pixels, double xc, double yc, strob_params& s) {
    if (pixels.size() < 2) return;
    MomentsAbout(pixels, xc, yc, cMinC(pixels), s);
}

bool sortpixelX(const pixel& a, const pixel& b) { return a.x > b.x; }
bool sortpixelY(const pixel& a, const pixel& b) { return a.y > b.y; }

namespace {
double Distance(const pixel& a, const pixel& b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

namespace {

// The order of calcLength's two stable sorts, by x and then by y downwards, in one: by y,
// then x, downwards, equal pixels in their order.
bool Before(const pixel& a, const pixel& b) { return sortpixelY(a, b) || (a.y == b.y && sortpixelX(a, b)); }

// What calcLength learns of non-empty pixels in one pass over them: the ends a stable sort
// by x downwards gives (the first pixel of the largest x, the last of the smallest), and
// whether the pixels lie in the order of the sorts (no two equal) or in its reverse.
struct LengthScan {
    size_t high = 0, low = 0;
    bool inOrder = true, reversed = true;
    int64_t last = 0;  // Key of the pixel before
    // A pixel's place in Before's order as one number: by y, then x.
    static int64_t Key(const pixel& p) {
        return int64_t(p.y) * (int64_t(1) << 32) + (int64_t(p.x) - std::numeric_limits<int32_t>::min());
    }
    explicit LengthScan(const std::vector<pixel>& pixels) : last(pixels.empty() ? 0 : Key(pixels[0])) {}
    void Add(const std::vector<pixel>& pixels, size_t i) {
        const pixel& p = pixels[i];
        if (sortpixelX(p, pixels[high])) high = i;
        if (!sortpixelX(p, pixels[low])) low = i;
        const int64_t key = Key(p);
        inOrder &= last > key;
        reversed &= key > last;
        last = key;
    }
};

// calcLength of non-empty pixels after their scan. A contour's pixels mostly come by row
// and column upwards, or already in the sorts' order (a contour measured again), where no
// sort is needed.
double LengthAfter(std::vector<pixel>& pixels, const LengthScan& scan) {
    const double d1 = Distance(pixels[scan.high], pixels[scan.low]);
    if (scan.inOrder) {
        // nothing to do
    } else if (scan.reversed) {
        std::reverse(pixels.begin(), pixels.end());
    } else {
        std::stable_sort(pixels.begin(), pixels.end(), Before);
    }
    const double d2 = Distance(pixels.front(), pixels.back());
    return std::max(d1, d2);
}

}  // namespace

double calcLength(std::vector<pixel>& pixels) {
    if (pixels.empty()) return 0;
    LengthScan scan(pixels);
    for (size_t i = 1; i < pixels.size(); ++i) scan.Add(pixels, i);
    return LengthAfter(pixels, scan);
}

strob_params calcEccentricityInternal(TObjKontur& contour) {
    strob_params s;
    std::vector<pixel>& pixels = contour.Pixels;
    // What needs no centre, in one pass: the faintest value, the box, and what the length
    // needs of the pixels' order. A frame has tens of thousands of contours, and a pass
    // over each for every figure cost more than the figures.
    double faintest = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    LengthScan scan(pixels);
    if (!pixels.empty()) {
        faintest = pixels[0].A;
        minX = maxX = pixels[0].x;
        minY = maxY = pixels[0].y;
        for (size_t i = 1; i < pixels.size(); ++i) {
            const pixel& p = pixels[i];
            faintest = std::min(faintest, p.A);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            scan.Add(pixels, i);
        }
    }
    if (contour.Peak.Type == ptPeak1 && contour.Xw != 0) {
        s.Xw = contour.Xw;
        s.Yw = contour.Yw;
        s.Xc = contour.Xc;
        s.Yc = contour.Yc;
        if (s.Xc == 0 || s.Yc == 0) {
            s.Xc = s.Xw;
            s.Yc = s.Yw;
        }
    } else {
        cMathAndWeightXY(pixels, faintest, s.Xw, s.Yw, s.Xc, s.Yc);
        if (s.Xc == 0) {
            s.Xc = s.Xw;
            s.Yc = s.Yw;
        }
    }
    MomentsAbout(pixels, s.Xw, s.Yw, faintest, s);
    s.Length = pixels.empty() ? 0 : LengthAfter(pixels, scan);
    if (contour.Border.empty()) {
        s.Width = 1;
    } else {
        // The nearest by its square: the root grows with it.
        double d2 = std::numeric_limits<double>::infinity();
        for (const pixel& b : contour.Border) {
            const double dx = b.x - s.Xc;
            const double dy = b.y - s.Yc;
            d2 = std::min(d2, dx * dx + dy * dy);
        }
        s.Width = 2 * std::sqrt(d2) + 1;
    }
    if (!pixels.empty()) {
        s.Xbox = minX + (static_cast<double>(maxX) - minX) * 0.5;
        s.Ybox = minY + (static_cast<double>(maxY) - minY) * 0.5;
    }
    contour.Width = s.Width;
    contour.Length = s.Length;
    contour.Angle = s.Angle;
    contour.Exc = s.Exc;
    contour.Xw = s.Xw;
    contour.Yw = s.Yw;
    contour.Xc = s.Xc;
    contour.Yc = s.Yc;
    return s;
}

void CalcEccentricity(std::vector<TObjKontur>& contours) {
    for (size_t i = 0; i < contours.size(); ++i) {
        TObjKontur& k = contours[i];
        if (k.Radius == 0) k.Radius = k.Peak.Radius;
        k.KonturIndex = static_cast<int32_t>(i);
        calcEccentricityInternal(k);
    }
}

}  // namespace vastrelMath
