// The image view's picture saving: the view window or the whole frame as a BMP picture,
// the series as an animated GIF or a numbered BMP series, each optionally with the
// frame's time under the picture.
#include <QAction>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "uKezGif.h"
#include "uKezLanguage.h"
#include "ufmImageView.h"
#include "ufmMessageDlg.h"
#include "ufrProgress.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "Bitmap (*.bmp)|*.bmp" in the dialog's form "Bitmap (*.bmp)".
QString Filter(const std::string& name, const char* pattern) { return Q(name) + " (" + pattern + ")"; }

// Puts the frame's geometry back (and redraws it) however the save ends.
class TGeometryKept {
public:
    // Takes a copy of the geometry at construction, so the guard must be made before the geometry
    // is changed. The frame is held by plain pointer and must outlive the guard.
    explicit TGeometryKept(TKezFits* fits) : fits_(fits), saved_(fits->Geometry) {}
    ~TGeometryKept() {
        fits_->Geometry = saved_;
        // The destructor may run while an exception from the rendering unwinds the stack; a second
        // one leaving it would end the program, so a failed redraw is swallowed.
        try {
            fits_->Redraw();
        } catch (...) {
        }
    }
    TGeometryKept(const TGeometryKept&) = delete;
    TGeometryKept& operator=(const TGeometryKept&) = delete;

private:
    TKezFits* fits_;
    TFitsGeometry saved_;
};

void ShowError(const std::exception& e) {
    ShowMessageDlg(Format(rstextexception, {ExceptionClassName(e), e.what()}), mtError, {mbOK}, nullptr, true);
}

void ShowDone(const std::string& fileName) {
    ShowMessageDlg(rstextimagesavingcomplete + "\r\n" + fileName, mtInformation, {mbOK}, nullptr, true);
}

}  // namespace

QFont TfmImageView::StampFont() { return QFont(); }

// Replaces the caller's bitmap with a taller copy in the same pixel format: the old picture on
// top, a black strip with the grey, right-aligned text below. With a text height of 15, a picture
// 400 rows high becomes 417 rows.
void TfmImageView::DrawTimeStamp(QImage& bitmap, TKezDateTime time) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    SplitDateTime(time, y, mo, d, h, mi, s);
    const QString text = Q(Format("%.4d.%.2d.%.2d ", {y, mo, d}) + TimeToText(time));
    const QFont font = StampFont();
    const QFontMetrics fm(font);
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    const int w = bitmap.width(), oldH = bitmap.height();
    QImage grown(w, oldH + th + 2, bitmap.format());
    grown.fill(Qt::black);
    QPainter p(&grown);
    p.drawImage(0, 0, bitmap);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // With a 1 pixel pen the outline runs along the outermost pixels, so it blackens the picture's
    // own top, left and right edges.
    p.drawRect(0, 0, w - 1, grown.height() - 1);
    p.fillRect(0, oldH, w, th + 2, Qt::black);
    p.setFont(font);
    p.setPen(Qt::gray);
    // drawText takes the baseline, hence the ascent added to the strip's top. Text wider than the
    // picture gets a negative x and loses its beginning, not its end.
    p.drawText(w - tw - 1, oldH + 1 + fm.ascent(), text);
    p.end();
    bitmap = grown;
}

// The conversion gives a separate picture, so stamping it leaves the frame's display bitmap
// unchanged. A frame without a valid observation time goes without the strip even when the option
// is checked.
QImage TfmImageView::PictureOf(TKezFits* fits, const QImage& bitmap) const {
    QImage picture = bitmap.convertToFormat(QImage::Format_RGB888);
    if (BtnImageSaveAddDateTime->isChecked() && fits->ObsTimeValid()) DrawTimeStamp(picture, fits->GetObsTime());
    return picture;
}

void TfmImageView::WriteBmp(const QImage& picture, const std::string& fileName) {
    // Written beside and put in place whole, so a failed save leaves no partial file.
    QSaveFile file(Q(fileName));
    // The order counts: commit runs only after a complete write, and without it the target file
    // stays as it was. Any failing step ends in the exception that the save methods catch and
    // report.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "BMP") || !file.commit())
        throw std::runtime_error("Cannot write the file " + fileName + ": " + file.errorString().toStdString());
}

std::string TfmImageView::SeriesFileName(const std::string& fileName, int index) {
    // Joined, not formatted: a "%" in the chosen name is part of the name.
    std::string stem = ExtractFileName(fileName);
    // Only the last dot starts the extension, and a leading dot is kept: "a.b.gif" gives the stem
    // "a.b", while ".gif" stays whole.
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    // Numbers start at 1 with at least two digits: "m31.bmp" gives "m3101.bmp" for index 0 and
    // "m31100.bmp" for index 99.
    return ExtractFilePath(fileName) + stem + Format("%.2d", {index + 1}) + ".bmp";
}

// The tag picks the action: 30 opens the save menu, 10 saves the view window, 11 the whole frame,
// 20 the series.
void TfmImageView::BtnImageSaveClick(int tag) {
    if (tag == 30) {
        PmImageSave->popup(BtnImageSave->mapToGlobal(QPoint(0, BtnImageSave->height())));
        return;
    }
    if (!Fits) return;
    // The blink timer would change the active frame while the dialog is open or a save runs, so it
    // is stopped here and put back to its former state at the end.
    const bool blinking = Blinking();
    SetBlinking(false);
    if (!DlgImageSave) {
        DlgImageSave = new QFileDialog(this);
        DlgImageSave->setOption(QFileDialog::DontUseNativeDialog);
        DlgImageSave->setAcceptMode(QFileDialog::AcceptSave);
        DlgImageSave->setFileMode(QFileDialog::AnyFile);
    }
    DlgImageSave->setWindowTitle(Q(GetAppName() + ". " + rsfmimagesaveas));
    if (!ImageSaveDir.empty()) DlgImageSave->setDirectory(Q(ImageSaveDir));
    QStringList filters;
    std::string name;
    if (tag == 10 || tag == 11) {
        std::string stem = ExtractFileName(Fits->GetFileName());
        const std::size_t dot = stem.rfind('.');
        if (dot != std::string::npos && dot > 0) stem.erase(dot);
        name = stem;
        filters << Filter(rstextimagefilterbitmap, "*.bmp");
        DlgImageSave->setDefaultSuffix("bmp");
    } else {
        // A trailing slash would make the file name part empty, so it is stripped before the
        // folder's own name is taken as the suggestion.
        std::string folder = Fits->GetZone() ? Fits->GetZone()->GetFolder() : ExtractFilePath(Fits->GetFileName());
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        name = ExtractFileName(folder);
        // The order of the two filters matters: SaveSeries gets bmpSeries as true when the chosen
        // filter has index 1.
        filters << Filter(rstextimagefilteranimation, "*.gif") << Filter(rstextimagefilterseries, "*.bmp");
        DlgImageSave->setDefaultSuffix("gif");
    }
    DlgImageSave->setNameFilters(filters);
    DlgImageSave->selectNameFilter(filters.first());
    DlgImageSave->selectFile(Q(name));
    if (DlgImageSave->exec() == QDialog::Accepted && !DlgImageSave->selectedFiles().isEmpty()) {
        const std::string file = DlgImageSave->selectedFiles().first().toStdString();
        // Stored before saving, so the folder is remembered even if the save fails or is declined.
        ImageSaveDir = ExtractFilePath(file);
        if (tag == 10)
            SaveViewBmp(file);
        else if (tag == 11)
            SaveFrameBmp(file);
        else if (tag == 20)
            SaveSeries(file, filters.indexOf(DlgImageSave->selectedNameFilter()) == 1);
    }
    SetBlinking(blinking);
}

void TfmImageView::SaveViewBmp(const std::string& fileName) {
    if (!Fits || !Fits->GetBitmap()) return;
    ShowProgress(rstextimagesaving, rstextimagebmprgnwin, 50, false, nullptr);
    try {
        WriteBmp(PictureOf(Fits, *Fits->GetBitmap()), fileName);
    } catch (const std::exception& e) {
        GetProgress()->Finish();
        ShowError(e);
        return;
    }
    GetProgress()->Finish();
    ShowDone(fileName);
}

bool TfmImageView::SaveFrameBmp(const std::string& fileName) {
    if (!Fits) return false;
    // Three bytes a pixel, rounded to the nearest megabyte: 3000 x 2000 gives 17 and no question,
    // 4096 x 4096 gives 48 and asks. The product is taken in double, so large frames can't
    // overflow an int.
    const long long megabytes = std::llround(double(Fits->Width()) * Fits->Height() * 3 / 1048576);
    if (megabytes >= 20 &&
        ShowMessageDlg(ReplaceAppNames(Format(rstextimagesavewarn, {20})), mtWarning, {mbYes, mbNo, mbCancel}, nullptr,
                       true) != mrYes)
        return false;
    ShowProgress(rstextimagesaving, rstextimagebmprgnfrm, 50, false, nullptr);
    try {
        QImage picture;
        {
            // The inner block ends the guard's life right after rendering, so the view has its
            // geometry back before the slower file writing, and also when RenderScene throws.
            TGeometryKept kept(Fits);
            Fits->Geometry.Reset();
            Fits->RenderScene(picture, 0, 0, Fits->Width(), Fits->Height());
        }
        WriteBmp(PictureOf(Fits, picture), fileName);
    } catch (const std::exception& e) {
        GetProgress()->Finish();
        ShowError(e);
        // A failed write has already been reported and still returns true; false means no frame or
        // a declined question.
        return true;
    }
    GetProgress()->Finish();
    ShowDone(fileName);
    return true;
}

void TfmImageView::SaveSeries(const std::string& fileName, bool bmpSeries) {
    if (!Fits) return;
    // Activating frames in the loop can change Fits, so the frame shown at the start is kept here
    // to be activated again on success and on failure.
    TKezFits* shown = Fits;
    TKezZone* zone = Fits->GetZone();
    if (!zone) return;
    ShowProgress(rstextimagesaving, rstextimagegifrgnwin, 0, false, nullptr);
    try {
        std::unique_ptr<TKezGif> gif;
        // The animation takes its frame delay from the blink timer's interval, so it plays at the
        // set blink speed.
        if (!bmpSeries) gif = std::make_unique<TKezGif>(fileName, TimerBlink->interval());
        const int32_t n = zone->FitsCount(fkAll);
        for (int32_t i = 0; i < n; ++i) {
            TKezFits* frame = zone->GetFits(i, fkAll);
            // Each frame is made active before its bitmap is read; a frame still without one ends
            // the whole save with an error.
            frame->SetActive(true);
            if (!frame->GetBitmap()) throw std::runtime_error("The frame has no picture");
            const QImage picture = PictureOf(frame, *frame->GetBitmap());
            if (gif) {
                int32_t order = 0;
                const TFitsPalette* pal = frame->GetPalette(order);
                TKezGifPalette colours = pal ? pal->Colors : DefaultFitsPalette()->Colors;
                // Order 1 means the palette is used reversed, so the GIF's colours are turned
                // round to match.
                if (order == 1) std::reverse(colours.begin(), colours.end());
                gif->AddFrame(picture, colours);
            } else {
                WriteBmp(picture, SeriesFileName(fileName, i));
            }
            // Counts finished frames: the first of 8 gives 12.5, rounded to 13, and the last gives
            // 100.
            GetProgress()->SetPosition(static_cast<int>(std::lround((i + 1) * 100.0 / n)));
        }
        if (gif) gif->Close();
    } catch (const std::exception& e) {
        // Restoring the shown frame may throw as well; that is swallowed so the progress is still
        // finished and the first error is the one reported.
        try {
            shown->SetActive(true);
        } catch (...) {
        }
        GetProgress()->Finish();
        ShowError(e);
        return;
    }
    shown->SetActive(true);
    GetProgress()->Finish();
    ShowDone(fileName);
}
