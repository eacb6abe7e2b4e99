#pragma once
// Small builders of the records the inspection overlays draw.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "measure/overlay/ResultOverlays.h"

namespace overlaytest {

// A blob at (x, y) before and at (x + 0.5, y + 0.25) after its fit, so a writer that
// takes the wrong position shows it.
inline TRecLabelPervichka_File BlobAt(double x, double y) {
    TRecLabelPervichka_File b;
    b.X_bf = x;
    b.Y_bf = y;
    b.X_f = x + 0.5;
    b.Y_f = y + 0.25;
    return b;
}

// A frame header named by the path the overlays take.
inline TFitHead HeadOf(const std::string& path) {
    TFitHead h;
    h.FrameName = path;
    h.FileName = "/unused/first-text.fits";
    return h;
}

inline THeadBlobs FrameOf(const std::string& path, std::vector<TRecLabelPervichka_File> blobs) {
    THeadBlobs f;
    f.Head = HeadOf(path);
    f.Blobs = std::move(blobs);
    return f;
}

inline TLocPhotoBlob PhotoBlob(const std::string& path, const TRecLabelPervichka_File& blob) {
    TLocPhotoBlob p;
    p.Head = HeadOf(path);
    p.Blob = blob;
    return p;
}

inline pixel Pix(int x, int y, double value = 0) { return {x, y, value, 0, 0}; }

inline TRecPeak PeakAt(int x, int y, double snr = 0) {
    TRecPeak p;
    p.X = x;
    p.Y = y;
    p.SN = snr;
    return p;
}

// A contour grown from the peak (x, y) with the peak radius, parts and plateau mark.
inline TObjKontur ContourAt(int x, int y, double radius = 3, std::vector<int32_t> parts = {}, int32_t mark = 0) {
    TObjKontur k;
    k.Peak.X = x;
    k.Peak.Y = y;
    k.Peak.Radius = radius;
    k.Numbers = std::move(parts);
    k.State = mark;
    return k;
}

inline TRepresent Ident(std::vector<TIndVK> links) {
    TRepresent r;
    r.Links = std::move(links);
    return r;
}

// An identification pair: position a in the first list, b in the second.
inline TRepresent Pair(int32_t a, int32_t b) { return Ident({{0, a, vkCl}, {0, b, vkCl}}); }

}  // namespace overlaytest
