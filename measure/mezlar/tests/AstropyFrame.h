#pragma once
// Frames as an observer's camera and plate solver leave them, written by astropy (not by
// this system's FITS code): 16-bit unsigned pixels (BZERO 32768), Poisson noise from a
// fixed seed, Gaussian stars and trails, the observation keys the test gives and a TAN
// WCS (CRVAL, CRPIX, CD). On request the linear plate of that WCS about CRVAL is added as
// CO1_1..3, CO2_1..3 (the plate's Y axis runs opposite to the FITS rows; its reference
// pixel is FITS (w/2 + 1.5, h/2 + 0.5)).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PythonRun.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/text/Text.h"

namespace mezlartest {

struct AstropyFrame {
    int width = 512;
    int height = 512;
    double background = 1000;
    int seed = 1;
    std::vector<orvextest::SynthStar> stars;    // 0-based pixel centres, total flux
    std::vector<orvextest::SynthTrail> trails;  // from (x1, y1) to (x2, y2), total flux
    // Keys in writing order: name and value as a Python literal ("'2026-12-15'", "60.0").
    std::vector<std::pair<std::string, std::string>> keys;
    bool wcs = true;
    double crval1 = 150.0, crval2 = 30.0;  // degrees
    double scale = 0.93;                   // arcseconds per pixel
    double rotation = 1.7;                 // degrees
    bool plate = false;                    // CO1_n, CO2_n from the WCS
};

inline const char* kAstropyFrameScript = R"(
import sys, math
import numpy as np
from astropy.io import fits
spec = {}
exec(open(sys.argv[1]).read(), spec)
w, h = spec['width'], spec['height']
y, x = np.mgrid[0:h, 0:w].astype(float)
model = np.full((h, w), float(spec['background']))
def spot(cx, cy, flux, sig):
    r = 6 * sig
    x0, x1 = max(0, int(cx - r)), min(w, int(cx + r) + 2)
    y0, y1 = max(0, int(cy - r)), min(h, int(cy + r) + 2)
    if x0 >= x1 or y0 >= y1: return
    xx, yy = x[y0:y1, x0:x1], y[y0:y1, x0:x1]
    model[y0:y1, x0:x1] += flux / (2 * math.pi * sig * sig) * np.exp(-((xx - cx)**2 + (yy - cy)**2) / (2 * sig * sig))
for cx, cy, flux, sig in spec['stars']:
    spot(cx, cy, flux, sig)
for x1, y1, x2, y2, flux, sig in spec['trails']:
    n = max(2, int(math.hypot(x2 - x1, y2 - y1) * 4) + 1)
    for k in range(n):
        t = k / (n - 1)
        spot(x1 + t * (x2 - x1), y1 + t * (y2 - y1), flux / n, sig)
rng = np.random.default_rng(spec['seed'])
data = np.clip(rng.poisson(model), 0, 65535).astype(np.uint16)
hdu = fits.PrimaryHDU(data)
head = hdu.header
for name, value in spec['keys']:
    head[name] = value
if spec['wcs']:
    s = spec['scale'] / 3600.0
    c, n = math.cos(math.radians(spec['rotation'])), math.sin(math.radians(spec['rotation']))
    cd = [[-s * c, s * n], [s * n, s * c]]
    crpix = [(w + 1) / 2.0 + 3.25, (h + 1) / 2.0 - 7.5]
    head['CTYPE1'], head['CTYPE2'] = 'RA---TAN', 'DEC--TAN'
    head['CRVAL1'], head['CRVAL2'] = spec['crval1'], spec['crval2']
    head['CRPIX1'], head['CRPIX2'] = crpix
    head['CD1_1'], head['CD1_2'], head['CD2_1'], head['CD2_2'] = cd[0][0], cd[0][1], cd[1][0], cd[1][1]
    if spec['plate']:
        k = math.pi / 180
        dx, dy = w / 2 + 1.5 - crpix[0], h / 2 + 0.5 - crpix[1]
        co1 = [-cd[0][0] * k, cd[0][1] * k, -(cd[0][0] * dx + cd[0][1] * dy) * k]
        co2 = [cd[1][0] * k, -cd[1][1] * k, (cd[1][0] * dx + cd[1][1] * dy) * k]
        for i in range(3):
            head['CO1_%d' % (i + 1)] = co1[i]
            head['CO2_%d' % (i + 1)] = co2[i]
hdu.writeto(sys.argv[2], overwrite=True)
)";

// Writes the frame; false (with a test failure) when astropy could not.
inline bool WriteAstropyFrame(const std::string& path, const AstropyFrame& f) {
    orvextest::TempDir dir;
    using vastrelUtils::Str9;
    std::string spec = "width = " + std::to_string(f.width) + "\nheight = " + std::to_string(f.height) +
                       "\nbackground = " + Str9(f.background, 6) + "\nseed = " + std::to_string(f.seed) +
                       "\nwcs = " + (f.wcs ? "True" : "False") + "\nplate = " + (f.plate ? "True" : "False") +
                       "\ncrval1 = " + Str9(f.crval1, 10) + "\ncrval2 = " + Str9(f.crval2, 10) +
                       "\nscale = " + Str9(f.scale, 10) + "\nrotation = " + Str9(f.rotation, 10) + "\nstars = [";
    for (const auto& s : f.stars)
        spec += "(" + Str9(s.x, 6) + ", " + Str9(s.y, 6) + ", " + Str9(s.flux, 3) + ", " + Str9(s.sigma, 6) + "),";
    spec += "]\ntrails = [";
    for (const auto& t : f.trails)
        spec += "(" + Str9(t.x1, 6) + ", " + Str9(t.y1, 6) + ", " + Str9(t.x2, 6) + ", " + Str9(t.y2, 6) + ", " +
                Str9(t.flux, 3) + ", " + Str9(t.sigma, 6) + "),";
    spec += "]\nkeys = [";
    for (const auto& [name, value] : f.keys) spec += "('" + name + "', " + value + "),";
    spec += "]\n";
    orvextest::WriteAll(dir.file("spec.py"), spec);
    orvextest::WriteAll(dir.file("write.py"), kAstropyFrameScript);
    const int status = orvextest::RunPython({dir.file("write.py"), dir.file("spec.py"), path});
    EXPECT_EQ(status, 0) << "astropy could not write " << path;
    return status == 0;
}

}  // namespace mezlartest
