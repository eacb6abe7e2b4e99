#pragma once
// Field-by-field conversions between the record forms of the library. Every blob record
// made here starts from the default blob record; list forms keep the input order.
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"

namespace vastrelUtils {

TPlateRec FitHeadToPlate(const TFitHead& head);

// Resets the header of a hand-measured track; texts, blobs, start and speeds stay.
void SetNilHeadTrack(TrackVtorichka& track);

// Blob records that carry only a position (point lists of the grid index).
TRecLabelPervichka_File TTObjKontur_to_BlobFromQVT(const TObjKontur& kontur);
TRecLabelPervichka_File VihodFullBranch_file_to_BlobFromQVT(const VihodFullBranch_file& res);
TRecLabelPervichka_File TVihodExt_to_BlobFromQVT(const VihodExt& res);
std::vector<TRecLabelPervichka_File> Res_SavoBlobFromQVT(const std::vector<VihodFullBranch_file>& res);
std::vector<TRecLabelPervichka_File> Res_SavoBlobFromQVT(const std::vector<VihodExt>& res);
std::vector<TRecLabelPervichka_File> TObjKonturToBlobFromQVT(const std::vector<TObjKontur>& kontur);
std::vector<TRecLabelPervichka_File> TRecTRIoBlobFromQVT(const std::vector<TRecTRI>& stars);

std::vector<TRecLabelPervichka_File> TRecCatLightToTRecLabelPervichka_File(const std::vector<TRecCatLight>& stars);

VihodFullBranch_file VihodExt_To_VihodFullBranch(const VihodExt& res);
std::vector<VihodFullBranch_file> Res_SavTOVihodFullBranch_file(const std::vector<VihodExt>& res);

// Fit results to blob records stamped with the frame's MJD day and day fraction.
std::vector<TRecLabelPervichka_File> BlobFullFIT_To_RecLabelPervichka(std::vector<VihodFullBranch_file> res,
                                                                      int mjdDay, double dayFraction);
std::vector<TRecLabelPervichka_File> BlobFullFIT_To_RecLabelPervichka(const std::vector<VihodExt>& res, int mjdDay,
                                                                      double dayFraction);

TBlobTable TRecLabelPervichka_FileToTBlobTable(const TRecLabelPervichka_File& blob);
std::vector<TBlobTable> TRecLabelPervichka_FileToTBlobTable(const std::vector<TRecLabelPervichka_File>& blobs);
TRecLabelPervichka_File TBlobTableToTRecLabelPervichka_File(const TBlobTable& row, int mjdDay, double dayFraction);
std::vector<TRecLabelPervichka_File> TBlobTableToTRecLabelPervichka_File(const std::vector<TBlobTable>& rows,
                                                                         int mjdDay, double dayFraction);

std::vector<pixel> PixelAperListToPixel(std::vector<pixelAper> aper);

// The two overloads convert in opposite directions: segment records to contours
// (each contour draws a new peak number) and contours to segment records.
std::vector<TObjKontur> TObjKonturToDTSegment(const std::vector<DTSegment>& segments);
std::vector<DTSegment> TObjKonturToDTSegment(const std::vector<TObjKontur>& kontur);

}  // namespace vastrelUtils
