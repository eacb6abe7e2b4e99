// The demo's sample survey in the viewer: the frames' plate puts the true pixels at the
// true sky positions, the asteroid and the satellite found by the processing are drawn
// where they truly are, and a double click on the asteroid's row brings it to the centre.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ListFrameTest.h"
#include "TruthFile.h"
#include "ViewerQtApp.h"
#include "ufrObjAsteroidQvt.h"

namespace {

const QRgb kYellow = qRgb(255, 255, 0);
constexpr int kSide = 1024;  // the sample's frames are 1024 x 1024

// The centre of the yellow pixels within `radius` of (x, y), in picture pixels, and
// their number.
int YellowCentre(const QImage& image, double x, double y, int radius, double& cx, double& cy) {
    int n = 0;
    double sx = 0, sy = 0;
    for (int py = int(y) - radius; py <= int(y) + radius; ++py)
        for (int px = int(x) - radius; px <= int(x) + radius; ++px)
            if (image.rect().contains(px, py) && image.pixel(px, py) == kYellow) {
                sx += px;
                sy += py;
                ++n;
            }
    cx = n ? sx / n : NAN;
    cy = n ? sy / n : NAN;
    return n;
}

class DemoSeries : public liststest::ListFrameTest<TfrObjAsteroidQvt> {
protected:

    // What a list draws over the frame's own picture of the whole frame at scale 1.
    QImage Drawn(TKezFits* fits, const std::vector<TKezObjectList*>& lists, bool blank) {
        fits->Redraw();
        QImage image = blank ? QImage(kSide, kSide, QImage::Format_RGB32)
                             : fits->GetBitmap()->convertToFormat(QImage::Format_RGB32);
        if (blank) image.fill(Qt::white);
        QPainter canvas(&image);
        canvas.setPen(Qt::black);
        canvas.setBrush(Qt::white);
        for (TKezObjectList* list : lists) list->Draw(fits, canvas, fits->GetViewState());
        canvas.end();
        return image;
    }

    orvextest::TempDir demo;
};

TEST_F(DemoSeries, PlateMarksAndNavigationAgreeWithTheTruth) {
    const std::string folder = demo.file("demo");
    ASSERT_EQ(orvextest::RunTool(orvextest::ShellQuote(ORVEX_BINARY_DIR "/bin/samplesurvey") + " " +
                                 orvextest::ShellQuote(folder) + " >/dev/null"),
              0);
    const std::vector<truthtest::Row> truth = truthtest::ReadTruth(folder + "/truth.txt");
    const std::vector<truthtest::Row> asteroid = truthtest::RowsOf(truth, "asteroid");
    const std::vector<truthtest::Row> satellite = truthtest::RowsOf(truth, "satellite");
    ASSERT_EQ(asteroid.size(), 6u);
    ASSERT_EQ(satellite.size(), 6u);
    // The series as "Open series..." takes it: its STEP frames, in name order.
    for (const truthtest::Row& r : asteroid) frames.push_back(survey.AddFits(folder + "/" + r.file));

    hub = std::make_unique<TKezObjects>();
    KezObjects = hub.get();
    host = std::make_unique<QWidget>();
    host->resize(900, 500);
    frame = new TfrObjAsteroidQvt(host.get());
    frame->resize(900, 500);
    frame->ShowFrame();
    host->show();

    const int k = 2;  // the third frame
    Step(k)->SetSceneRect(0, 0, kSide, kSide);
    Step(k)->SetActive(true);
    ASSERT_EQ(hub->DrawFits(), Step(k));
    ASSERT_EQ(hub->AsteroidQvt->State, lsOpen);
    ASSERT_EQ(hub->SatelliteQvt->State, lsOpen);
    ASSERT_TRUE(Step(k)->HasEquSys());

    for (const truthtest::Row* r : {&asteroid[k], &satellite[k]}) {
        SCOPED_TRACE(r->object);
        double ra = 0, de = 0;
        Step(k)->XYToRaDe(r->x, r->y, ra, de);
        double dra = 0, dde = 0;
        truthtest::Offsets(r->ra, r->de, ra, de, dra, dde);
        EXPECT_LE(std::hypot(dra, dde), 0.1) << dra << " " << dde;
    }

    // The squares alone, over white: their centres are the objects' true pixels.
    hub->AsteroidQvt->SetDrawEnsemble(1);
    hub->SatelliteQvt->SetDrawEnsemble(1);
    hub->AsteroidQvt->SetDrawLegend(false);
    hub->SatelliteQvt->SetDrawLegend(false);
    for (const auto& [list, r] : {std::pair<TKezObjectList*, const truthtest::Row*>{hub->AsteroidQvt, &asteroid[k]},
                                  std::pair<TKezObjectList*, const truthtest::Row*>{hub->SatelliteQvt, &satellite[k]}}) {
        SCOPED_TRACE(r->object);
        const QImage image = Drawn(Step(k), {list}, true);
        double cx = 0, cy = 0;
        EXPECT_GE(YellowCentre(image, r->x, r->y, 30, cx, cy), 12);
        EXPECT_LE(std::hypot(cx - r->x, cy - r->y), 2.0) << cx << " " << cy << " " << r->x << " " << r->y;
        EXPECT_EQ(YellowCentre(image, r->x, r->y, 30, cx, cy), YellowCentre(image, r->x, r->y, kSide, cx, cy))
            << "nothing else is drawn";
    }

    if (const char* shots = std::getenv("ORVEX_SCREENSHOT_DIR")) {
        // What the image view shows: the frame with both objects, their tracks and legends.
        hub->AsteroidQvt->SetDrawEnsemble(3);
        hub->SatelliteQvt->SetDrawEnsemble(3);
        hub->AsteroidQvt->SetDrawLegend(true);
        hub->SatelliteQvt->SetDrawLegend(true);
        const QImage image = Drawn(Step(k), {hub->AsteroidQvt, hub->SatelliteQvt}, false);
        const int cx = int((asteroid[k].x + satellite[k].x) / 2), cy = int((asteroid[k].y + satellite[k].y) / 2);
        const QRect crop = QRect(cx - 360, cy - 240, 720, 480) & image.rect();
        EXPECT_TRUE(image.copy(crop).save(QString::fromStdString(std::string(shots) + "/peerlux-demo.png")));
    }

    // A smaller view elsewhere; a double click on the asteroid's row centres its track.
    Step(k)->SetSceneRect(0, 0, 400, 300);
    Step(k)->SetViewCenter(100, 100);
    Step(k)->Redraw();
    ASSERT_EQ(frame->Grid1->rowCount(), 1);
    frame->Grid1->setCurrentCell(0, 1);
    frame->Grid1DblClick();
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const truthtest::Row& r : asteroid) {
        minX = std::min(minX, r.x);
        maxX = std::max(maxX, r.x);
        minY = std::min(minY, r.y);
        maxY = std::max(maxY, r.y);
    }
    const TKezPointD centre = Step(k)->GetViewState().ViewCenter;
    EXPECT_NEAR(centre.X, (minX + maxX) / 2, 2.0);
    EXPECT_NEAR(centre.Y, (minY + maxY) / 2, 2.0);
}

}  // namespace
