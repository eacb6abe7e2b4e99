// Picture saving of the image view in the started viewer (offscreen): the size question,
// 24-bit BMP pictures with and without the time stamp (ImageMagick's identify reads
// them), the whole frame unscaled with the view's transform kept, BMP series and GIF
// animations through the save dialog (Pillow reads them), the blink timer through a
// cancelled dialog, and a failed save that leaves nothing behind.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <filesystem>
#include <string>

#include "DialogScript.h"
#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKezSurvey.h"
#include "ufmImageTuningGeom.h"
#include "ufmImageView.h"
#include "ufmMessageDlg.h"

namespace {

namespace fs = std::filesystem;
using viewertest::DialogScript;
using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// Saves pictures from fmImageView and reads them back, with outside programs for format, size and
// timing and with QImage for pixels. Series puts frames into KezSurvey and activates the first; a
// DialogScript then gets its answers before the save starts, because the save call returns only
// after its dialogs are closed. Choose supplies the step that fills in the file dialog. After the
// save the tests look at the dialogs the script has seen, the files in a temporary folder, and
// whether the view and the active frame are as before.
std::string RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

std::string Identify(const std::string& path) {
    // The doubled backslash hands identify the two characters \n, which it turns into a line end
    // itself; hence the newline in the expected texts.
    return RunTool("identify", {"-format", "%m %w %h\\n", QString::fromStdString(path)});
}

int BitCount(const std::string& path) {
    const std::string b = orvextest::ReadAll(path);
    // A BMP keeps its bits per pixel in bytes 28 and 29, low byte first: 24 and 0 give 24. A file
    // too short to hold them gives -1, which matches no expected depth.
    return b.size() > 30 ? (uint8_t(b[28]) | uint8_t(b[29]) << 8) : -1;
}

std::vector<TKezFits*> Series(const ViewerFolders& f, const std::string& name, int count, int w = 64, int h = 48) {
    std::vector<TKezFits*> out;
    // The frames lie 30 seconds apart, so their order in time agrees with the numbers in their
    // names.
    for (int i = 0; i < count; ++i)
        out.push_back(KezSurvey->AddFits(
            viewertest::WriteFrame(f.Base() + name + "/", Format("step%d.fits", {i + 1}), viewertest::At(30 * i, w, h))));
    // Needs a count of at least 1, as the first frame is activated without a check.
    out[0]->SetActive(true);
    PumpUntil([] { return false; }, 100);
    return out;
}

// Chooses a file (and a filter) in the save dialog.
std::function<void(QWidget*)> Choose(const std::string& path, int filter = 0, std::string* suggested = nullptr) {
    // The step runs later, when the dialog is open, so the path is captured by value. The
    // suggested pointer is copied too, and the string behind it must live until the dialog has
    // closed.
    return [=](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        // Read before anything is changed, since selectFile below replaces the name the viewer
        // proposed.
        if (suggested) *suggested = d->selectedFiles().value(0).toStdString();
        d->selectNameFilter(d->nameFilters().value(filter));
        d->setDirectory(QString::fromStdString(ExtractFilePath(path)));
        d->selectFile(QString::fromStdString(ExtractFileName(path)));
        // The name field is what the dialog accepts.
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(ExtractFileName(path)));
        // QFileDialog declares accept as protected, while in QDialog it is public. The call is
        // virtual, so the file dialog's own version still runs and takes the name from the field.
        static_cast<QDialog*>(d)->accept();
    };
}

TEST(ImageSave, LargeFramesAskFirst) {
    ViewerFolders f;
    MainWindowRun run(f);
    fmImageView->ShowDock();
    orvextest::TempDir out;
    // At 3 bytes a pixel this frame makes 25165824 bytes, above the 20 Mb of the question. The
    // 2048 x 2048 frame further down makes 12582912 and has to be saved without being asked about.
    viewertest::FrameSpec big = viewertest::At(0, 4096, 2048);
    big.stars.clear();
    TKezFits* fits = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "big/", "step1.fits", big));
    fits->SetActive(true);
    {
        DialogScript script;
        // Answering No must make the save return false and write nothing, with no second dialog
        // after the question.
        script.Answer(mrNo);
        EXPECT_FALSE(fmImageView->SaveFrameBmp(out.file("big.bmp")));
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_NE(script.seen[0].text.find("more than 20 Mb"), std::string::npos) << script.seen[0].text;
        EXPECT_FALSE(fs::exists(out.file("big.bmp")));
    }
    fits->Release();
    viewertest::FrameSpec mid = viewertest::At(0, 2048, 2048);
    mid.stars.clear();
    fits = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "mid/", "step1.fits", mid));
    fits->SetActive(true);
    DialogScript script;
    // This answer is for the completion message; a size question here would show up as the first
    // dialog seen.
    script.Answer(mrOk);
    EXPECT_TRUE(fmImageView->SaveFrameBmp(out.file("mid.bmp")));
    ASSERT_EQ(script.seen.size(), 1u);  // only the completion
    EXPECT_EQ(script.seen[0].text, "Saving an image is completed\n" + out.file("mid.bmp"));
    EXPECT_TRUE(script.unexpected.empty());
}

TEST(ImageSave, ViewAndFramePicturesAre24BitWithTheStampBelow) {
    ViewerFolders f;
    MainWindowRun run(f);
    fmImageView->ShowDock();
    orvextest::TempDir out;
    std::vector<TKezFits*> frames = Series(f, "s", 1, 80, 60);
    TKezFits* fits = frames[0];
    const QImage shown = *fits->GetBitmap();
    // The stamp adds a band as high as a line of its font plus 2 pixels, and the expected heights
    // below use the same sum.
    const int th = QFontMetrics(TfmImageView::StampFont()).height();
    DialogScript script;
    for (int i = 0; i < 4; ++i) script.Answer(mrOk);

    fmImageView->BtnImageSaveAddDateTime->setChecked(false);
    fmImageView->SaveViewBmp(out.file("plain.bmp"));
    fmImageView->BtnImageSaveAddDateTime->setChecked(true);
    fmImageView->SaveViewBmp(out.file("stamped.bmp"));
    EXPECT_EQ(Identify(out.file("plain.bmp")), Format("BMP3 %d %d\n", {shown.width(), shown.height()}));
    EXPECT_EQ(Identify(out.file("stamped.bmp")), Format("BMP3 %d %d\n", {shown.width(), shown.height() + th + 2}));
    EXPECT_EQ(BitCount(out.file("plain.bmp")), 24);
    EXPECT_EQ(BitCount(out.file("stamped.bmp")), 24);
    const QImage plain(QString::fromStdString(out.file("plain.bmp")));
    const QImage stamped(QString::fromStdString(out.file("stamped.bmp")));
    // Samples a grid of pixels. The stamped picture must equal the view here too, which shows that
    // the band is added under the picture and does not cover its last rows.
    for (int y = 1; y < shown.height(); y += 7)
        for (int x = 1; x < shown.width() - 1; x += 5) {
            // The mask drops the alpha byte, which a 24-bit file does not store.
            ASSERT_EQ(plain.pixel(x, y) & 0xFFFFFF, shown.pixel(x, y) & 0xFFFFFF) << x << "," << y;
            ASSERT_EQ(stamped.pixel(x, y) & 0xFFFFFF, shown.pixel(x, y) & 0xFFFFFF) << x << "," << y;
        }
    // The band: black, with grey text at its right end.
    int grey = 0;
    // Only the rows below the picture are scanned. Pixels that are not black count as text, and
    // each must lie right of the first quarter of the width.
    for (int y = shown.height(); y < stamped.height(); ++y)
        for (int x = 0; x < stamped.width(); ++x) {
            const QRgb p = stamped.pixel(x, y);
            if (p & 0xFFFFFF) {
                ++grey;
                EXPECT_GT(x, stamped.width() / 4);
            }
        }
    // Without this count an entirely black band would pass, because the position check runs only
    // for text pixels.
    EXPECT_GT(grey, 10);

    // The whole frame, unscaled, while the view is zoomed and turned; the view comes back.
    fmImageTuningGeom->SetScale(2);
    fmImageTuningGeom->SetRotation(30);
    // Taken after the zoom and the turn: the save has to render at scale 1 without rotation and
    // then put exactly this matrix and rectangle back.
    const TFitsMatrix before = fits->Geometry.Matrix();
    const TKezRect view = fits->GetSceneRect();
    fmImageView->SaveFrameBmp(out.file("frame.bmp"));
    // The frame's own 80 x 60 pixels, not the doubled size; the stamp option is still on from
    // above and adds its band.
    EXPECT_EQ(Identify(out.file("frame.bmp")), Format("BMP3 80 %d\n", {60 + th + 2}));
    EXPECT_EQ(fits->Geometry.Matrix(), before);
    EXPECT_EQ(fits->GetSceneRect(), view);
    EXPECT_DOUBLE_EQ(fits->GetScale(), 2);
    // The unscaled picture has each frame pixel where it lies in the frame: render it plainly.
    TFitsBitmap plainFrame;
    plainFrame.Open(fits->GetFileName());
    // The grey levels depend on the histogram range, so the second bitmap takes over the range of
    // the shown frame. Otherwise equal pixels could come out in different shades.
    plainFrame.SetPictureHistRange(fits->PictureHistLow(), fits->PictureHistHigh());
    QImage expect;
    plainFrame.RenderScene(expect, 0, 0, 80, 60);
    const QImage frame(QString::fromStdString(out.file("frame.bmp")));
    // Stops at row 60, where the stamp's band begins in the saved file.
    for (int y = 1; y < 60; y += 3)
        for (int x = 1; x < 79; x += 3) ASSERT_EQ(frame.pixel(x, y) & 0xFFFFFF, expect.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    EXPECT_TRUE(script.unexpected.empty());
}

TEST(ImageSave, SeriesAsNumberedBmpsAndAsGif) {
    ViewerFolders f;
    MainWindowRun run(f);
    fmImageView->ShowDock();
    orvextest::TempDir out;
    std::vector<TKezFits*> frames = Series(f, "m31", 3);
    // With the middle frame active, the later check can tell a restored frame from one where the
    // run through the series merely started or ended.
    frames[1]->SetActive(true);
    PumpUntil([] { return false; }, 50);
    // The blink interval becomes the delay of each GIF frame, which the checks on anim.gif read
    // back.
    fmImageView->TimerBlink->setInterval(500);
    const int th = QFontMetrics(TfmImageView::StampFont()).height();
    const QImage shown = *frames[1]->GetBitmap();
    {
        DialogScript script;
        std::string suggested;
        // Filter 1 stands for numbered BMP files and wins over the .gif ending of the chosen name:
        // m31.gif turns into m3101.bmp and so on.
        script.Do(Choose(out.file("m31.gif"), 1, &suggested)).Answer(mrOk);
        fmImageView->BtnImageSaveClick(20);
        EXPECT_TRUE(script.Done());
        // The proposed name comes from the folder of the series, m31.
        EXPECT_EQ(ExtractFileName(suggested), "m31.gif");
        for (const char* name : {"m3101.bmp", "m3102.bmp", "m3103.bmp"}) {
            // The stamp option is not touched in this test, so the added height shows that it
            // starts switched on.
            EXPECT_EQ(Identify(out.file(name)), Format("BMP3 %d %d\n", {shown.width(), shown.height() + th + 2}))
                << name;
        }
        EXPECT_FALSE(fs::exists(out.file("m3104.bmp")));
        EXPECT_FALSE(fs::exists(out.file("m31.gif")));
        EXPECT_TRUE(script.unexpected.empty());
    }
    // The shown frame comes back.
    EXPECT_EQ(KezSurvey->GetActiveFits(), frames[1]);
    EXPECT_EQ(fmImageView->Fits, frames[1]);
    // A "%" in the chosen name stays a character of it.
    EXPECT_EQ(TfmImageView::SeriesFileName("/a/m%d31.gif", 0), "/a/m%d3101.bmp");
    // The index counts from 0 and the number in the name from 1, with at least two digits: index
    // 11 gives 12. A name without an ending just gets the number and .bmp.
    EXPECT_EQ(TfmImageView::SeriesFileName("/a/m31", 11), "/a/m3112.bmp");

    {
        DialogScript script;
        script.Do(Choose(out.file("anim.gif"), 0)).Answer(mrOk);
        fmImageView->BtnImageSaveClick(20);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(script.unexpected.empty());
        ASSERT_EQ(script.Texts(), std::vector<std::string>{"Saving an image is completed\n" + out.file("anim.gif")});
    }
    // Pillow gives durations in milliseconds, and a loop value of 0 means that the animation
    // repeats without end.
    const std::string read = RunTool("/usr/bin/python3", {"-c", R"(
import sys
from PIL import Image, ImageSequence
im = Image.open(sys.argv[1])
print(im.n_frames, im.info.get('loop'), ' '.join(str(f.info.get('duration')) for f in ImageSequence.Iterator(im)), im.size[0], im.size[1])
)", QString::fromStdString(out.file("anim.gif"))});
    EXPECT_EQ(read, Format("3 0 500 500 500 %d %d\n", {shown.width(), shown.height() + th + 2}));
    // GIF stores delays in hundredths of a second and identify prints them so: 500 ms are 50.
    EXPECT_EQ(RunTool("identify", {"-format", "%T ", QString::fromStdString(out.file("anim.gif"))}), "50 50 50 ");
    EXPECT_EQ(KezSurvey->GetActiveFits(), frames[1]);
}

TEST(ImageSave, CancelledDialogKeepsBlinkingAndFailedSavesLeaveNothing) {
    ViewerFolders f;
    MainWindowRun run(f);
    fmImageView->ShowDock();
    orvextest::TempDir out;
    Series(f, "s", 2);
    // Each tick steps to another frame, so a long interval keeps ticks from coming between the
    // checks.
    fmImageView->TimerBlink->setInterval(5000);
    fmImageView->SetBlinking(true);
    {
        DialogScript script;
        script.Do([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        // The dialog is rejected while the view blinks, and blinking must be on again once the
        // call returns.
        fmImageView->BtnImageSaveClick(10);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_TRUE(fmImageView->Blinking());
    fmImageView->SetBlinking(false);
    {
        DialogScript script;
        script.Do([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        // The same with blinking off: a cancelled dialog has to bring back the former state, not
        // simply start the timer.
        fmImageView->BtnImageSaveClick(20);
    }
    EXPECT_FALSE(fmImageView->Blinking());

    // A folder that does not exist: the error dialog, and no file anywhere.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        DialogScript script;
        script.Answer(mrOk);
        // The folder "none" is never created, so none of the three kinds of save can open its
        // file.
        const std::string target = out.file("none/x." + std::string(kind == 2 ? "gif" : "bmp"));
        TKezFits* before = KezSurvey->GetActiveFits();
        if (kind == 0) fmImageView->SaveViewBmp(target);
        if (kind == 1) fmImageView->SaveFrameBmp(target);
        if (kind == 2) fmImageView->SaveSeries(target, false);
        ASSERT_EQ(script.seen.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this tests how
        // the text begins.
        EXPECT_EQ(script.seen[0].text.rfind("Class name: ", 0), 0u) << script.seen[0].text;
        EXPECT_NE(script.seen[0].text.find("\nMessage: "), std::string::npos);
        EXPECT_EQ(KezSurvey->GetActiveFits(), before);
    }
    // Counts the entries of the output folder. Zero means that no partial file remained and that
    // the absent folder was not created on the way.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 0);
}

}  // namespace
