/*
 * Checks the defaults, copies and moves of the plain data records for blobs, tracks, fit results,
 * catalogues, tasks and neighbour rows. Default-built records are compared with their expected
 * sentinels and texts; the copy tests change one side and look at the other, so shared storage
 * would show. The fit records also share the static counter TRecPeak::idCounter, from which a
 * default-built peak takes its number, so the numbering test works with offsets from the counter's
 * starting value.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/records/Task.h"

TEST(BlobRecord, DefaultsMatchTheObjectListConventions) {
    const TRecLabelPervichka_File b;
    EXPECT_EQ(b.id_stroke, -1);
    // These nine start at -1.0, unlike RA, DE and m, which are among the members expected to be
    // zero below.
    for (double v : {b.ra_ref, b.de_ref, b.m_ref, b.ra_astrocat, b.de_astrocat, b.m_astrocat, b.ra_photocat,
                     b.de_photocat, b.m_photocat})
        EXPECT_EQ(v, -1.0);
    EXPECT_EQ(b.filtr, "R");
    EXPECT_EQ(b.MTYPE, "DIF");
    EXPECT_EQ(b.CNAME, "ENSEMBLE");
    EXPECT_EQ(b.CHART, "na");
    EXPECT_TRUE(b.mjdText.empty());
    EXPECT_TRUE(b.QVTID.empty());
    EXPECT_TRUE(b.KNAME.empty());
    EXPECT_TRUE(b.Note2.empty());
    EXPECT_TRUE(b.Links.empty());

    // Everything else is zero: compare with a record whose named non-zero defaults were
    // put back by hand onto a zeroed copy.
    TRecLabelPervichka_File z = b;
    // z starts as a copy of b, so it brings the -1 values and texts along; the members named here
    // are then set to 0. The final comparison fails if one of them wasn't 0 in b. A member not
    // named stays equal by being copied, so a new zero default has to be added to these chains.
    z.code = z.xP = z.yP = z.fitting_model = z.fitting_iter = z.FrameNo = z.iF = z.BlobNo = z.iB = z.Spare1 = 0;
    z.X_bf = z.Y_bf = z.X_f = z.Y_f = z.SNRafit = z.SNRasegm = z.SNRpeak = z.FWHM = z.SigFit = z.RMSFit = 0;
    z.SNcorrnotnorm = z.corrnorm = z.Exc = z.Angle = z.Length = z.Width = z.Radius = z.A = z.Asegm = z.Astrob = 0;
    z.mInstr = z.mInstr1000 = z.time = z.time_bjd = z.RA = z.DE = z.ha = z.m = z.Range = 0;
    z.date = z.bjd = z.id_ic = z.id_astro = z.id_photo = z.astrometric_star = 0;
    z.SpareD1 = z.mEnsemble = z.SpareD2 = z.SpareD3 = z.mInstrComp = z.SpareD4 = z.SpareD5 = 0;
    z.ByteFlag = 0;
    EXPECT_EQ(z, b);
}

TEST(BlobRecord, CopiesAreDeepAndMovesTakeTheLists) {
    TRecLabelPervichka_File a;
    a.Links = {1, 2, 3};
    a.QVTID = "Q1";
    TRecLabelPervichka_File c = a;
    c.Links.push_back(4);
    c.QVTID = "Q2";
    EXPECT_EQ(a.Links.size(), 3u);
    EXPECT_EQ(a.QVTID, "Q1");

    TRecLabelPervichka_File m = std::move(c);
    EXPECT_EQ(m.Links.size(), 4u);
    EXPECT_EQ(m.QVTID, "Q2");
}

TEST(TrackRecord, HeaderDefaults) {
    const THeadTrVtor h;
    EXPECT_EQ(h.FindOrb, 999.0);
    EXPECT_EQ(h.ReferenceFrame, "ICRF");
    EXPECT_EQ(h.Telescope, "telescope");
    EXPECT_EQ(h.Observatory, "observatory");
    EXPECT_EQ(h.MPCHeader.COD, "500");
    EXPECT_EQ(h.Text47, "aavso");
    EXPECT_EQ(h.N, 0);
    EXPECT_EQ(h.RowCount, 0);
    EXPECT_EQ(h.TrMade, hmSTROB);
    EXPECT_EQ(h.X0, 0.0);
    // V and DispXY are functions called on a const header; for a default one they must give
    // exactly 0, and a NaN from dividing zero by zero would fail.
    EXPECT_EQ(h.V(), 0.0);
    EXPECT_EQ(h.DispXY(), 0.0);
    EXPECT_TRUE(h.Resid1.L1.empty());
}

TEST(TrackRecord, CopyIsIndependentOfItsSource) {
    TrackVtorichka t;
    t.Header.ObjectName = "obj";
    t.Blobs.resize(2);
    t.Blobs[0].KNAME = "k0";
    t.Candidates = {"c0", "c1"};
    t.MPCData.resize(2);

    TrackVtorichka copy(t);
    copy.Blobs[0].KNAME = "changed";
    // Reaches a list inside a blob inside the track's list, the deepest level checked here.
    copy.Blobs[1].Links.push_back(7);
    copy.Candidates[0] = "x";
    copy.Header.ObjectName = "other";
    EXPECT_EQ(t.Blobs[0].KNAME, "k0");
    EXPECT_TRUE(t.Blobs[1].Links.empty());
    EXPECT_EQ(t.Candidates[0], "c0");
    EXPECT_EQ(t.Header.ObjectName, "obj");

    TrackVtorichka assigned;
    assigned = t;
    assigned.Blobs[0].KNAME = "again";
    EXPECT_EQ(t.Blobs[0].KNAME, "k0");
}

TEST(FitRecords, DefaultConstructionDrawsPeakNumbersInMemberOrder) {
    // Read before the first construction, because records built earlier in the same run may have
    // moved the counter on. With n at 10, a takes 10 and 11, b takes 12 and 13, and the counter
    // ends at 14: a result numbers its own Peak first, then the one in Object, so swapping those
    // members changes the numbers.
    const int32_t n = TRecPeak::idCounter;
    VihodExt a;
    VihodExt b;
    EXPECT_EQ(a.Peak.Id, n);
    EXPECT_EQ(a.Object.Peak.Id, n + 1);
    EXPECT_EQ(b.Peak.Id, n + 2);
    EXPECT_EQ(b.Object.Peak.Id, n + 3);
    EXPECT_EQ(TRecPeak::idCounter, n + 4);

    // Copies keep the numbers and draw none.
    VihodExt c(a);
    // d draws n + 4 and n + 5 on construction. The assignment then replaces its Peak.Id with b's n
    // + 2, and the drawn numbers aren't given back.
    VihodExt d;
    d = b;
    EXPECT_EQ(c.Peak.Id, n);
    EXPECT_EQ(c.Object.Peak.Id, n + 1);
    EXPECT_EQ(d.Peak.Id, n + 2);
    EXPECT_EQ(TRecPeak::idCounter, n + 6);  // only d's own default construction drew

    TObjKontur k;
    TFittObject f;
    EXPECT_EQ(k.Peak.Id, n + 6);
    EXPECT_EQ(f.Peak.Id, n + 7);
}

TEST(FitRecords, Defaults) {
    const TObjKontur k;
    EXPECT_EQ(k.KonturIndex, -1);
    EXPECT_EQ(k.id_stroke, -1);
    EXPECT_EQ(k.State, 0);
    EXPECT_EQ(k.Strob, TStrobe{});
    EXPECT_FALSE(k.Flag);
    EXPECT_EQ(k.Text, "");
    EXPECT_EQ(k.Peak.AuxIndex, -1);

    const TFittObject f;
    // The same member name has the opposite default in TObjKontur.
    EXPECT_TRUE(f.Flag);
    EXPECT_EQ(f.Aux3, -1);
    EXPECT_EQ(f.KonturIndex, -1);

    const VihodExt v;
    EXPECT_EQ(v.Code, bcOk);
    EXPECT_EQ(v.Model, prShort);
    EXPECT_EQ(v.Index, 0);
    EXPECT_EQ(v.Aux2, -1);
    EXPECT_EQ(v.id_stroke, -1);
    EXPECT_TRUE(v.Object.Flag);
}

TEST(FitRecords, ContourCopyKeepsPixelsAndPeakNumber) {
    TObjKontur src;
    src.Pixels = {pixel{1, 2, 3.0, 0}, pixel{4, 5, 6.0, 1}};
    src.Numbers = {3};
    src.Radius = 2.5;
    TObjKontur copy(src);
    // Here the source is emptied and the copy examined, so shared storage would leave the copy
    // without its pixels.
    src.Pixels.clear();
    src.Numbers.clear();
    ASSERT_EQ(copy.Pixels.size(), 2u);
    EXPECT_EQ(copy.Pixels[1], (pixel{4, 5, 6.0, 1}));
    EXPECT_EQ(copy.Numbers, std::vector<int32_t>{3});
    EXPECT_EQ(copy.Radius, 2.5);
    EXPECT_EQ(copy.Peak.Id, src.Peak.Id);
}

TEST(FitRecords, MovedFromResultHasEmptyLists) {
    VihodExt src;
    src.Residuals.resize(3);
    src.Pixels.resize(4);
    src.Numbers = {1, 2};
    src.Object.Pixels.resize(2);
    const int32_t id = src.Peak.Id;

    // Right sizes in the destination would also result from a plain copy; the empty source lists
    // are what shows that a move took place.
    VihodExt moved(std::move(src));
    EXPECT_EQ(moved.Residuals.size(), 3u);
    EXPECT_EQ(moved.Pixels.size(), 4u);
    EXPECT_EQ(moved.Numbers.size(), 2u);
    EXPECT_EQ(moved.Peak.Id, id);
    EXPECT_TRUE(src.Residuals.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(src.Pixels.empty());
    EXPECT_TRUE(src.Numbers.empty());

    VihodExt target;
    target = std::move(moved);
    EXPECT_EQ(target.Residuals.size(), 3u);
    EXPECT_EQ(target.Peak.Id, id);
    EXPECT_TRUE(moved.Residuals.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(moved.Pixels.empty());

    TObjKontur k;
    k.Pixels.resize(2);
    k.Border.resize(1);
    TObjKontur km(std::move(k));
    EXPECT_EQ(km.Pixels.size(), 2u);
    EXPECT_TRUE(k.Pixels.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(k.Border.empty());
}

TEST(FitRecords, SegmentMeasuresCopyAsOneRun) {
    TObjKontur k;
    k.KonturIndex = 4;
    k.Xw = 1.5;
    k.Asegm = 99;
    k.Strob = TStrobe{1, 2, 3, 4};
    k.Numbers = {7, 8};
    TFittObject f;
    // The cast selects the assignment of the common base, so the shared measures cross from a
    // TObjKontur to a TFittObject while members outside that base stay as they were in f.
    static_cast<TSegmentMeasures&>(f) = k;
    EXPECT_EQ(f.KonturIndex, 4);
    EXPECT_EQ(f.Xw, 1.5);
    EXPECT_EQ(f.Asegm, 99);
    EXPECT_EQ(f.Strob, (TStrobe{1, 2, 3, 4}));
    EXPECT_EQ(f.Numbers, (std::vector<int32_t>{7, 8}));
}

TEST(FitRecords, CatalogueCopyIsDeep) {
    TAdvanceCat cat;
    cat.Stars.resize(2);
    cat.Mag = Matrix2D<double>(2, 3);
    cat.Mag(1, 2) = 14.5;
    cat.Bands = {"B", "V", "R"};
    TAdvanceCat copy = cat;
    cat.Mag(1, 2) = 0;
    cat.Bands.clear();
    EXPECT_EQ(copy.Mag(1, 2), 14.5);
    EXPECT_EQ(copy.Bands.size(), 3u);
    EXPECT_EQ(copy.Stars.size(), 2u);
}

TEST(TaskRecords, Defaults) {
    const TParamFittingHAND hand;
    EXPECT_EQ(hand.SEARCHPEAK, 5.0);
    EXPECT_EQ(hand.LEVELSNR, 3.0);
    EXPECT_EQ(hand.GAMMA, 0.8);
    EXPECT_FALSE(hand.FORECAST);
    EXPECT_EQ(hand.FRAMEINDEX, 0);
    EXPECT_TRUE(hand.MARKS.empty());

    const TLCTask lc;
    EXPECT_EQ(lc.MTYPE, "DIF");
    EXPECT_TRUE(lc.research.empty());
    EXPECT_EQ(lc.ResearchCoordMode, 0);

    const TParamHoughGSO hough;
    EXPECT_EQ(hough.Mx, 1.2);
    EXPECT_EQ(hough.Thres_window, 0);
}

TEST(TaskRecords, CopiesAreDeep) {
    TParamFittingHAND a;
    a.MARKS = {{1, 2}, {3, 4}};
    a.Casts.resize(2);
    a.Casts[1].cast2.ra = 10;
    TParamFittingHAND b(a);
    b.MARKS[0].X = 100;
    b.Casts[1].cast2.ra = 20;
    EXPECT_EQ(a.MARKS[0].X, 1);
    EXPECT_EQ(a.Casts[1].cast2.ra, 10);

    TSeria2 s;
    s.excludes = {TExcludeList{{1, 2}}, TExcludeList{{5}}};
    TSeria2 t(s);
    // The item is added one level below the copied list, so a copy sharing its inner lists would
    // raise the source's count to 3.
    t.excludes[0].items.push_back(3);
    EXPECT_EQ(s.excludes[0].items.size(), 2u);

    TInvestObj o;
    o.ra = {10.5};
    o.mags = {TFiltrMag{"V", 12.0}};
    TInvestObj p(o);
    p.ra.clear();
    p.mags[0].mag = 1;
    EXPECT_EQ(o.ra.size(), 1u);
    EXPECT_EQ(o.mags[0].mag, 12.0);
}

TEST(NeighbourRecords, Defaults) {
    const TBlobTable row;
    EXPECT_EQ(row.id_stroke, -1);
    EXPECT_EQ(row.ra_ref, -1.0);
    EXPECT_EQ(row.m_photocat, -1.0);
    EXPECT_EQ(row.code, 0);
    EXPECT_EQ(row.ra, 0.0);
    EXPECT_EQ(row.astrometric_star, 0);

    const TRepresent r;
    EXPECT_EQ(r.kFstar, -1);
    EXPECT_TRUE(r.Links.empty());

    // The empty braces zero the members that have no initialiser of their own, which a bare
    // declaration wouldn't promise.
    const VihodFullBranch_file f{};
    EXPECT_EQ(f.Pad1, 0);
    EXPECT_EQ(f.Pad3, 0);
}
