// Inter-frame, stacking and intra-frame sections of the user configuration.
#include "vastrel/text/Enums.h"
#include "vastrel/text/Text.h"
#include "vastrel/config/UserConf.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {
namespace {

// Accepts a null parent, which lets a reader look inside a section that may be absent.
TiXmlElement* First(TiXmlElement* parent, const std::string& name) {
    return parent ? parent->FirstChildElement(name.c_str()) : nullptr;
}

// Every element of the name under the parent, in document order.
template <class F>
void ForEach(TiXmlElement* parent, const std::string& name, F&& f) {
    // The next sibling is taken after f has run, so f must not remove the element from the
    // document.
    for (TiXmlElement* e = First(parent, name); e; e = e->NextSiblingElement(name.c_str())) f(e);
}

// The success flag of the parse ends here; callers get the list it returned and no word on whether
// the text was well formed.
std::vector<TStrobe> Areas(const std::string& text) {
    bool ok = true;
    return ParsBadAreaFrame(text, ok);
}

}  // namespace

// Reads the first section of the name only. The record starts from its defaults, and the single
// keys are independent of each other, so their order is free.
TVO GetInterFrameAsteroids(TiXmlElement* root, const std::string& name) {
    TVO v;
    TiXmlElement* s = First(root, name);
    GetText(s, "ThresholdFSignificance", v.ThresholdFSignificance);
    GetText(s, "VelocityPointThreshold2", v.VelocityPointThreshold2);
    GetText(s, "VelocityPointThreshold3", v.VelocityPointThreshold3);
    // The speed unit is kept as an enumeration, so its text takes a detour through a local. That
    // starts empty, and an absent key therefore converts the empty text.
    std::string unit;
    GetText(s, "TypeSpeedLimit", unit);
    v.TypeSpeedLimit = StrToTSpeedLimit(unit);
    GetText(s, "only_stroke", v.only_stroke);
    GetText(s, "allow_plato", v.allow_plato);
    GetText(s, "speedlimit", v.speedlimit);
    GetText(s, "confstrobe", v.confstrobe);
    GetText(s, "rms_angle", v.rms_angle);
    GetText(s, "corr_meaangle_traangle", v.corr_meaangle_traangle);
    GetText(s, "snr_segment", v.snr_segment);
    GetText(s, "snr_peak", v.snr_peak);
    GetText(s, "dispersion_xy", v.dispersion_xy);
    GetText(s, "dispersion_mag", v.dispersion_mag);
    GetText(s, "DoDetectionHough", v.DoDetectionHough);
    GetText(s, "DoDetectionSlow", v.DoDetectionSlow);
    GetText(s, "DoDetectionFast", v.DoDetectionFast);
    GetText(s, "use_find_orb", v.use_find_orb);
    GetText(s, "DispersionThresholdsSumResid", v.DispersionThresholdsSumResid);
    GetText(s, "DispersionThresholdsResid", v.DispersionThresholdsResid);
    GetText(s, "DispersionThresholdsMagnitudeDisp", v.DispersionThresholdsMagnitudeDisp);
    GetText(s, "ThresholdSNR3segment", v.ThresholdSNR3segment);
    GetText(s, "mpc_load_mag", v.mpc_load_mag);
    GetText(s, "mpc_ident_angle", v.mpc_ident_angle);
    GetText(s, "thresh_find_orb", v.thresh_find_orb);
    GetText(s, "MakeTracksOnFrames", v.MakeTracksOnFrames);
    return v;
}

// LoadUserConfXML passes the same section name here as to GetInterFrameAsteroids; the two readers
// pick different keys from one element, so a key added to that section belongs in just one of
// them.
TInterFrameIC GetInterFrameIC(TiXmlElement* root, const std::string& name) {
    TInterFrameIC ic;
    TiXmlElement* s = First(root, name);
    GetText(s, "MakeICFromFrames", ic.MakeICFromFrames);
    GetText(s, "RadiusOfFixidity", ic.RadiusOfFixidity);
    GetText(s, "DmThreshold", ic.DmThreshold);
    return ic;
}

// The orbital sets in TLEs are not read here. LoadUserConfXML adds them to the returned record
// afterwards, and only on request.
TInterFrameSatellites GetInterFrameSatellites(TiXmlElement* root, const std::string& name) {
    TInterFrameSatellites sat;
    TiXmlElement* s = First(root, name);
    GetText(s, "DoDetectionGEO", sat.DoDetectionGEO);
    GetText(s, "DoDetectionLEO", sat.DoDetectionLEO);
    GetText(s, "deltaSpeedSat", sat.deltaSpeedSat);
    GetText(s, "VelocityFast", sat.VelocityFast);
    GetText(s, "maxSpeedHough", sat.maxSpeedHough);
    GetText(s, "minSpeedHough", sat.minSpeedHough);
    GetText(s, "identification_radius_leo", sat.identification_radius_leo);
    GetText(s, "identification_radius_geo", sat.identification_radius_geo);
    return sat;
}

// Values are stored as read, without conversion or cross-checks between the ranges and the
// switches.
TStacking GetStacking(TiXmlElement* root, const std::string& name) {
    TStacking st;
    TiXmlElement* s = First(root, name);
    GetText(s, "run_stacking", st.run_stacking);
    GetText(s, "subseries_autodetermination", st.subseries_autodetermination);
    GetText(s, "search_objects", st.search_objects);
    GetText(s, "useAllFrames", st.useAllFrames);
    GetText(s, "subseries_time_coefficient", st.subseries_time_coefficient);
    GetText(s, "userSubseries", st.userSubseries);
    GetText(s, "rangeX", st.rangeX);
    GetText(s, "rangeY", st.rangeY);
    GetText(s, "horizon_request", st.horizon_request);
    GetText(s, "pa", st.pa);
    GetText(s, "velocity", st.velocity);
    GetText(s, "rms_x", st.rms_x);
    GetText(s, "rms_xy", st.rms_xy);
    GetText(s, "rms_m", st.rms_m);
    GetText(s, "snr_peak", st.snr_peak);
    return st;
}

// The comparison is exact: "Gauss" gives ftGauss, while "gauss", an empty text or any other word
// gives ftOther.
TFilterType StrToFilterType(const std::string& text) {
    if (text == "CorrCircle") return ftCorrCircle;
    if (text == "Gauss") return ftGauss;
    return ftOther;
}

// Every element of the name is visited and all write to the same fitt, so for a repeated key the
// last element wins.
void GetArtifactsFilter(TiXmlElement* section, const std::string& name, TFitt& fitt) {
    ForEach(section, name, [&](TiXmlElement* a) {
        GetText(a, "HotPixels", fitt.HotPixels);
        GetText(a, "NegativePixels", fitt.NegativePixels);
        GetText(a, "IsDetect", fitt.IsDetect);
    });
}

void GetImageDetection(TiXmlElement* section, const std::string& name, TFitt& fitt) {
    // One working text serves the mode and both area lists and carries over from one
    // element to the next, so an absent key repeats the text read before it.
    std::string text;
    ForEach(section, name, [&](TiXmlElement* d) {
        // Must stay the first read in the body: the text it leaves behind is what the area reads
        // below start from.
        GetText(d, "FittingType", text);
        fitt.FittingType = StrToModeFitting(text);
        GetText(d, "DetectionAtEqualityPixels", fitt.DetectionAtEqualityPixels);
        GetText(d, "snrPeakPointObject", fitt.snrPeakPointObject);
        GetText(d, "snrPeakStrokeStar", fitt.snrPeakStrokeStar);
        GetText(d, "CorrelationResponse", fitt.CorrelationResponse);
        GetText(d, "DoNotSelectStarsOnFrame", text);
        fitt.DoNotSelectStarsOnFrame = Areas(text);
        // Without a key of its own, the bad-image list is parsed from the text of
        // DoNotSelectStarsOnFrame, so both lists come out the same. Swapping the two reads would
        // change which list lends its text to the other.
        GetText(d, "AreaWithBadImages", text);
        fitt.AreaWithBadImages = Areas(text);
    });
}

// Fills two records: most thresholds go to thresh, the rest to fitt. Without a matching element
// neither is touched. The result is true in every case and says nothing about whether an element
// was found.
bool GetQVTDIntraframeThresh(TiXmlElement* section, const std::string& name, TQVTDIntraframeThresh& thresh,
                             TFitt& fitt) {
    // Declared outside the loop, so a later element without a filter key converts the filter text
    // of the element before it again.
    std::string filter;
    ForEach(section, name, [&](TiXmlElement* d) {
        GetText(d, "filter", filter);
        thresh.filter = StrToFilterType(filter);
        GetText(d, "numberMedianFrames", thresh.numberMedianFrames);
        GetText(d, "numberSkipFrames", thresh.numberSkipFrames);
        GetText(d, "sigmaFit", thresh.sigmaFit);
        GetText(d, "nSigmaNegative", thresh.nSigmaNegative);
        GetText(d, "threshLengthSegment", thresh.threshLengthSegment);
        GetText(d, "threshNumPixSegment", thresh.threshNumPixSegment);
        // This key and SNRNeNormCorrelationResponse land in the same fields that GetImageDetection
        // fills, under other names. The caller's order of calls decides which value remains.
        GetText(d, "snrPeak", fitt.snrPeakPointObject);
        GetText(d, "SNRNeNormCorrelationResponse", fitt.CorrelationResponse);
        GetText(d, "combineRadius", fitt.combineRadius);
        GetText(d, "threshRMSContour", fitt.threshRMSContour);
        GetText(d, "threshRMSContourPlato", fitt.threshRMSContourPlato);
    });
    return true;
}

// All sections of the name share one fitt, while thresh belongs to the caller and is not reset
// here.
TFitt GetIntraFrame(TiXmlElement* root, const std::string& name, TQVTDIntraframeThresh& thresh) {
    TFitt fitt;
    // The difference-frame keys come last, so they win over the image-detection ones.
    ForEach(root, name, [&](TiXmlElement* s) {
        // With snrPeakPointObject 4 under ImageDetection and snrPeak 6 under DifferenceFrame, the
        // section ends with 6. That order holds within one section: the image-detection keys of a
        // second section still go over the difference-frame values of the first.
        GetArtifactsFilter(s, "artifactsFilter", fitt);
        GetImageDetection(s, "ImageDetection", fitt);
        GetQVTDIntraframeThresh(s, "DifferenceFrame", thresh, fitt);
    });
    return fitt;
}

// Leaves m alone when the subsection is absent.
void GetBrightness(TiXmlElement* section, const std::string& name, TMasterFrame& m) {
    TiXmlElement* b = First(section, name);
    if (!b) return;
    GetText(b, "MedianWindow", m.MedianWindow);
    GetText(b, "BinningCoefficient", m.BinningCoefficient);
    GetText(b, "ProcessingRawFolder", m.ProcessingRawFolder);
    GetText(b, "UseCommonFolder", m.UseCommonFolder);
    GetText(b, "UseMasterBias", m.UseMasterBias);
    GetText(b, "UseMasterDark", m.UseMasterDark);
    GetText(b, "UseMasterDarkFlat", m.UseMasterDarkFlat);
    GetText(b, "UseMasterFlat", m.UseMasterFlat);
    GetText(b, "UseFHF", m.UseFHF);
    GetText(b, "IgnoreTimeFactor", m.IgnoreTimeFactor);
    GetText(b, "ExposureAutoDetermination", m.ExposureAutoDetermination);
    GetText(b, "HorizontalBandsFilter", m.HorizontalBandsFilter);
    // The raw-frame paths are read whatever the switches above say; LoadUserConfXML clears the
    // lists of the masters that are off. A caller using this reader directly gets them unfiltered.
    GetList(b, "path", "ProcessingRawBias", m.ProcessingRawBias);
    GetList(b, "path", "ProcessingRawDark", m.ProcessingRawDark);
    GetList(b, "path", "ProcessingRawDarkFlat", m.ProcessingRawDarkFlat);
    GetList(b, "path", "ProcessingRawFlat", m.ProcessingRawFlat);
}

// Takes only the first section of the name, although GetIntraFrame, which is given the same name,
// goes through all of them. An absent section passes on as null and gives the default record.
TMasterFrame GetBrightnessFrame(TiXmlElement* root, const std::string& name) {
    TMasterFrame m;
    GetBrightness(First(root, name), "brightnessFramesAlignment", m);
    return m;
}

}  // namespace vastrelUtils
