// The magnifier, the pixel probe and the header view in the started viewer (offscreen),
// against astropy: pixel values, sky positions of a QVT plate with its matching TAN WCS,
// and header cards; the sexagesimal forms, positions off a tiny frame, the magnified
// square at the picture's edges, and the header card kept in view across frames.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKez2EquSys.h"
#include "uKezSurvey.h"
#include "ufmImageHeader.h"
#include "ufmImageMagnifier.h"
#include "ufmImagePel.h"
#include "ufmImageView.h"

namespace {

using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// Checks what the docks show against values worked out apart from them: by Python scripts run
// through Py, by the frame's own methods, or by small tables. The GUI tests build ViewerFolders
// first and MainWindowRun from it; those that show a frame add it to KezSurvey, activate it and
// let events run before reading labels. Subtracting the scene rectangle's Left and Top turns a
// frame pixel into the view coordinates that ShowPel and the mouse handlers take. Py lets a
// nonzero exit fail the test without ending it.
std::string Py(const std::string& script, const std::vector<std::string>& args) {
    orvextest::TempDir dir;
    orvextest::WriteAll(dir.file("s.py"), script);
    QStringList list{QString::fromStdString(dir.file("s.py"))};
    for (const std::string& a : args) list << QString::fromStdString(a);
    QProcess p;
    p.start("/usr/bin/python3", list);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

std::string Text(const QLabel* l) { return l->text().toStdString(); }

// A frame with a QVT plate and its TAN WCS, in a series of its own, active.
TKezFits* PlateFrame(const ViewerFolders& f, const std::string& series, int w = 64, int h = 48) {
    viewertest::FrameSpec spec = viewertest::At(0, w, h);
    spec.withPlate = true;
    // The plate's centre is at 150.25, 30.5 degrees, with 2 arcseconds a pixel and a turn of 17
    // degrees. Because of the turn, both sky coordinates depend on both x and y, so swapped axes
    // would show.
    spec.plate = orvextest::QvtPlate(150.25, 30.5, 2.0, 17.0, w, h);
    TKezFits* fits = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + series + "/", "step1.fits", spec));
    fits->SetActive(true);
    // The condition never holds, so the wait runs to its limit and the events that follow the
    // activation are handled before the caller reads anything.
    PumpUntil([] { return false; }, 100);
    return fits;
}

TEST(ImagePel, ValuesAndSkyPositionsAgreeWithAstropy) {
    ViewerFolders f;
    MainWindowRun run(f);
    fmImagePel->ShowDock();
    TKezFits* fits = PlateFrame(f, "s");
    ASSERT_TRUE(fits->HasEquSys());
    const TKezRect view = fits->GetSceneRect();
    // Picture positions over the frame, one at each corner pixel and some inside.
    const std::vector<std::pair<int, int>> frame{{0, 0}, {63, 47}, {20, 15}, {45, 30}, {7, 40}};
    // The script takes the file name first and then a flat list of x, y pairs, which it walks in
    // steps of two.
    std::vector<std::string> args{fits->GetFileName()};
    for (auto [x, y] : frame) {
        args.push_back(std::to_string(x));
        args.push_back(std::to_string(y));
    }
    // The origin 0 in wcs_pix2world makes the first pixel (0, 0), the count the viewer uses, while
    // the data array is indexed row first. Each position prints one line: the value with five
    // decimals, as the label has it, and the two sky coordinates.
    const std::string out = Py(R"(
import sys, warnings
warnings.simplefilter('ignore')
from astropy.io import fits
from astropy.wcs import WCS
h = fits.open(sys.argv[1])[0]
w = WCS(h.header)
a = sys.argv[2:]
for i in range(0, len(a), 2):
    x, y = int(a[i]), int(a[i + 1])
    ra, de = w.wcs_pix2world([[x, y]], 0)[0]
    print('%.5f %.12f %.12f' % (h.data[y, x], ra, de))
)", args);
    std::istringstream in(out);
    for (auto [col, row] : frame) {
        SCOPED_TRACE(std::to_string(col) + "," + std::to_string(row));
        std::string value;
        double ra = 0, de = 0;
        in >> value >> ra >> de;
        // The value is read as text and compared as text. If the script printed too few lines the
        // string stays empty, and the test ends here.
        ASSERT_FALSE(value.empty());
        fmImagePel->ShowPel(fits, col - view.Left, row - view.Top);
        EXPECT_EQ(Text(fmImagePel->LabelI), value);
        EXPECT_EQ(Text(fmImagePel->LabelXYA), FormatDot("%.3f : %.3f", {double(col), double(row)}));
        EXPECT_EQ(Text(fmImagePel->LabelXYW), Format("%d : %d", {col - view.Left, row - view.Top}));
        double r = 0, d = 0;
        fits->XYToRaDe(col, row, r, d);
        EXPECT_NEAR(r, ra, 1e-6);
        EXPECT_NEAR(d, de, 1e-6);
        double lr = 0, ld = 0;
        // A label saying "Nan : Nan" can still be read as two numbers, since %lf accepts nan in
        // either case; the EXPECT_NEAR checks below then fail, as no NaN is near a number.
        ASSERT_EQ(std::sscanf(Text(fmImagePel->LabelRaDe).c_str(), "%lf : %lf", &lr, &ld), 2) << Text(fmImagePel->LabelRaDe);
        // Rounding to five decimals moves a value by up to 5e-6, so the limit lies just above
        // that.
        EXPECT_NEAR(lr, ra, 5.1e-6);
        EXPECT_NEAR(ld, de, 5.1e-6);
    }
    // The sexagesimal form of the same position.
    fmImagePel->miRaDe16hd->trigger();
    // Changing the form only blanks the label; the next ShowPel fills it in the new form.
    EXPECT_EQ(Text(fmImagePel->LabelRaDe), "...");
    fmImagePel->ShowPel(fits, 20 - view.Left, 15 - view.Top);
    double r = 0, d = 0;
    fits->XYToRaDe(20, 15, r, d);
    EXPECT_EQ(Text(fmImagePel->LabelRaDe), RaToHourText(r) + "   " + DeToSignedText(d));
    EXPECT_EQ(fmImagePel->LabelRaDe->toolTip().toStdString(), "Second equatorial coordinate system\nhh:mm:ss.ss, dd:mm:ss.s");
    // Frame facts.
    EXPECT_EQ(Text(fmImagePel->LabelName), "step1.fits");
    // Alone in its series, this plated frame is its own base. The plateless frame of the
    // tiny-frame test shows "Nan" here.
    EXPECT_EQ(Text(fmImagePel->LabelBase), "step1.fits");
    EXPECT_EQ(Text(fmImagePel->LabelDate), "2024.05.06");
    EXPECT_EQ(Text(fmImagePel->LabelTime), "21:30:00.000");
    EXPECT_EQ(Text(fmImagePel->LabelIndex), "1/1");
    // An unchecked box leaves its label disabled with "..." while the mouse moves.
    fmImagePel->CheckBoxI->click();
    fmImagePel->ShowPel(fits, 3, 3);
    EXPECT_FALSE(fmImagePel->LabelI->isEnabled());
    EXPECT_EQ(Text(fmImagePel->LabelI), "...");
    fmImagePel->LabelI->setEnabled(true);  // a click on the label toggles the box back
    fmImagePel->CheckBoxLabelClick(fmImagePel->LabelI);
    EXPECT_TRUE(fmImagePel->CheckBoxI->isChecked());
}

TEST(ImagePel, SexagesimalForms) {
    // One degree is 240 seconds of time. 359.9999999 degrees give 86399.999976 s, which rounds to
    // a full day and must wrap to zero instead of showing 24 hours. 14.99999999 gives 3599.9999976
    // s, and the rounding must carry through seconds and minutes into the hour.
    const std::pair<double, const char*> ras[] = {
        {359.9999999, "00:00:00.00"}, {0, "00:00:00.00"}, {15, "01:00:00.00"}, {150.25, "10:01:00.00"},
        {14.99999999, "01:00:00.00"}, {359.99, "23:59:57.60"}};
    for (auto [deg, text] : ras) EXPECT_EQ(RaToHourText(deg), text) << deg;
    // The sign has to be kept apart from the degrees: -0.5 has zero whole degrees and still needs
    // its minus, and so does -1e-9, whose digits all round to zero. 0.99999999 tests the carry
    // into the degrees.
    const std::pair<double, const char*> des[] = {
        {-0.5, "-00:30:00.0"}, {0, "+00:00:00.0"}, {30.5, "+30:30:00.0"}, {0.99999999, "+01:00:00.0"},
        {-89.999999, "-90:00:00.0"}, {-1e-9, "-00:00:00.0"}};
    for (auto [deg, text] : des) EXPECT_EQ(DeToSignedText(deg), text) << deg;
}

TEST(ImagePel, PositionsOffATinyFrameShowNan) {
    ViewerFolders f;
    MainWindowRun run(f);
    fmImagePel->ShowDock();
    viewertest::FrameSpec spec = viewertest::At(0, 2, 2);
    spec.stars.clear();
    // Without an observation date the date label has nothing to show, which the check for "Nan" at
    // the end relies on.
    spec.dateObs.clear();
    TKezFits* fits = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "t/", "raw.fits", spec));
    fits->SetActive(true);
    PumpUntil([] { return false; }, 100);
    const TKezRect v = fits->GetSceneRect();
    // One step past the right, upper, left and lower edge in turn; valid columns and rows are 0
    // and 1.
    const std::pair<int, int> off[] = {{2, 0}, {0, -1}, {-1, 1}, {1, 2}};
    for (auto [col, row] : off) {
        fmImagePel->ShowPel(fits, col - v.Left, row - v.Top);
        EXPECT_EQ(Text(fmImagePel->LabelI), "Nan") << col << "," << row;
        // A frame without a plate says why, in its plate's words.
        ASSERT_NE(fits->EquSys().Reason.find("no plate keys"), std::string::npos) << fits->EquSys().Reason;
        // The reason follows on a second line. The check before it makes sure the reason has real
        // text, so an empty one cannot match by chance.
        EXPECT_EQ(Text(fmImagePel->LabelRaDe), "Nan : Nan\n" + fits->EquSys().Reason);
        EXPECT_EQ(Text(fmImagePel->LabelXYB), "Nan : Nan");  // a RAW frame alone: no base frame
    }
    // Pixel (1, 1) is the last one inside, so the upper limit is tested from both sides.
    fmImagePel->ShowPel(fits, 1 - v.Left, 1 - v.Top);
    EXPECT_EQ(Text(fmImagePel->LabelI), FormatDot("%.5f", {fits->PixelValue(1, 1)}));
    EXPECT_EQ(Text(fmImagePel->LabelDate), "Nan");
    EXPECT_EQ(Text(fmImagePel->LabelBase), "Nan");
}

TEST(ImagePel, MagnifierSquareStopsAtThePictureEdges) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageMagnifier* m = fmImageMagnifier;
    m->ShowDock();
    m->BtnZoom8->click();
    EXPECT_EQ(m->Zoom, 8);
    QImage picture(500, 300, QImage::Format_RGB32);
    // The colour tells the position: red and green hold x and y modulo 256, and blue separates the
    // columns from 256 on. Rows repeat only after 256 lines, far more than the square spans, so a
    // shifted square shows wrong colours.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 500; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100));
    struct Case {
        int x, y;
        int left, top, right, bottom;
    };
    // At zoom 8 a 200-pixel image shows 25 source pixels, 12 on either side of the mouse, with
    // right and bottom exclusive. At x = 495 the span 483..508 passes the width of 500 and moves
    // to 475..500; it is shifted, not cut. At y = 299 the span 287..312 becomes 275..300 likewise.
    const Case cases[] = {{3, 3, 0, 0, 25, 25}, {495, 150, 475, 138, 500, 163}, {250, 299, 238, 275, 263, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        m->DrawArea(&picture, c.x, c.y);
        EXPECT_EQ(m->Source.left(), c.left);
        EXPECT_EQ(m->Source.top(), c.top);
        EXPECT_EQ(m->Source.right(), c.right);
        EXPECT_EQ(m->Source.bottom(), c.bottom);
        // Each source pixel becomes an 8 x 8 block.
        const QImage shown = m->Image1->pixmap(Qt::ReturnByValue).toImage();
        ASSERT_EQ(shown.width(), 200);
        // Samples on the diagonal: 0 and 7 are the ends of the first block, 8 starts the second,
        // 100 lies in block 12 and 199 ends block 24.
        for (int k : {0, 7, 8, 100, 199})
            EXPECT_EQ(shown.pixel(k, k) & 0xFFFFFF, picture.pixel(c.left + k / 8, c.top + k / 8) & 0xFFFFFF) << k;
    }
}

TEST(ImagePel, LeavingBlanksTheMagnifierWhileTheProbeKeepsItsValues) {
    ViewerFolders f;
    MainWindowRun run(f);
    fmImageMagnifier->ShowDock();
    fmImagePel->ShowDock();
    fmImageView->ShowDock();
    TKezFits* fits = PlateFrame(f, "s");
    const TKezRect v = fits->GetSceneRect();
    // A single mouse move feeds both docks: the magnifier sets its Source and the probe its labels
    // for frame pixel (10, 12).
    fmImageView->Image1MouseMove(10 - v.Left, 12 - v.Top);
    EXPECT_FALSE(fmImageMagnifier->Source.isNull());
    const std::string value = Text(fmImagePel->LabelI);
    EXPECT_EQ(value, FormatDot("%.5f", {fits->PixelValue(10, 12)}));
    EXPECT_EQ(Text(fmImagePel->LabelXYA), "10.000 : 12.000");
    fmImageView->Image1MouseLeave();
    EXPECT_TRUE(fmImageMagnifier->Source.isNull());
    EXPECT_EQ(Text(fmImagePel->LabelI), value);
    EXPECT_EQ(Text(fmImagePel->LabelXYA), "10.000 : 12.000");
}

TEST(ImageHeader, CardsEqualAstropyAndCard40StaysInView) {
    ViewerFolders f;
    MainWindowRun run(f);
    std::vector<std::string> paths;
    for (int k = 0; k < 2; ++k) {
        orvextest::SynthFrame s;
        s.width = 32;
        s.height = 24;
        // Seventy cards make the header longer than the memo can show at once. The values differ
        // by 1 between the files, KEY05 being 7.5 and then 8.5, while the cards keep their places.
        for (int i = 0; i < 70; ++i) s.SetKey(Format("KEY%.2d", {i}), i * 1.5 + k);
        // FITS writes a quote inside a string as two quotes, so the raw card differs from the
        // plain value.
        s.SetKey("NOTE", "a text 'with' quotes");
        const std::string path = f.Base() + "h/" + Format("step%d.fits", {k + 1});
        std::filesystem::create_directories(f.Base() + "h/");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, s), 0);
        paths.push_back(path);
    }
    TKezFits* a = KezSurvey->AddFits(paths[0]);
    TKezFits* b = KezSurvey->AddFits(paths[1]);
    fmImageHeader->ShowDock();
    a->SetActive(true);
    PumpUntil([] { return false; }, 50);
    const std::string cards = Py(R"(
import sys
from astropy.io import fits
for c in fits.open(sys.argv[1])[0].header.cards:
    print(c.image)
)", {paths[0]});
    // The script ends each card with a newline, while the memo's text has none after its last
    // line.
    std::string memo = fmImageHeader->Memo1->toPlainText().toStdString() + "\n";
    EXPECT_EQ(memo, cards);
    EXPECT_EQ(fmImageHeader->Label1->text().toStdString(), "step1.fits");
    QScrollBar* bar = fmImageHeader->Memo1->verticalScrollBar();
    // A scroll bar clamps its value to the maximum, so with a shorter range the position 40 set
    // below would not be reached.
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    b->SetActive(true);
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(fmImageHeader->Label1->text().toStdString(), "step2.fits");
    EXPECT_EQ(bar->value(), 40);
    // Blocks count from 0 and the memo scrolls by lines, so bar value 40 puts block 40 at the top.
    // Asking for the block under a point near the corner checks the text in view as well as the
    // bar.
    EXPECT_EQ(fmImageHeader->Memo1->cursorForPosition(QPoint(2, 2)).blockNumber(), 40);
    EXPECT_TRUE(fmImageHeader->Memo1->cursorForPosition(QPoint(2, 2)).block().text().startsWith("KEY"));
}

}  // namespace
