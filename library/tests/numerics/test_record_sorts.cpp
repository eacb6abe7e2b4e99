/*
 * Checks the sorting routines for pixels, blobs, catalogue stars, identifications, objects and
 * headers, including their direction and the order they give to equal keys. Each case builds a
 * short list in a known order, sorts it in place and compares a tag or field that travelled with
 * the records, which also shows that whole records move and not just their keys. Direction depends
 * on the record type and key, so it cannot be carried over from one overload to another. Ties
 * follow a fixed exchange scheme, not input order, and several tests pin that exact permutation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vastrel/numerics/RecordSorts.h"

using namespace vastrelUtils;

namespace {

// Projects one field of each record to double, so integer tags and real keys can be compared with
// the same kind of expected list.
template <typename R, typename F>
std::vector<double> Col(const std::vector<R>& list, F f) {
    std::vector<double> out;
    for (const auto& r : list) out.push_back(f(r));
    return out;
}

// The tag records the blob's original position, so the order after a sort reads as a permutation
// of the input.
TRecLabelPervichka_File Blob(double xbf, double ybf, int tag) {
    TRecLabelPervichka_File b;
    b.X_bf = xbf;
    b.Y_bf = ybf;
    b.iB = tag;
    return b;
}

std::vector<int> Tags(const std::vector<TRecLabelPervichka_File>& blobs) {
    std::vector<int> t;
    for (const auto& b : blobs) t.push_back(b.iB);
    return t;
}

}  // namespace

TEST(RecordSorts, PixelsByAReadBackwardsPlaceEqualKeysByTheScheme) {
    // QuickSort of 1, 1, 2 gives 1, 0, 2; read backwards: p2, p0, p1.
    std::vector<pixel> p{{0, 0, 1, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}};
    SortPixByA(p);
    EXPECT_EQ(Col(p, [](const pixel& q) { return q.x; }), (std::vector<double>{2, 0, 1}));

    std::vector<pixelD> d{{0, 0, 5, 0}, {1, 0, 9, 0}, {2, 0, 1, 0}};
    // The pixelD overload sorts ascending, the opposite of the pixel overload above, which puts
    // the largest A first.
    SortPixByA(d);
    EXPECT_EQ(Col(d, [](const pixelD& q) { return q.A; }), (std::vector<double>{1, 5, 9}));
}

TEST(RecordSorts, PixelsByXLargestFirstForPixelLastForPixelD) {
    // The same three X values go through both overloads, so the two expected lists are exact
    // reversals of each other.
    std::vector<pixel> p{{3, 0, 0, 0}, {9, 1, 0, 0}, {1, 2, 0, 0}};
    SortPixByX(p);
    EXPECT_EQ(Col(p, [](const pixel& q) { return q.x; }), (std::vector<double>{9, 3, 1}));
    std::vector<pixelD> d{{3, 0, 0, 0}, {9, 1, 0, 0}, {1, 2, 0, 0}};
    SortPixByX(d);
    EXPECT_EQ(Col(d, [](const pixelD& q) { return q.x; }), (std::vector<double>{1, 3, 9}));
}

TEST(RecordSorts, PixelsByDistance) {
    std::vector<pixel> p{{12, 10, 0, 0}, {10, 11, 0, 0}, {20, 20, 0, 0}};
    // Distances from (10, 10) are 2, 1 and about 14.1, so the first two change places.
    SortPixByR(10.0, 10.0, p);
    EXPECT_EQ(p[0], (pixel{10, 11, 0, 0}));
    EXPECT_EQ(p[1], (pixel{12, 10, 0, 0}));
    EXPECT_EQ(p[2], (pixel{20, 20, 0, 0}));
}

TEST(RecordSorts, ContourPixelsSortedInsideEachContour) {
    std::vector<TObjKontur> k(2);
    k[0].Pixels = {{0, 0, 1, 0}, {1, 0, 3, 0}};
    // Xc marks each contour: the contours must stay where they are while the pixels inside them
    // are reordered.
    k[0].Xc = 1;
    k[1].Pixels = {{0, 0, 5, 0}, {1, 0, 2, 0}, {2, 0, 7, 0}};
    k[1].Xc = 2;
    pSortPixByA(k);
    EXPECT_EQ(k[0].Xc, 1);
    EXPECT_EQ(k[1].Xc, 2);
    EXPECT_EQ(Col(k[0].Pixels, [](const pixel& q) { return q.A; }), (std::vector<double>{3, 1}));
    // A values 5, 2, 7 become 7, 5, 2, which the original positions in x show as 2, 0, 1.
    EXPECT_EQ(Col(k[1].Pixels, [](const pixel& q) { return q.x; }), (std::vector<double>{2, 0, 1}));
}

TEST(RecordSorts, CatalogueByMagnitudeAscending) {
    // Magnitudes 14, 9, 12 sort to 9, 12, 14, so the smallest, which is the brightest star, comes
    // first. RA serves as the tag.
    std::vector<TRecCatLight> light{{1, 0, 0, 0, 14, 0, 0}, {2, 0, 0, 0, 9, 0, 0}, {3, 0, 0, 0, 12, 0, 0}};
    pSortBlobsBy_m(light);
    EXPECT_EQ(Col(light, [](const TRecCatLight& s) { return s.RA; }), (std::vector<double>{2, 3, 1}));
    std::vector<TRecCat2> cat(3);
    cat[0].m = 5;
    cat[0].Name = "a";
    cat[1].m = 3;
    cat[1].Name = "b";
    cat[2].m = 4;
    cat[2].Name = "c";
    pSortBlobsBy_m(cat);
    EXPECT_EQ(cat[0].Name, "b");
    EXPECT_EQ(cat[1].Name, "c");
    EXPECT_EQ(cat[2].Name, "a");
}

TEST(RecordSorts, ComparisonStarsAndFrameBlobsByA) {
    std::vector<TComparStar> s(3);
    s[0].A = 2;
    s[0].name = "a";
    s[1].A = 9;
    s[1].name = "b";
    s[2].A = 5;
    s[2].name = "c";
    pSortBlobsBy_A(s);
    // Largest A first: 9, 5, 2 belong to b, c, a.
    EXPECT_EQ(s[0].name + s[1].name + s[2].name, "bca");

    // This overload takes a whole frame; just the blob list is reordered and the header must come
    // through unchanged.
    THeadBlobs f;
    f.Head.FileName = "frame";
    f.Head.MJDDay = 60000;
    f.Blobs = {Blob(0, 0, 0), Blob(0, 0, 1), Blob(0, 0, 2)};
    f.Blobs[0].A = 1;
    f.Blobs[1].A = 3;
    f.Blobs[2].A = 2;
    pSortBlobsBy_A(f);
    EXPECT_EQ(Tags(f.Blobs), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(f.Head.FileName, "frame");
    EXPECT_EQ(f.Head.MJDDay, 60000);
}

TEST(RecordSorts, BlobsByTypedKey) {
    // Builds a fresh list for each case, since the sort works in place and tie or direction errors
    // could hide behind an order left by the case before.
    auto make = [] {
        std::vector<TRecLabelPervichka_File> b = {Blob(0, 0, 0), Blob(0, 0, 1), Blob(0, 0, 2)};
        // Columns are A, Asegm, Astrob and m, the keys chosen by srA, srA2, srA3 and srMag.
        const double vals[3][4] = {{1, 30, 200, 12}, {3, 10, 100, 14}, {2, 20, 300, 11}};
        for (int i = 0; i < 3; ++i) {
            b[i].A = vals[i][0];
            b[i].Asegm = vals[i][1];
            b[i].Astrob = vals[i][2];
            b[i].m = vals[i][3];
        }
        return b;
    };
    struct Case {
        TTypeSort_Record type;
        std::vector<int> order;
    };
    // The first three keys sort largest first and srMag smallest first. For example, Asegm 30, 10,
    // 20 gives 0, 2, 1, while m 12, 14, 11 gives 2, 0, 1.
    for (const Case& c : {Case{srA, {1, 2, 0}}, Case{srA2, {0, 2, 1}}, Case{srA3, {2, 0, 1}}, Case{srMag, {2, 0, 1}}}) {
        auto b = make();
        pSortBlobsBy_A(c.type, b);
        EXPECT_EQ(Tags(b), c.order) << c.type;
    }
    EXPECT_EQ(StrToTypeSort_Record("A2"), srA2);
    EXPECT_EQ(StrToTypeSort_Record("A3"), srA3);
}

TEST(RecordSorts, NoKeyTypeGivesTheSchemesOrderOfEqualKeys) {
    struct Case {
        int n;
        std::vector<int> order;
    };
    // Not a no-op for four records. A partition that swaps equal keys turns 0,1,2,3 into 3,2,1,0,
    // sorting each half gives 2,3,0,1, and reading that backwards gives 1,0,3,2. With two or three
    // records the reversal cancels the swaps.
    for (const Case& c : {Case{2, {0, 1}}, Case{3, {0, 1, 2}}, Case{4, {1, 0, 3, 2}}}) {
        std::vector<TRecLabelPervichka_File> b;
        for (int i = 0; i < c.n; ++i) b.push_back(Blob(i, i, i));
        pSortBlobsBy_A(srNone, b);
        EXPECT_EQ(Tags(b), c.order) << c.n;
    }
}

TEST(RecordSorts, BlobsByDistanceFromFrameCentre) {
    // Width 100, height 50: the centre is (50, 25).
    std::vector<TRecLabelPervichka_File> b = {Blob(0, 0, 0), Blob(51, 25, 1), Blob(50, 35, 2), Blob(47, 25, 3)};
    // Distances from the centre are about 55.9, 1, 10 and 3 for tags 0 to 3, nearest first.
    SortROtmetka(100, 50, b);
    EXPECT_EQ(Tags(b), (std::vector<int>{1, 3, 2, 0}));
}

TEST(RecordSorts, IdentificationsByResidualLargestFirst) {
    const std::vector<TRecLabelPervichka_File> blobs = {Blob(0, 0, 0), Blob(10, 10, 1), Blob(100, 100, 2)};
    std::vector<TRecCat2> stars(3);
    stars[0].X = 0;
    stars[0].Y = 1;  // 1 from blob 0
    stars[1].X = 10;
    stars[1].Y = 15;  // 5 from blob 1
    stars[2].X = 100;
    stars[2].Y = 103;  // 3 from blob 2
    // The first link names the blob and the second the star, each by its position in the lists
    // passed to the sort. X holds a tag, which must not influence the order.
    auto rep = [](int blob, int star, double tag) {
        TRepresent r;
        r.X = tag;
        r.Links = {TIndVK{0, blob, vkCl}, TIndVK{0, star, vkCl}};
        return r;
    };
    std::vector<TRepresent> ic = {rep(0, 0, 0), rep(1, 1, 1), rep(2, 2, 2)};
    // Residuals 1, 5, 3 sort largest first, giving tags 1, 2, 0.
    SortICByResXY(ic, blobs, stars);
    EXPECT_EQ(Col(ic, [](const TRepresent& r) { return r.X; }), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(blobs.size(), 3u);

    // Equal residuals come out in the descending scheme's order (2, 1, 0 for three,
    // 2, 3, 0, 1 for four), not reversed as the orders read backwards would give.
    struct Case {
        size_t n;
        std::vector<double> order;
    };
    for (const Case& c : {Case{3, {2, 1, 0}}, Case{4, {2, 3, 0, 1}}}) {
        std::vector<TRepresent> tied;
        // Every record links blob 0 to star 0, so all residuals are 1 and the exchange scheme
        // alone decides the order.
        for (size_t i = 0; i < c.n; ++i) tied.push_back(rep(0, 0, static_cast<double>(i)));
        SortICByResXY(tied, blobs, stars);
        EXPECT_EQ(Col(tied, [](const TRepresent& r) { return r.X; }), c.order) << c.n;
    }
}

TEST(RecordSorts, IdentificationsThatCannotNameBlobAndStarKeepTheirOrder) {
    const std::vector<TRecLabelPervichka_File> blobs = {Blob(0, 0, 0), Blob(10, 10, 1)};
    std::vector<TRecCat2> stars(2);
    // Blob 1 has X = 10, so the last record in each list has a residual of at least 40.
    stars[1].X = 50;
    auto rep = [](std::vector<TIndVK> links, double tag) {
        TRepresent r;
        r.X = tag;
        r.Links = std::move(links);
        return r;
    };
    // One unusable record is enough to leave the whole list untouched: the valid records around it
    // are not sorted among themselves either.
    const std::vector<std::vector<TRepresent>> lists = {
        // one record with a single link
        {rep({{0, 0, vkCl}, {0, 0, vkCl}}, 0), rep({{0, 1, vkCl}}, 1), rep({{0, 1, vkCl}, {0, 1, vkCl}}, 2)},
        // one record without links
        {rep({{0, 0, vkCl}, {0, 0, vkCl}}, 0), rep({}, 1), rep({{0, 1, vkCl}, {0, 1, vkCl}}, 2)},
        // a star position outside the star list
        {rep({{0, 0, vkCl}, {0, 0, vkCl}}, 0), rep({{0, 1, vkCl}, {0, 5, vkCl}}, 1), rep({{0, 1, vkCl}, {0, 1, vkCl}}, 2)},
        // a negative blob position
        {rep({{0, 0, vkCl}, {0, 0, vkCl}}, 0), rep({{0, -1, vkCl}, {0, 0, vkCl}}, 1), rep({{0, 1, vkCl}, {0, 1, vkCl}}, 2)},
    };
    for (size_t i = 0; i < lists.size(); ++i) {
        // A copy, because the sort works in place and the table of lists is const.
        auto ic = lists[i];
        SortICByResXY(ic, blobs, stars);
        EXPECT_EQ(Col(ic, [](const TRepresent& r) { return r.X; }), (std::vector<double>{0, 1, 2})) << i;
    }
    // A lone record needs no comparison, so its missing star link does no harm.
    std::vector<TRepresent> one = {rep({{0, 0, vkCl}}, 7)};
    SortICByResXY(one, blobs, stars);
    EXPECT_EQ(one[0].X, 7);
    std::vector<TRepresent> none;
    SortICByResXY(none, blobs, stars);
    EXPECT_TRUE(none.empty());
}

TEST(RecordSorts, ObjectsByContourSizeLargestFirst) {
    std::vector<TObjKontur> k(3);
    k[0].Pixels.resize(2);
    k[1].Pixels.resize(7);
    k[2].Pixels.resize(4);
    std::vector<TFittObject> o(3);
    for (int i = 0; i < 3; ++i) {
        o[i].KonturIndex = i;
        o[i].Number = i;
    }
    // Objects refer to contours by index, so the contour list must not be reordered along with
    // them; the copy is there to prove it.
    const auto kCopy = k;
    pSortObjects(o, k);
    // Contour sizes 2, 7, 4 put the objects in the order 1, 2, 0. KonturIndex moves with its
    // object and still points to the same contour.
    EXPECT_EQ(Col(o, [](const TFittObject& f) { return f.Number; }), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(Col(o, [](const TFittObject& f) { return f.KonturIndex; }), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(k, kCopy);

    // An object whose contour is missing leaves the order as it is.
    o[1].KonturIndex = 3;
    // Taken after the index is changed, so the comparison covers the order alone and not that
    // edit.
    const auto before = o;
    pSortObjects(o, k);
    EXPECT_EQ(o, before);
}

TEST(RecordSorts, HeadersAndLocalPhotometryByTime) {
    std::vector<TFitHead> h(2);
    // The later day has the smaller fraction, so comparing fractions alone would give the wrong
    // order: 60000.9 comes before 60001.1.
    h[0].MJDDay = 60001;
    h[0].DayFraction = 0.1;
    h[0].FileName = "late";
    h[1].MJDDay = 60000;
    h[1].DayFraction = 0.9;
    h[1].FileName = "early";
    pSortHead(h);
    EXPECT_EQ(h[0].FileName, "early");
    EXPECT_EQ(h[1].FileName, "late");

    std::vector<TFitHead> one(1);
    one[0].FileName = "only";
    pSortHead(one);
    EXPECT_EQ(one[0].FileName, "only");

    std::vector<TLocPhotoBlob> v(3);
    // Day and fraction give 60002.5, 60000.75 and 60001.25, so the expected order is 1, 2, 0.
    const double t[3][2] = {{60002, 0.5}, {60000, 0.75}, {60001, 0.25}};
    for (int i = 0; i < 3; ++i) {
        v[i].Blob.date = static_cast<int32_t>(t[i][0]);
        v[i].Blob.time = t[i][1];
        v[i].Blob.iB = i;
        // The time key sits in Blob; the file name in Head shows that both parts of a record move
        // together.
        v[i].Head.FileName = std::to_string(i);
    }
    pSortVSX(v);
    EXPECT_EQ(v[0].Blob.iB, 1);
    EXPECT_EQ(v[1].Blob.iB, 2);
    EXPECT_EQ(v[2].Blob.iB, 0);
    EXPECT_EQ(v[0].Head.FileName, "1");
}

// An empty list has no first, last or pivot element, so each routine must return without indexing
// into it.
TEST(RecordSorts, EmptyListsStayEmpty) {
    std::vector<pixel> p;
    SortPixByA(p);
    SortPixByX(p);
    SortPixByR(0, 0, p);
    std::vector<TRecLabelPervichka_File> b;
    pSortBlobsBy_A(srA, b);
    SortROtmetka(10, 10, b);
    std::vector<TFitHead> h;
    pSortHead(h);
    EXPECT_TRUE(p.empty());
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(h.empty());
}
