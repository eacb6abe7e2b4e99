#pragma once
// Opening FITS files for code that reads them with CFITSIO itself (tolvane's tables, the
// viewer's frames). As in the library's own readers, every header is checked on its raw
// cards before CFITSIO reads it, so a header that CFITSIO would mishandle (a column name
// longer than its buffer, a tile size of 0) is refused with a status, and a message on
// CFITSIO's message stack, instead of stopping the program. A file packed whole is read
// only when packed with gzip; a name that does not open is not tried with other endings.
#include <fitsio.h>

#include <string>
#include <vector>

namespace vastrelUtils {

// fits_open_diskfile with those checks; returns the CFITSIO status.
int FitsOpenDisk(fitsfile** fp, const std::string& path, int mode, int* status);
// fits_movabs_hdu with those checks.
int FitsMoveToHdu(fitsfile* fp, int hdu, int* status);
// Makes the first image with pixels current, plain or tile-compressed; END_OF_FILE when
// the file holds none.
int FitsMoveToFirstImage(fitsfile* fp, int* status);
// Checks that the file holds what the current image's header declares before anything
// is sized by it: READ_ERROR when it is short, ARRAY_TOO_BIG when the pixel count does
// not fit in 64 bits (for a tile-compressed image, the tiles' table and heap).
int FitsCheckImageData(fitsfile* fp, int* status);
// The three: opens a file read-only at its first image with its data checked; fp is
// null on failure.
int FitsOpenFirstImage(fitsfile** fp, const std::string& path, int* status);
// The cards of the current image's own header, END excluded: for a tile-compressed
// image those of the image it stands for, as a plain copy of it would have them.
int FitsImageHeaderCards(fitsfile* fp, std::vector<std::string>& cards, int* status);

}  // namespace vastrelUtils
