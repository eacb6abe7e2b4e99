// A frame's display state: change flags, the redraw, alignment onto the base frame,
// the user matrix, fitting points into the scene and the visible region.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>

#include "FramesTestEnv.h"
#include "uKezSurvey.h"

namespace {

using orvextest::QvtPlate;
using orvextest::SynthFrame;

class FitsView : public framestest::FramesTest {
protected:
    // A frame of the series folder "view"; a plate when ra is given.
    TKezFits* Add(const std::string& name, double ra = -1, double rotation = 0, const char* date = "") {
        // The file name matters beyond the path: the tests use names starting with step for frames
        // that can be aligned and raw for frames that never are.
        SynthFrame s = SmallFrame(64, 48);
        // A negative ra leaves the plate out, which gives a frame without sky coordinates. An
        // empty date likewise leaves DATE-OBS as the small frame has it.
        if (ra >= 0) {
            s.withPlate = true;
            s.plate = QvtPlate(ra, 30, 2.0, rotation, 64, 48);
        }
        if (*date) s.SetKey("DATE-OBS", date);
        const std::string path = Folder("view") + name;
        Write(path, s);
        return survey.AddFits(path);
    }
    // Each test gets its own survey. Tests that register a listener held in a local variable
    // remove it before returning, because the survey outlives the test body and must not keep a
    // pointer to it.
    TKezSurvey survey;
};

void ExpectMatrixNear(const TFitsMatrix& a, const TFitsMatrix& b, double tolerance) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.M[i][j], b.M[i][j], tolerance) << i << "," << j;
}

TEST_F(FitsView, OneFlagPerChangeAndNoneForAnEqualValue) {
    TKezFits* f = Add("step1.fits", 150);
    EXPECT_EQ(f->GetChanges(), fcAll);
    // A new frame has every flag raised; this first redraw brings it to zero so that each case
    // below starts from a clean state.
    f->Redraw();
    EXPECT_EQ(f->GetChanges(), 0u);
    double low = 0, high = 0;
    f->GetHistValues(low, high);
    // Scale is bins per unit of pixel value, so its inverse is the width of one bin in pixel
    // values.
    const double bin = 1 / f->Histogram().Scale;
    const std::array<TKezPointD, 3> pts{TKezPointD{1, 2}, TKezPointD{3, 4}, TKezPointD{5, 7}};
    // Differs from pts by 5e-9, which must count as equal. The histogram values further down have
    // a wider tolerance and are shifted by 5e-5.
    const std::array<TKezPointD, 3> ptsNear{TKezPointD{1 + 5e-9, 2}, TKezPointD{3, 4 - 5e-9}, TKezPointD{5, 7}};
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> setEqual;  // the same value again, or within its tolerance
        TKezFitsChanges flag;
    };
    // The cases share one frame and build on each other, so each one must set something that
    // differs from what the earlier ones left. The palette order case, for instance, needs Hot
    // with order 0 already in place, and the histogram values must not match the range 3 to 40 set
    // before. Moving a case can turn its change into an equal value.
    const Case cases[] = {
        {"base points", [&] { f->SetBasePoints(pts); }, [&] { f->SetBasePoints(ptsNear); }, fcBasePoints},
        {"alignment switch", [&] { f->SetGeomBase(true); }, [&] { f->SetGeomBase(true); }, fcGeomBase},
        {"scene rectangle", [&] { f->SetSceneRect(3, 4, 30, 20); }, [&] { f->SetSceneRect(3, 4, 30, 20); }, fcScene},
        {"scene centre", [&] { f->SetSceneCenter(41, 30); }, [&] { f->SetSceneCenter(41 + 5e-9, 30); }, fcScene},
        {"view centre", [&] { f->SetViewCenter(7, 9); }, [&] { f->SetViewCenter(7, 9); }, fcScene},
        {"zoom", [&] { f->SetScale(2); }, [&] { f->SetScale(2 + 5e-9); }, fcScale},
        {"rotation", [&] { f->SetRotation(30); }, [&] { f->SetRotation(30 - 5e-9); }, fcRotation},
        {"flips", [&] { f->SetFlip(true, false); }, [&] { f->SetFlip(true, false); }, fcFlip},
        {"tone", [&] { f->SetTone(0.1, 1.2, 0.9); }, [&] { f->SetTone(0.1, 1.2, 0.9); }, fcTone},
        {"palette", [&] { f->SetPalette(FindFitsPalette("Hot"), 0); },
         [&] { f->SetPalette(FindFitsPalette("Hot"), 0); }, fcPalette},
        {"palette order", [&] { f->SetPalette(FindFitsPalette("Hot"), 1); },
         [&] { f->SetPalette(FindFitsPalette("Hot"), 1); }, fcPalette},
        {"histogram range", [&] { f->SetHistRange(3, 40); }, [&] { f->SetHistRange(3, 40); }, fcHistRange},
        {"histogram values", [&] { f->SetHistValues(low + 10 * bin, high); },
         [&] { f->SetHistValues(low + 10 * bin + 5e-5, high - 5e-5); }, fcHistRange},
        {"object version", [&] { f->SetObjVersion(5); }, [&] { f->SetObjVersion(5); }, fcObjVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are compared as a whole, so a setter that raises a second flag fails too. The
        // equal value is given twice: before the redraw a repeated flag would be hidden by the one
        // already raised, and only after the clearing does it show.
        c.set();
        EXPECT_EQ(f->GetChanges(), c.flag);
        c.setEqual();
        EXPECT_EQ(f->GetChanges(), c.flag);
        f->Redraw();
        EXPECT_EQ(f->GetChanges(), 0u);
        c.setEqual();
        EXPECT_EQ(f->GetChanges(), 0u);
    }
    // The histogram values were set as the nearest indexes.
    int32_t lo = 0, hi = 0;
    // The low value was moved up by ten bin widths, so it lands ten indexes above the default, and
    // the extra 5e-5 must not shift it. The high value went back to the default after the 40 of
    // the case before.
    f->GetHistRange(lo, hi);
    EXPECT_EQ(lo, f->Histogram().DefaultLow + 10);
    EXPECT_EQ(hi, f->Histogram().DefaultHigh);
    // A refused value changes nothing and sets no flag.
    EXPECT_THROW(f->SetTone(2, 1, 1), EFitsError);
    EXPECT_THROW(f->SetPalette(nullptr, 0), EFitsError);
    EXPECT_THROW(f->SetHistRange(9, 8), EFitsError);
    // Covers all three refusals at once: had any of them raised its flag before throwing, it would
    // still be up, as no redraw comes in between.
    EXPECT_EQ(f->GetChanges(), 0u);
}

TEST_F(FitsView, RedrawClearsTheFlagsEvenAfterAnError) {
    TKezFits* f = Add("raw1.fits");
    // Stands for a listener that fails while being told of a redraw. The error must reach the
    // caller of Redraw, with the flags cleared all the same.
    struct Thrower {
        void On(const TKezSurveyEventArgs&) { throw std::runtime_error("listener failed"); }
    } thrower;
    survey.Events.AddHandler(MakeSurveyHandler(&Thrower::On, &thrower), evnFitDraw);
    f->SetSceneRect(0, 0, 10, 10);
    EXPECT_THROW(f->Redraw(), std::runtime_error);
    EXPECT_EQ(f->GetChanges(), 0u);
    // Removed before the second half, so that the error expected there can come from reading the
    // file and not from this listener.
    survey.Events.RemoveHandler(MakeSurveyHandler(&Thrower::On, &thrower), evnFitDraw);
    // The file is gone when the pixels are needed again.
    f->ReleasePixels();
    std::filesystem::remove(f->GetFileName());
    // The released pixels alone would not cause a read. A visible change is needed to make the
    // redraw render, and rendering then looks for the deleted file.
    f->SetTone(0.5, 1, 1);
    EXPECT_THROW(f->Redraw(), EFitsError);
    EXPECT_EQ(f->GetChanges(), 0u);
}

TEST_F(FitsView, RedrawRendersOnlyWhenSomethingVisibleChanged) {
    TKezFits* f = Add("raw1.fits");
    f->SetSceneRect(0, 0, 64, 48);
    // Counts draw events, not renderings. The listener also keeps the flags of the latest event,
    // which shows that they reach listeners before being cleared.
    int draws = 0;
    TKezFitsChanges seen = 0;
    struct Listener {
        int* draws;
        TKezFitsChanges* seen;
        void On(const TKezSurveyEventArgs& a) {
            ++*draws;
            *seen = a.Changes;
            EXPECT_EQ(a.Bitmap, a.Fits->GetBitmap());
            ASSERT_NE(a.View, nullptr);
            EXPECT_EQ(a.View->SceneWidth, 64);
        }
    } listener{&draws, &seen};
    survey.Events.AddHandler(MakeSurveyHandler(&Listener::On, &listener), evnFitDraw);
    f->Redraw();
    EXPECT_EQ(seen, fcAll);
    ASSERT_FALSE(f->GetBitmap()->isNull());
    // QImage changes its cache key when the image is replaced or altered, so an equal key later
    // proves that nothing was rendered again, even with identical pixels.
    const qint64 first = f->GetBitmap()->cacheKey();
    f->Redraw();
    f->SetGeomBase(true);  // a RAW frame never aligns: nothing visible changes
    f->Redraw();
    EXPECT_EQ(seen, uint32_t(fcGeomBase));
    EXPECT_EQ(f->GetBitmap()->cacheKey(), first);
    f->SetTone(0.3, 1, 1);
    f->Redraw();
    EXPECT_NE(f->GetBitmap()->cacheKey(), first);
    // All four redraws send the event, including the one with no change and the one with only the
    // alignment switch, though just the first and the last produce a new picture.
    EXPECT_EQ(draws, 4);
    survey.Events.RemoveHandler(MakeSurveyHandler(&Listener::On, &listener), evnFitDraw);
}

TEST_F(FitsView, TheBaseFrameRawFramesAndFramesWithoutPlateKeepTheIdentity) {
    TKezFits* base = Add("step1.fits", 150, 0, "2024-05-06T01:00:00");
    // This frame has a plate and is turned, so it could be aligned as far as its sky coordinates
    // go. Keeping the identity is due to its being a RAW frame.
    TKezFits* raw = Add("raw1.fits", 150.01, 10, "2024-05-06T02:00:00");
    TKezFits* bare = Add("step2.fits", -1, 0, "2024-05-06T03:00:00");
    ASSERT_TRUE(base->IsBase());
    ASSERT_FALSE(bare->HasEquSys());
    for (TKezFits* f : {base, raw, bare}) {
        SCOPED_TRACE(f->GetFileName());
        f->SetGeomBase(true);
        f->SetBasePoints(RectTriangle(10, 8, 40, 30));
        f->Redraw();
        EXPECT_EQ(f->GetBaseMatrix(), TFitsMatrix::Identity());
        f->SetBasePoints(RectTriangle(5, 5, 20, 20));
        // New base points are set first, so the method has something to look at; false means that
        // the matrix is still what it was.
        EXPECT_FALSE(f->UpdateBaseMatrix());
    }
    // An earlier STEP frame becomes the base: the former base frame now aligns onto it.
    TKezFits* earlier = Add("step0.fits", 150.01, 10, "2024-05-06T00:30:00");
    EXPECT_TRUE(earlier->IsBase());
    // The base changed without a call on this frame, so the survey has to raise the flag on it.
    // Its alignment switch and points were set in the loop above, and a redraw is all it needs to
    // line up with the new base.
    EXPECT_EQ(base->GetChanges() & fcBase, uint32_t(fcBase));
    base->Redraw();
    EXPECT_NE(base->GetBaseMatrix(), TFitsMatrix::Identity());
}

TEST_F(FitsView, StepFramesAlignOntoTheBaseFrame) {
    TKezFits* base = Add("step1.fits", 150, 0, "2024-05-06T01:00:00");
    TKezFits* step = Add("step2.fits", 150.004, 7, "2024-05-06T02:00:00");
    // The arguments are left, top, width and height. The triangle takes the middle of the side at
    // y = 8, which is 10 + 40 / 2 = 30, and both ends of the side at y = 8 + 30 = 38.
    const auto tri = RectTriangle(10, 8, 40, 30);
    EXPECT_DOUBLE_EQ(tri[0].X, 10);
    EXPECT_DOUBLE_EQ(tri[0].Y, 38);
    EXPECT_DOUBLE_EQ(tri[1].X, 30);
    EXPECT_DOUBLE_EQ(tri[1].Y, 8);
    EXPECT_DOUBLE_EQ(tri[2].X, 50);
    EXPECT_DOUBLE_EQ(tri[2].Y, 38);
    step->SetBasePoints(tri);
    step->SetGeomBase(true);
    step->Redraw();
    const TFitsMatrix& a = step->GetBaseMatrix();
    EXPECT_NE(a, TFitsMatrix::Identity());
    // A pixel of this frame lands on the base pixel of the same sky position.
    for (auto [x, y] : {std::pair{10.0, 38.0}, std::pair{32.0, 24.0}, std::pair{60.0, 3.0}}) {
        // The expected place is found without the matrix: this frame's plate turns the pixel into
        // a sky position and the base frame's plate turns that back into a pixel. The small
        // tolerance is there because a matrix fixed by three points is linear, while the way
        // through the sky need not be.
        double ra = 0, de = 0, bx = 0, by = 0, ax = 0, ay = 0;
        step->XYToRaDe(x, y, ra, de);
        base->RaDeToXY(ra, de, bx, by);
        a.Map(x, y, ax, ay);
        EXPECT_NEAR(ax, bx, 1e-3) << x << ", " << y;
        EXPECT_NEAR(ay, by, 1e-3) << x << ", " << y;
    }
    // The geometry is the user matrix after the alignment; the unaligned conversions
    // leave the alignment out.
    step->SetScale(2);
    step->SetRotation(90);
    step->SetFlip(true, false);
    step->Redraw();
    // The flip and zoom act first and the quarter turn after them: (x, y) becomes (-2x, 2y) and
    // then (-2y, -2x). That is why (3, 5) lands on (-10, -6) in the unaligned conversion below.
    EXPECT_EQ(step->GetUserMatrix(), TFitsMatrix::Of(0, -2, 0, -2, 0, 0));
    ExpectMatrixNear(step->Geometry.Matrix(), step->GetUserMatrix() * a, 1e-12);
    double sx = 0, sy = 0, fx = 0, fy = 0;
    step->FrameToSceneUnaligned(3, 5, sx, sy);
    EXPECT_DOUBLE_EQ(sx, -10);
    EXPECT_DOUBLE_EQ(sy, -6);
    // Feeding the result back must return the starting point, so the two unaligned conversions are
    // inverses of each other.
    step->SceneToFrameUnaligned(sx, sy, fx, fy);
    EXPECT_DOUBLE_EQ(fx, 3);
    EXPECT_DOUBLE_EQ(fy, 5);
    // The same check as before the conversions: they must not leave the frame's geometry without
    // its alignment.
    ExpectMatrixNear(step->Geometry.Matrix(), step->GetUserMatrix() * a, 1e-12);
    // Switching the alignment off gives the identity back.
    step->SetGeomBase(false);
    step->Redraw();
    EXPECT_EQ(step->GetBaseMatrix(), TFitsMatrix::Identity());
}

TEST_F(FitsView, DegenerateReferencePointsKeepThePreviousAlignment) {
    TKezFits* base = Add("step1.fits", 150, 0, "2024-05-06T01:00:00");
    TKezFits* step = Add("step2.fits", 150.004, 7, "2024-05-06T02:00:00");
    // This frame never gets a good alignment, while step gets one in each pass. Together they
    // cover both states that bad points can meet.
    TKezFits* fresh = Add("step3.fits", 150.002, -4, "2024-05-06T03:00:00");
    // Three points of the base frame that fall on one line, and three whose first two lie
    // on one row of the frame aligned.
    const std::array<TKezPointD, 3> line{TKezPointD{10, 10}, TKezPointD{30, 25}, TKezPointD{50, 40}};
    // Base points are given in pixels of the base frame, so points chosen on this frame's row 15
    // are carried there through the sky. As the frames are turned against each other, they look
    // harmless in the base frame, and the trouble appears only when they are mapped back.
    auto row = [&](const TKezFits* frame) {
        std::array<TKezPointD, 3> points{};
        const std::pair<double, double> onFrame[3] = {{20, 15}, {60, 15}, {40, 40}};
        for (int i = 0; i < 3; ++i) {
            double ra = 0, de = 0;
            frame->XYToRaDe(onFrame[i].first, onFrame[i].second, ra, de);
            base->RaDeToXY(ra, de, points[size_t(i)].X, points[size_t(i)].Y);
        }
        return points;
    };
    for (bool onOneLine : {true, false}) {
        SCOPED_TRACE(onOneLine ? "one line" : "one row");
        // Without an earlier alignment the identity stays.
        fresh->ResetView();
        // The reset also puts the alignment switch back, so it has to be set again in each pass.
        fresh->SetGeomBase(true);
        fresh->SetBasePoints(onOneLine ? line : row(fresh));
        fresh->Redraw();
        EXPECT_EQ(fresh->GetBaseMatrix(), TFitsMatrix::Identity());
        // After a good alignment, that alignment stays.
        step->SetGeomBase(true);
        step->SetBasePoints(RectTriangle(10, 8, 40, 30));
        step->Redraw();
        // A copy, not a reference, so that the comparison after the next redraw is against the old
        // matrix and not against whatever the frame holds by then.
        const TFitsMatrix good = step->GetBaseMatrix();
        ASSERT_NE(good, TFitsMatrix::Identity());
        step->SetBasePoints(onOneLine ? line : row(step));
        step->Redraw();
        EXPECT_EQ(step->GetBaseMatrix(), good);
        // Dividing by a vanishing determinant would give infinities or NaN. The check names that
        // failure directly.
        for (const auto& m : step->GetBaseMatrix().M)
            for (double v : m) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(FitsView, FittingPointsIntoTheScene) {
    TKezFits* f = Add("raw1.fits");
    struct Case {
        const char* name;
        std::vector<TKezPointD> points;
        // Index of the last point that counts, itself included: 1 means the first two points.
        int32_t last;
        int32_t sceneW, sceneH;
        double zoom;
    };
    // The zoom is the scene size over the box of the points widened by 15 percent, the smaller of
    // the two directions, kept between 0.1 and 6. So 800 / 115 = 6.96 becomes 6; 200 / 115 = 1.74
    // stands, as a height of 1 would allow 100 / 1.15; and 50 / 115000 is raised to 0.1.
    const Case cases[] = {
        {"100 px apart in 800 px: 6.96 clamps to 6", {{100, 50}, {200, 50}}, 1, 800, 600, 6},
        {"the narrow scene decides", {{100, 50}, {200, 50}}, 1, 200, 100, 200 / (100 * 1.15)},
        {"one spot is a box of 1 x 1", {{10, 10}, {10, 10}}, 1, 5, 5, 5 / 1.15},
        {"points after the last index do not count", {{10, 10}, {10, 10}, {400, 400}}, 1, 5, 5, 5 / 1.15},
        {"far apart: not below 0.1", {{0, 0}, {100000, 0}}, 1, 50, 50, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the zoom and centre left by the previous case, so the result depends on this
        // case's points and scene alone.
        f->ResetView();
        f->SetSceneRect(0, 0, c.sceneW, c.sceneH);
        f->Redraw();
        f->CenterOnPoints(c.points, c.last, true);
        EXPECT_NEAR(f->GetScale(), c.zoom, 1e-12);
        // Centred on the mean of the points counted, to the scene's whole pixels.
        const TKezPointD centre = f->GetViewCenter();
        // The scene sits on whole pixels, so the centre may be half a scene pixel off. Divided by
        // the zoom this is 0.083 frame pixels at zoom 6 but 5 at zoom 0.1. Averaging the first two
        // points is right because last is 1 in each case.
        EXPECT_NEAR(centre.X, (c.points[0].X + c.points[1].X) / 2, 0.5 / f->GetScale() + 1e-9);
        EXPECT_NEAR(centre.Y, (c.points[0].Y + c.points[1].Y) / 2, 0.5 / f->GetScale() + 1e-9);
    }
    // Without fitting the zoom stays; one point only centres.
    f->SetScale(2);
    f->CenterOnPoints({{30, 20}, {40, 20}}, 1, false);
    EXPECT_EQ(f->GetScale(), 2);
    // Fitting is asked for, but a single point has no extent to fit, so the zoom must stay at 2.
    // The tolerance below is half a scene pixel at that zoom, 0.5 / 2.
    f->CenterOnPoints({{5, 6}}, 0, true);
    EXPECT_EQ(f->GetScale(), 2);
    EXPECT_NEAR(f->GetViewCenter().X, 5, 0.25 + 1e-9);
    // No points at all, with the last index before the start: the call has to return without
    // touching the empty list.
    f->CenterOnPoints({}, -1, true);
}

TEST_F(FitsView, CenterOnKeepsTheFramePointInTheMiddleOfTheScene) {
    TKezFits* f = Add("raw1.fits");
    f->SetSceneRect(0, 0, 101, 81);
    f->SetScale(3);
    f->SetRotation(30);
    TKezFitsChanges seen = 0;
    struct Listener {
        TKezFitsChanges* seen;
        void On(const TKezSurveyEventArgs& a) { *seen = a.Changes; }
    } listener{&seen};
    survey.Events.AddHandler(MakeSurveyHandler(&Listener::On, &listener), evnFitDraw);
    // No Redraw is called here, so the event must come from CenterOn itself. It also carries the
    // zoom and rotation changes that were still waiting from the calls above.
    f->CenterOn(20.3, 15.7);
    EXPECT_EQ(seen & (fcScene | fcScale | fcRotation), uint32_t(fcScene | fcScale | fcRotation));
    const TKezPointD c = f->GetViewCenter();
    // Rounding the scene to whole pixels can cost half a pixel along both scene axes. With the
    // scene turned, the two errors can add up along one frame axis, at most 0.5 * sqrt(2) scene
    // pixels, or 0.24 frame pixels at zoom 3.
    EXPECT_NEAR(c.X, 20.3, 0.5 / 3 * std::sqrt(2.0));
    EXPECT_NEAR(c.Y, 15.7, 0.5 / 3 * std::sqrt(2.0));
    const TKezFitsViewState v = f->GetViewState();
    EXPECT_EQ(v.SceneWidth, 101);
    EXPECT_EQ(v.Scale, 3);
    EXPECT_EQ(v.Rotation, 30);
    EXPECT_NEAR(v.ViewCenter.X, c.X, 1e-12);
    survey.Events.RemoveHandler(MakeSurveyHandler(&Listener::On, &listener), evnFitDraw);
}

TEST_F(FitsView, VisibleRegionIsTheSceneClippedByTheFrame) {
    TKezFits* f = Add("raw1.fits");  // 64 x 48
    // The scene spans -10 to 20 in both directions, so just the square from 0 to 20 lies on the
    // frame.
    f->SetSceneRect(-10, -10, 30, 30);
    f->Redraw();
    std::array<TKezPointD, 8> pts{};
    ASSERT_EQ(f->GetVisibleRegion(pts), 4);
    // Only the extremes are compared, which leaves the starting corner and the direction of the
    // outline free.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, pts[size_t(i)].X);
        maxX = std::max(maxX, pts[size_t(i)].X);
        minY = std::min(minY, pts[size_t(i)].Y);
        maxY = std::max(maxY, pts[size_t(i)].Y);
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 20);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(maxY, 20);
    // Given as left, top, right, bottom: -10 + 30 = 20. Unlike the region, these bounds are not
    // cut at the frame's edge and keep the -10.
    EXPECT_EQ(f->GetVisibleBounds(), (TKezRect{-10, -10, 20, 20}));
    // Turned by 45 degrees, a square scene about the frame's centre cuts all four corners.
    f->SetRotation(45);
    f->SetSceneRect(0, 0, 64, 64);
    f->CenterOn(32, 24);
    // Turned by 45 degrees the scene is a diamond reaching 32 * sqrt(2) = 45.25 from the centre
    // along each axis. The frame's corners lie at 32 + 24 = 56 by that measure and are cut off,
    // while its sides, 32 and 24 away, are still reached. Four sides and four cuts make eight
    // points, which is also the capacity of the array.
    EXPECT_EQ(f->GetVisibleRegion(pts), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_GE(pts[size_t(i)].X, 0);
        EXPECT_LE(pts[size_t(i)].X, 64);
        EXPECT_GE(pts[size_t(i)].Y, 0);
        EXPECT_LE(pts[size_t(i)].Y, 48);
    }
    const TKezFitsViewState v = f->GetViewState();
    EXPECT_EQ(v.RegionCount, 8);
    // A scene off the frame shows none of it.
    f->SetRotation(0);
    f->SetSceneRect(500, 500, 10, 10);
    f->Redraw();
    EXPECT_EQ(f->GetVisibleRegion(pts), 0);
}

TEST_F(FitsView, ResetKeepsTheColoursAndRestoresTheRest) {
    TKezFits* f = Add("raw1.fits");
    // Clears the flags a new frame starts with, so that fcAll after the reset can only come from
    // the reset.
    f->Redraw();
    f->SetTone(0.2, 1.5, 0.8);
    f->SetPalette(FindFitsPalette("Cool"), 1);
    f->SetHistRange(1, 30);
    f->SetScale(4);
    f->SetRotation(10);
    f->SetFlip(false, true);
    f->SetObjVersion(3);
    f->SetSceneRect(1, 2, 3, 4);
    f->Redraw();
    // The redraw before this leaves a rendered picture and no flags, so the checks below show that
    // the reset drops the bitmap and raises all flags by itself.
    f->ResetView();
    EXPECT_EQ(f->GetChanges(), fcAll);
    EXPECT_EQ(f->GetScale(), 1.0);
    EXPECT_EQ(f->GetRotation(), 0);
    EXPECT_FALSE(f->GetFlipY());
    EXPECT_EQ(f->GetObjVersion(), 0);
    EXPECT_EQ(f->GetSceneRect(), (TKezRect{0, 0, 0, 0}));
    EXPECT_TRUE(f->GetBitmap()->isNull());
    // Tone, palette with its order, and histogram range must survive, so they were all set away
    // from their defaults above; a reset that touched them would show.
    EXPECT_EQ(f->GetTone().Brightness, 0.2);
    int32_t order = 0, lo = 0, hi = 0;
    EXPECT_EQ(f->GetPalette(order), FindFitsPalette("Cool"));
    EXPECT_EQ(order, 1);
    f->GetHistRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 30);
}

}  // namespace
