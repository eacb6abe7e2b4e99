#pragma once
// The header keys the desktop front ends take from a FITS frame (filter and telescope of
// a series, among others), read into the library's TFitHead. The frame is the file's
// first image, plain or tile-compressed (read with its own header, as the plain image).
//
// Fields and their keys: Records (every header line), FileName, QVTID, DirCPl, NAXIS1,
// NAXIS2, BITPIX, BZERO, BSCALE, CREATOR, ORIGIN, OBJECT, Filter (FILTER, else FILTR,
// else CLRBAND), Telescope (TELESCOP), SNAPSHOT, SWOWNER, CRPIX1, CROTA (CROTA1, else
// CROTA2), CRPIX2, CD1_1, CD2_2, CD1_2, CD2_1.
#include <string>
#include <vector>

#include "vastrel/records/FitHead.h"

// The header of an opened frame's image.
class TFitsFrame {
public:
    // 0, or the CFITSIO status when the file does not open as FITS, or 1003 when it holds
    // no image or its image has fewer than two axes or an empty one.
    int Open(const std::string& path);

    const std::string& FileName() const { return fileName_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The value text of the first line with the key (any letter case), quotes and
    // trailing blanks removed; false when no line has it.
    bool FindKey(const std::string& key, std::string& value) const;

private:
    std::string fileName_;
    std::vector<std::string> lines_;
    int width_ = 0;
    int height_ = 0;
};

// The image has fewer than two axes, or a zero length of one.
inline constexpr int kFitsNoImage = 1003;
// The frame failed to open for a reason other than CFITSIO's.
inline constexpr int kFitsOtherFailure = -3001;

// 0 when read. A file that does not open gives CFITSIO's status or 1003 and leaves the
// record as it was; any other failure gives -3001 (the keys read until then stay).
int ReadFitsHeader(const std::string& path, TFitHead& header);

// Every field the reader fills, except the header lines, to its not-read marker: -1,
// -100 for the sky position, "HeadNone" for texts.
void InitFitHead(TFitHead& header);

// Each reads a key only while the field holds its marker, so the first key present
// wins. A float needs a value of number characters only, with "." or ","; an integer
// value that is no integer throws EConvertError.
void ReadKeyText(const TFitsFrame& frame, const std::string& key, std::string& field);
void ReadKeyInt(const TFitsFrame& frame, const std::string& key, int32_t& field);
void ReadKeyFloat(const TFitsFrame& frame, const std::string& key, double& field);
