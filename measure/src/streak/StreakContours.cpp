#include "StreakContours.h"

#include "measure/correlation/FittingObjects.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/SuperObject.h"

namespace streakfit {

PreparedContour PrepareContour(const TPorogs& settings, const TObjKontur& contour, int32_t index,
                               const Matrix2D<double>& frame, const Matrix2D<bool>& mask,
                               double noise, double background) {
    PreparedContour p;
    p.objects.push_back(vastrelMath::ObjKonturToFittObject(contour, index));
    if (contour.State != 0) {
        p.failure = static_cast<BlobCode>(contour.State);
        return p;
    }
    if (p.objects.front().Pixels.empty()) return p;
    const TDevFitting& dev = settings.DevFitting;
    ObjStrob strobe;
    p.plate = FittingNeighbours::extractBackground(p.objects, settings, dev.PadCalculation,
                                                   dev.PositiveOnlyPlate, noise, background,
                                                   frame, mask, strobe);
    if (p.plate.Fail) {
        p.failure = bcPltEr;
        return p;
    }
    p.objects = vastrelMath::CalcSumBr_multi(std::move(p.objects));
    p.ready = true;
    return p;
}

std::vector<TXYA> StrobPixels(const std::vector<TFittObject>& objects) {
    std::vector<TXYA> out;
    for (size_t i = 0; i < objects.size(); ++i)
        for (const pixel& p : objects[i].Pixels)
            out.push_back(TXYA{p.x, p.y, p.A, static_cast<int32_t>(i)});
    return out;
}

VihodExt ResultHead(const TFittObject& object, BlobCode code) {
    VihodExt r;
    r.Peak = object.Peak;
    static_cast<TSegmentMeasures&>(r) = static_cast<const TSegmentMeasures&>(object);
    r.Code = code;
    r.Model = prLong;
    return r;
}

}  // namespace streakfit
