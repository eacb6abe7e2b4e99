#pragma once
// Record sorts: each reorders a list in place by one key per record, through the
// library's quicksort scheme, so equal keys come out in the library's fixed order.
// "Read backwards" orders sort ascending and rebuild the list from the end of the
// index list, which places equal keys differently from the descending scheme.
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/text/Enums.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/records/Task.h"

namespace vastrelUtils {

void SortPixByA(std::vector<pixel>& pixels);   // A, descending (read backwards)
void SortPixByA(std::vector<pixelD>& pixels);  // A, ascending
void SortPixByX(std::vector<pixel>& pixels);   // x, descending (read backwards)
void SortPixByX(std::vector<pixelD>& pixels);  // x, ascending
// Distance from (x0, y0), ascending.
void SortPixByR(double x0, double y0, std::vector<pixel>& pixels);
// The pixel list of every contour by A; the contours keep their order.
void pSortPixByA(std::vector<TObjKontur>& kontur);

void pSortBlobsBy_m(std::vector<TRecCatLight>& stars);  // magnitude, ascending
void pSortBlobsBy_m(std::vector<TRecCat2>& stars);      // magnitude, ascending
void pSortBlobsBy_A(std::vector<TComparStar>& stars);   // A, descending (read backwards)
// The frame's blob list by A; the frame header is left as it is.
void pSortBlobsBy_A(THeadBlobs& frame);
// By the key the type names (A, Asegm, Astrob, m); m ascending, the others descending
// (read backwards); any other type gives every blob the key 0.
void pSortBlobsBy_A(TTypeSort_Record type, std::vector<TRecLabelPervichka_File>& blobs);

// Distance of (X_bf, Y_bf) from the frame centre, ascending.
void SortROtmetka(int width, int height, std::vector<TRecLabelPervichka_File>& blobs);
// Identifications by the distance between the blob named by the first link and the
// star named by the second, largest first. A list with a record of fewer than two
// links, or a link outside the blob or star list, is left as it is.
void SortICByResXY(std::vector<TRepresent>& ic, const std::vector<TRecLabelPervichka_File>& blobs,
                   const std::vector<TRecCat2>& stars);
// Fitted objects by the pixel count of their contour, largest first (read backwards).
void pSortObjects(std::vector<TFittObject>& objects, const std::vector<TObjKontur>& kontur);
// By mid-exposure MJD, ascending.
void pSortHead(std::vector<TFitHead>& heads);
// By the blob's date + time, ascending.
void pSortVSX(std::vector<TLocPhotoBlob>& items);

}  // namespace vastrelUtils
