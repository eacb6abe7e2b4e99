#pragma once
// The photometric plate of a frame: the line magnitude = k0 * instrumental magnitude + k1
// fitted to its reference-star pairs (a frame object and its catalogue star, as in
// AstroPlate.h), with one rejection step, and applied to the frame's objects. The plate
// is the list k0, k1; the instrumental magnitude of a value v is -2.5 log10(v / 1e10).
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/text/Enums.h"

namespace vastrelMath {

// The one-variable plate of count coefficients (2, 3, 4 or 6: slope, constant term, then
// the higher powers) of y over x with the sigmas, as CO1 of an otherwise zero record.
// Another count throws VastrelException (5).
TPlateRec CPhoto(int count, const std::vector<double>& x, const std::vector<double>& y,
                 const std::vector<double>& sigma);

// The photometric plate of the pairs: with minSnr not 0 the pairs SelectObjVK keeps,
// else all of them. A first fit of the catalogue magnitudes over the instrumental
// magnitudes of the objects' amplitudes A drops the pairs whose residual (fit minus
// catalogue) is not below factor * RMS (a negative residual always stays); unless that
// leaves 2 or fewer, the second fit runs on what stays, else on the whole selection.
// secondPlate gets the same fit over the instrumental magnitudes of SNRpeak, rms the RMS
// of the residuals about their mean; both from the last fit. With 2 pairs or fewer
// nothing is fitted: both plates come back empty and rms is not written.
std::vector<double> CalcPhotoPlate(double minSnr, double factor, TTypeBlob model, const std::vector<TRepresent>& pairs,
                                   const std::vector<TRecLabelPervichka_File>& objects,
                                   const std::vector<TRecLabelPervichka_File>& catalogue,
                                   std::vector<double>& secondPlate, double& rms);
// CalcPhotoPlate; the settings take no part.
std::vector<double> PCPhotoPlate(const TPorogs& settings, TTypeBlob model, double minSnr, double factor,
                                 const std::vector<TRepresent>& pairs,
                                 const std::vector<TRecLabelPervichka_File>& objects,
                                 const std::vector<TRecLabelPervichka_File>& catalogue,
                                 std::vector<double>& secondPlate, double& rms);
// CalcPhotoPlate, then, when there is a plate, the line "photo plate = <k0> <k1>" (8
// decimals each) into the settings' log and every object to measure gets m from its A
// (-1 for an A not above 0).
std::vector<double> PCPhotoFromVKAndMagnidute(const TPorogs& settings, TTypeBlob model, double minSnr, double factor,
                                              const std::vector<TRepresent>& pairs,
                                              const std::vector<TRecLabelPervichka_File>& objects,
                                              const std::vector<TRecLabelPervichka_File>& catalogue,
                                              std::vector<TRecLabelPervichka_File>& measured,
                                              std::vector<double>& secondPlate, double& rms);

}  // namespace vastrelMath
