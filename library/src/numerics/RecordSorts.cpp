// Record sorts: collect the keys in list order, take the index list from the library's
// quicksort and rebuild the list from it (forwards, or from its end for the orders
// read backwards). Whole records are copied; nothing else in them changes.
#include "vastrel/numerics/RecordSorts.h"

#include <cmath>
#include <utility>

#include "vastrel/numerics/Sort.h"

namespace vastrelUtils {

namespace {

// The index holds old positions in ascending key order. With index {2, 0, 1}, reading backwards
// gives old records 1, 0, 2. The new list is built in full before it replaces the old one, since
// an old position may be needed at any step.
template <typename R>
void Rebuild(std::vector<R>& list, const std::vector<size_t>& index, bool backwards) {
    const size_t n = index.size();
    std::vector<R> fresh;
    fresh.reserve(n);
    for (size_t k = 0; k < n; ++k) fresh.push_back(list[index[backwards ? n - 1 - k : k]]);
    list = std::move(fresh);
}

// Reading backwards turns ascending into descending, and it also reverses the order in which the
// sort left equal keys. The key type is a parameter so that counts can be sorted as integers.
template <typename R, typename K>
void SortUp(std::vector<R>& list, const std::vector<K>& keys, bool backwards) {
    std::vector<size_t> index;
    QuickSort(keys, index);
    Rebuild(list, index, backwards);
}

// Keys are computed once per record, in list order, so that key k belongs to record k when the
// index is applied.
template <typename R, typename F>
std::vector<double> Keys(const std::vector<R>& list, F key) {
    std::vector<double> keys;
    keys.reserve(list.size());
    for (const auto& r : list) keys.push_back(key(r));
    return keys;
}

}  // namespace

// Largest A first. The pixelD overload below sorts the other way, so changing the element type of
// a list also flips its order.
void SortPixByA(std::vector<pixel>& pixels) {
    SortUp(pixels, Keys(pixels, [](const pixel& p) { return p.A; }), true);
}

// Smallest A first, opposite to the pixel overload.
void SortPixByA(std::vector<pixelD>& pixels) {
    SortUp(pixels, Keys(pixels, [](const pixelD& p) { return p.A; }), false);
}

// Largest x first for pixel, while the pixelD overload puts the smallest x first.
void SortPixByX(std::vector<pixel>& pixels) {
    SortUp(pixels, Keys(pixels, [](const pixel& p) { return static_cast<double>(p.x); }), true);
}

void SortPixByX(std::vector<pixelD>& pixels) {
    SortUp(pixels, Keys(pixels, [](const pixelD& p) { return p.x; }), false);
}

// Nearest to (x0, y0) first: an offset of (3, 4) gives key 5 and comes before an offset of (6, 0).
void SortPixByR(double x0, double y0, std::vector<pixel>& pixels) {
    SortUp(pixels, Keys(pixels, [&](const pixel& p) {
               const double dx = static_cast<double>(p.x) - x0;
               const double dy = static_cast<double>(p.y) - y0;
               return std::sqrt(dx * dx + dy * dy);
           }),
           false);
}

// Sorts inside each contour only; the contours themselves keep their places.
void pSortPixByA(std::vector<TObjKontur>& kontur) {
    for (auto& k : kontur) SortPixByA(k.Pixels);
}

void pSortBlobsBy_m(std::vector<TRecCatLight>& stars) {
    SortUp(stars, Keys(stars, [](const TRecCatLight& s) { return s.m; }), false);
}

void pSortBlobsBy_m(std::vector<TRecCat2>& stars) {
    SortUp(stars, Keys(stars, [](const TRecCat2& s) { return s.m; }), false);
}

// Descending, while the overloads keyed on m are ascending.
void pSortBlobsBy_A(std::vector<TComparStar>& stars) {
    SortUp(stars, Keys(stars, [](const TComparStar& s) { return s.A; }), true);
}

void pSortBlobsBy_A(THeadBlobs& frame) {
    SortUp(frame.Blobs, Keys(frame.Blobs, [](const TRecLabelPervichka_File& b) { return b.A; }), true);
}

// The type picks the key and also the direction: srMag sorts ascending, everything else
// descending. A type not listed gives each record the key 0, so the result is just the sort's
// order for equal keys, read backwards.
void pSortBlobsBy_A(TTypeSort_Record type, std::vector<TRecLabelPervichka_File>& blobs) {
    auto keys = Keys(blobs, [type](const TRecLabelPervichka_File& b) {
        switch (type) {
            case srA:
                return b.A;
            case srA2:
                return b.Asegm;
            case srA3:
                return b.Astrob;
            case srMag:
                return b.m;
            default:
                return 0.0;
        }
    });
    SortUp(blobs, keys, type != srMag);
}

void SortROtmetka(int width, int height, std::vector<TRecLabelPervichka_File>& blobs) {
    // Multiplying by 0.5 keeps the half for odd sizes: width 1023 puts the centre at 511.5.
    // Records nearest the centre come first.
    const double cx = 0.5 * width;
    const double cy = 0.5 * height;
    SortUp(blobs, Keys(blobs, [&](const TRecLabelPervichka_File& b) {
               const double dx = b.X_bf - cx;
               const double dy = b.Y_bf - cy;
               return std::sqrt(dx * dx + dy * dy);
           }),
           false);
}

// Largest distance between blob and star first. Link 0 indexes the blobs and link 1 the stars, and
// that order is relied on both in the check and in the keys.
void SortICByResXY(std::vector<TRepresent>& ic, const std::vector<TRecLabelPervichka_File>& blobs,
                   const std::vector<TRecCat2>& stars) {
    // A record that cannot name its blob and star has no distance; rather than read
    // outside the lists, the order is left as it is.
    for (const auto& r : ic) {
        // All records are checked before any key is computed, since the key function indexes
        // without checks. One bad record leaves the whole list unsorted.
        if (r.Links.size() < 2) return;
        const int32_t b = r.Links[0].iblob;
        const int32_t s = r.Links[1].iblob;
        if (b < 0 || static_cast<size_t>(b) >= blobs.size() || s < 0 || static_cast<size_t>(s) >= stars.size())
            return;
    }
    auto keys = Keys(ic, [&](const TRepresent& r) {
        const auto& b = blobs[static_cast<size_t>(r.Links[0].iblob)];
        const auto& s = stars[static_cast<size_t>(r.Links[1].iblob)];
        const double dx = b.X_bf - s.X;
        const double dy = b.Y_bf - s.Y;
        return std::sqrt(dx * dx + dy * dy);
    });
    std::vector<size_t> index;
    // Uses the descending sort directly instead of reading an ascending index backwards, as the
    // other descending orders here do.
    QuickSortDown(keys, index);
    Rebuild(ic, index, false);
}

// Objects whose contour has the most pixels come first. Counts are gathered before anything moves,
// so an early return leaves the list untouched.
void pSortObjects(std::vector<TFittObject>& objects, const std::vector<TObjKontur>& kontur) {
    std::vector<size_t> counts;
    counts.reserve(objects.size());
    for (const auto& o : objects) {
        // An object whose contour is not in the list cannot be ranked: leave the order.
        if (o.KonturIndex < 0 || static_cast<size_t>(o.KonturIndex) >= kontur.size()) return;
        counts.push_back(kontur[static_cast<size_t>(o.KonturIndex)].Pixels.size());
    }
    SortUp(objects, counts, true);
}

void pSortHead(std::vector<TFitHead>& heads) {
    if (heads.size() < 2) return;
    // Whole day and fraction must be added to get the right order across midnight: 59999 + 0.9
    // comes before 60000 + 0.1.
    SortUp(heads, Keys(heads, [](const TFitHead& h) { return h.MJDDay + h.DayFraction; }), false);
}

void pSortVSX(std::vector<TLocPhotoBlob>& items) {
    if (items.size() < 2) return;
    SortUp(items, Keys(items, [](const TLocPhotoBlob& i) { return i.Blob.date + i.Blob.time; }), false);
}

}  // namespace vastrelUtils
