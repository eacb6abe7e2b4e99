#pragma once
// A frame opened once for a run that reads it many times (a window per mark): its header,
// read as lHeadInf reads it (that of the file's first image, plain or tile-compressed), and windows of its pixels read from the open file, as
// lFITSCropArray and lFITSCropArray2 read them from a path. The file stays open while
// the object lives; a frame replaced or removed meanwhile is still this one. One thread
// at a time.
#include <memory>
#include <string>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/Porogs.h"

namespace vastrelUtils {

class TOpenFitsFrame {
public:
    // Header through the built-in keyword lists.
    explicit TOpenFitsFrame(const std::string& path);
    // Header through the configured keywords.
    TOpenFitsFrame(const std::string& path, const THeaderKeys& keys, const TFiltersID& filters,
                   const std::string& defaultFilter);
    ~TOpenFitsFrame();
    TOpenFitsFrame(const TOpenFitsFrame&) = delete;
    TOpenFitsFrame& operator=(const TOpenFitsFrame&) = delete;

    const std::string& Path() const { return path_; }
    // Whether the file was there when the frame was opened.
    bool Found() const { return found_; }
    // As lHeadInf gives it: a file that can't be opened leaves its CFITSIO status in
    // Status and the other members at their defaults.
    const TFitHead& Head() const { return head_; }
    // Whether the pixels can be read: an image (the file's first, plain or
    // tile-compressed) whose data the file holds.
    bool ImageReadable() const { return imageCode_ == 0; }

    // The windows of lFITSCropArray and lFITSCropArray2, with their arguments, results
    // and codes (1 for a file that was missing, 950 for one that can't be opened as an
    // image, 952 for unreadable pixels or a window wholly outside the frame).
    Matrix2D<double> CropArray(int x, int y, int w, int h, int& width, int& height, int& x0, int& y0) const;
    Matrix2D<double> CropArray2(int& x1, int& y1, int& x2, int& y2) const;

private:
    struct File;
    void ThrowUnlessImage() const;

    std::string path_;
    bool found_ = false;
    TFitHead head_;
    std::unique_ptr<File> file_;
    // 0 when the pixels can be read; else the code the pixel readers throw.
    int imageCode_ = 0;
    long width_ = 0, height_ = 0;
};

}  // namespace vastrelUtils
