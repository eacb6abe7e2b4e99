/*
 * Opens a FITS file once, reads its header into a record and keeps the file open, so that windows
 * of pixels can be cut later without opening it again. Both constructors pass through OpenAndRead
 * and then leave 0 or an error code in imageCode_. A failed open is recorded there and in the
 * header's Status; the exception comes later, when a crop is asked for.
 */
#include "vastrel/fits/FitsFrame.h"

#include <fitsio.h>

#include <filesystem>

#include "FitsInternal.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/fits/FitsHeader.h"

namespace vastrelUtils {

struct TOpenFitsFrame::File {
    fitsdetail::ImageFile f;
};

namespace {

constexpr int kErrOpenFit = 950;

// The header is that of the file's first image, plain or tile-compressed.
template <typename Reader>
void OpenAndRead(const std::string& path, bool& found, TFitHead& head, fitsdetail::ImageFile& file, Reader reader) {
    std::error_code ec;
    // The error_code form does not throw on a path that can't be examined; such a path counts as
    // not found.
    found = std::filesystem::exists(path, ec);
    head.FileName = path;
    int status = 0;
    if (fitsdetail::OpenImageFile(file, path, &status)) {
        head.Status = status;
        return;
    }
    reader(file.header, head);
}

}  // namespace

TOpenFitsFrame::TOpenFitsFrame(const std::string& path) : path_(path), file_(std::make_unique<File>()) {
    OpenAndRead(path, found_, head_, file_->f, [](fitsfile* fp, TFitHead& head) { lHeadCFITSIO_to_FitHead(fp, head); });
    // Without an image handle there is no size to ask for, so the code becomes 950.
    imageCode_ = file_->f.image ? fitsdetail::OpenedImageSize(file_->f.image, width_, height_) : kErrOpenFit;
}

TOpenFitsFrame::TOpenFitsFrame(const std::string& path, const THeaderKeys& keys, const TFiltersID& filters,
                               const std::string& defaultFilter)
    : path_(path), file_(std::make_unique<File>()) {
    OpenAndRead(path, found_, head_, file_->f, [&](fitsfile* fp, TFitHead& head) {
        lHeadCFITSIO_to_FitHead(fp, keys, filters, defaultFilter, head);
    });
    imageCode_ = file_->f.image ? fitsdetail::OpenedImageSize(file_->f.image, width_, height_) : kErrOpenFit;
}

// Defined here because File must be a complete type where file_ is destroyed.
TOpenFitsFrame::~TOpenFitsFrame() = default;

void TOpenFitsFrame::ThrowUnlessImage() const {
    if (imageCode_ != 0) ThrowErrCode(imageCode_, path_);
}

Matrix2D<double> TOpenFitsFrame::CropArray(int x, int y, int w, int h, int& width, int& height, int& x0,
                                           int& y0) const {
    ThrowUnlessImage();
    return fitsdetail::ReadCentredWindow(file_->f.image, path_, width_, height_, x, y, w, h, width, height, x0, y0);
}

Matrix2D<double> TOpenFitsFrame::CropArray2(int& x1, int& y1, int& x2, int& y2) const {
    // Tested first so that a missing file is reported as code 1, not as the 950 of a failed open.
    if (!found_) ThrowErrCode(1, path_);
    ThrowUnlessImage();
    return fitsdetail::ReadCornerWindow(file_->f.image, path_, width_, height_, x1, y1, x2, y2);
}

}  // namespace vastrelUtils
