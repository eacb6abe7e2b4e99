// The demo's sample survey in the viewer: the frames' plate puts the true pixels at the
// true sky positions, the asteroid and the satellite found by the processing are drawn
// where they truly are, and a double click on the asteroid's row brings it to the centre.
// An observer's series written by astropy, with only a plate solver's WCS, gives
// astropy's sky positions and has its object list drawn at its stars.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ListFrameTest.h"
#include "TruthFile.h"
#include "ViewerQtApp.h"
#include "uKez2EquSys.h"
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

// Two frames of 400 x 300 a minute apart, as a camera and a plate solver leave them: a
// turned TAN-SIP WCS (2 px of distortion at the corners) about a CRPIX off the centre,
// moved by a few pixels on the second frame, and no plate keys. For each frame and
// star: the frame, the star's pixel (from 0) and astropy's position of it.
const char* const kWcsSeries = R"PY(
import math, sys, warnings
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS, Sip
warnings.simplefilter('ignore')
folder = sys.argv[1]
w, h = 400, 300
stars = [(80.3, 60.6), (310.2, 95.4), (205.7, 240.1)]
sky = None
for k, (start, shift) in enumerate([('2024-05-06T21:30:00.000', (0.0, 0.0)), ('2024-05-06T21:31:00.000', (3.2, -1.7))]):
    wcs = WCS(naxis=2)
    wcs.wcs.ctype = ['RA---TAN-SIP', 'DEC--TAN-SIP']
    wcs.wcs.crval = [150.25, 30.5]
    wcs.wcs.crpix = [230.4 + shift[0], 120.8 + shift[1]]
    s, r = 1.8 / 3600, math.radians(23.0)
    wcs.wcs.cd = np.array([[-s * math.cos(r), s * math.sin(r)], [s * math.sin(r), s * math.cos(r)]])
    a, b = np.zeros((3, 3)), np.zeros((3, 3))
    a[2, 0], a[0, 2], b[1, 1] = 2e-5, -1e-5, 1.5e-5
    wcs.sip = Sip(a, b, None, None, wcs.wcs.crpix)
    if sky is None:
        sky = wcs.all_pix2world(np.array(stars), 0)
    pixels = wcs.all_world2pix(sky, 0, tolerance=1e-12)
    y, x = np.mgrid[0:h, 0:w].astype(float)
    model = np.full((h, w), 1000.0)
    for px, py in pixels:
        model += 4e4 / (2 * math.pi * 1.5**2) * np.exp(-((x - px)**2 + (y - py)**2) / (2 * 1.5**2))
    hdu = fits.PrimaryHDU(np.clip(model, 0, 65535).astype(np.uint16))
    hdu.header.update(wcs.to_header(relax=True))
    hdu.header['DATE-OBS'], hdu.header['EXPTIME'] = start, 0.0
    name = 'STEP-%04d.fits' % (k + 1)
    hdu.writeto(folder + name)
    for (px, py), (ra, de) in zip(pixels, sky):
        print('%d %.9f %.9f %.12f %.12f' % (k, px, py, ra, de))
)PY";

TEST_F(DemoSeries, AnObserversSeriesWithOnlyAWcsGivesAstropysPositionsAndDrawsItsList) {
    const std::string folder = demo.file("own") + "/";
    std::filesystem::create_directories(folder + "vastrel/data");
    const std::string list = demo.file("stars.txt");
    ASSERT_EQ(orvextest::RunTool("/usr/bin/python3 -c " + orvextest::ShellQuote(kWcsSeries) + " " +
                                 orvextest::ShellQuote(folder) + " > " + orvextest::ShellQuote(list)),
              0);
    struct Star {
        int frame;
        double x, y, ra, de;
    };
    std::vector<Star> stars;
    std::ifstream in(list);
    for (Star s{}; in >> s.frame >> s.x >> s.y >> s.ra >> s.de;) stars.push_back(s);
    ASSERT_EQ(stars.size(), 6u);

    // The stars as objects of the processing's list, each at astropy's sky position.
    std::vector<TrackVtorichka> tracks(3);
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        tracks[j].Header.N = static_cast<int32_t>(j + 1);
        tracks[j].Header.ObjectName = "S" + std::to_string(j + 1);
        tracks[j].Header.m_m = 15.0;
        for (int k = 0; k < 2; ++k) {
            const Star& s = stars[static_cast<std::size_t>(k) * 3 + j];
            TRecLabelPervichka_File b;
            b.date = liststest::kMjd;
            b.time = liststest::DayFraction(k);
            b.RA = s.ra;
            b.DE = s.de;
            b.m = 15.0;
            tracks[j].Blobs.push_back(b);
        }
    }
    vastrelUtils::sListTrack(folder + TKezObjects::AsteroidQvtFile, "", "", tracks, folder + "STEP-0001.fits", false, true,
                             vastrelUtils::getHeadTrack());
    // STEP frames, as the viewer draws the processing's lists over those only.
    for (int k = 1; k <= 2; ++k) frames.push_back(survey.AddFits(folder + "STEP-000" + std::to_string(k) + ".fits"));

    hub = std::make_unique<TKezObjects>();
    KezObjects = hub.get();
    host = std::make_unique<QWidget>();
    frame = new TfrObjAsteroidQvt(host.get());
    frame->ShowFrame();
    host->show();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        TKezFits* fits = Step(k);
        ASSERT_TRUE(fits->HasEquSys()) << fits->EquSys().Reason;
        EXPECT_TRUE(fits->EquSys().FromWcs());
        fits->SetSceneRect(0, 0, 400, 300);
        fits->SetActive(true);
        ASSERT_EQ(hub->DrawFits(), fits);
        ASSERT_EQ(hub->AsteroidQvt->State, lsOpen);
        hub->AsteroidQvt->SetDrawEnsemble(1);
        hub->AsteroidQvt->SetDrawLegend(false);
        fits->Redraw();
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        canvas.setPen(Qt::black);
        canvas.setBrush(Qt::white);
        hub->AsteroidQvt->Draw(fits, canvas, fits->GetViewState());
        canvas.end();
        int drawn = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            const Star& s = stars[static_cast<std::size_t>(k) * 3 + j];
            SCOPED_TRACE(::testing::Message() << "star " << j + 1 << " at " << s.x << ", " << s.y);
            double ra = 0, de = 0;
            fits->XYToRaDe(s.x, s.y, ra, de);
            const double miss = std::hypot(std::remainder(ra - s.ra, 360.0) * std::cos(de * 0.017453292519943295), de - s.de) * 3600;
            EXPECT_LE(miss, 0.01) << ra << " " << de;
            double cx = 0, cy = 0;
            const int n = YellowCentre(image, s.x, s.y, 20, cx, cy);
            EXPECT_GE(n, 12);
            // Squares are drawn on whole pixels.
            EXPECT_LT(std::fabs(cx - s.x), 1.0) << cx;
            EXPECT_LT(std::fabs(cy - s.y), 1.0) << cy;
            drawn += n;
        }
        double cx = 0, cy = 0;
        EXPECT_EQ(drawn, YellowCentre(image, 200, 150, 400, cx, cy)) << "nothing else is drawn";
        fits->SetActive(false);
    }
}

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
