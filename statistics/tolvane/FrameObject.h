#pragma once
// One measured object on one frame, and the selections and residuals that the
// comparator and the report pages build over lists of them. Angles are degrees;
// residuals are measured minus reference, the Ra residual taken on the sky.
#include <vector>

class frameObject {
public:
    double x = 0;  // pixels on the frame
    double y = 0;
    double time = 0;  // days
    double raRef = 0;
    double decRef = 0;
    double ra = 0;
    double dec = 0;
    double centerAngle = 0;  // signed; negative when measured east of the reference
    double magRef = 0;
    double mag = 0;
    double snr = 0;
    double fwhm = 0;
    int frameIndex = 0;

    frameObject();
    // Every double field set to `value` (a seed for running minima and maxima).
    explicit frameObject(double value);
    ~frameObject();

    void _setup();
    void initialize(double value);
    void calcCenterAngleModule();

    // Residuals of one object.
    double raResidual() const;
    double decResidual() const;
    double magResidual() const;

    // Residuals of every object, in order.
    static std::vector<double> getRaDevStatistic(const std::vector<const frameObject*>& objects);
    static std::vector<double> getDecDevStatistic(const std::vector<const frameObject*>& objects);
    static std::vector<double> getMagDevStatistic(const std::vector<const frameObject*>& objects);

    // Values of the selected objects, in object order. A mask shorter than the list
    // throws std::out_of_range; extra entries are ignored.
    static std::vector<double> getRaDevStatistic(const std::vector<frameObject>& objects, const std::vector<bool>& mask);
    static std::vector<double> getDecDevStatistic(const std::vector<frameObject>& objects, const std::vector<bool>& mask);
    static std::vector<double> getMagDevStatistic(const std::vector<frameObject>& objects, const std::vector<bool>& mask);
    static std::vector<double> getCAMStatistic(const std::vector<frameObject>& objects, const std::vector<bool>& mask);
    static std::vector<double> getFWHMStatistic(const std::vector<frameObject>& objects, const std::vector<bool>& mask);

    // Masks: true where the object is selected. Bounds are inclusive; NaN is never selected.
    static std::vector<bool> getFlages_XRange(const std::vector<frameObject>& objects, double min, double max);
    static std::vector<bool> getFlages_YRange(const std::vector<frameObject>& objects, double min, double max);
    static std::vector<bool> getFlages_XYSector(const std::vector<frameObject>& objects, double xMin, double xMax,
                                                double yMin, double yMax);
    static std::vector<bool> getFlages_TimeRange(const std::vector<frameObject>& objects, double min, double max);
    // By the reference magnitude.
    static std::vector<bool> getFlages_MagRange(const std::vector<frameObject>& objects, double min, double max);
    static std::vector<bool> getFlages_SnrRange(const std::vector<frameObject>& objects, double min, double max);
    // By the reference position.
    static std::vector<bool> getFlages_RaDecSector(const std::vector<frameObject>& objects, double raMin,
                                                   double raMax, double decMin, double decMax);
    static std::vector<bool> getFlages_FrameIndex(const std::vector<frameObject>& objects, int index);
    // |centerAngle| <= limit.
    static std::vector<bool> getFlages_rejectByCAM(const std::vector<frameObject>& objects, double limit);

    // Earliest first, then by frame; stable, NaN times last.
    static void sortByTime(std::vector<frameObject>& objects);
    // Largest |centerAngle| first.
    static void sortByCenterAngelMod(std::vector<frameObject>& objects);
};
