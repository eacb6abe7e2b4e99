// "develop-fitting.xml": single keys written over the fitting part of the settings.
#include "TaskNumbers.h"
#include "vastrel/config/DevelopSettings.h"
#include "vastrel/text/Enums.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

using taskread::firstChild;
using taskread::nextSibling;

// Keys land in two places: fitt holds settings the caller has already filled, and dev holds the
// developer-only ones. The return value is true both for a missing file and for one that was read;
// trouble with an existing file is reported through ThrowErrCode, so the result does not tell
// whether anything was overridden.
bool lDevelopFitting(const std::string& path, TFitt& fitt, TDevFitting& dev, bool& DontCreateTmp) {
    // The file is optional; one that is there but unreadable is a developer's mistake
    // worth stopping for.
    if (!FileExists(path)) return true;
    TvastrelXmlDocument doc(path);
    // The existence test above has already passed, so a failure here concerns a file that is
    // present. Without that earlier test, an installation with no developer file would end up here
    // too.
    if (!doc.LoadFile()) ThrowErrCode(5, path);
    TiXmlElement* root = doc.RootElement();
    if (!root) ThrowErrCode(5, path);

    // One buffer serves both enumerations below and must be cleared before each read. An absent
    // key leaves the buffer alone, so without the second clear a file lacking ModelType would have
    // PadCalculation's text converted as a model type.
    std::string text;
    GetText(root, "kBrightForPlato", fitt.kBrightForPlato);
    GetText(root, "ModelingMode", dev.ModelingMode);
    GetText(root, "StrobeSizeCoefficient", dev.StrobeSizeCoefficient);
    GetText(root, "MinStrobeSize", dev.MinStrobeSize);
    // The key and the field differ in name: this one sets StatThresh.sigma, and BorderXY further
    // down sets StatThresh.border. Both are in fitt, not in dev.
    GetText(root, "BackgroundRejectionLevel", fitt.StatThresh.sigma);
    GetText(root, "A3StrobeSize", fitt.A3StrobeSize);
    GetText(root, "BrightnessDifference", fitt.BrightnessDifference);
    // The enumerations are converted whether or not the file names them: an absent key
    // means undetermined (-1).
    text.clear();
    GetText(root, "PadCalculation", text);
    dev.PadCalculation = StrToTypeCalcUnderGroundBlob(text);
    GetText(root, "DontCreateTmp", DontCreateTmp);
    GetText(root, "always_use_automatic_frame_type", dev.always_use_automatic_frame_type);
    GetText(root, "segment_corrframe", dev.segment_corrframe);
    text.clear();
    GetText(root, "ModelType", text);
    dev.ModelType = StrToModelFitting(text);
    GetText(root, "SNRPeakPreDetection", fitt.SNRPeakPreDetection);
    GetText(root, "FrameSegmentationDW", dev.FrameSegmentationDW);
    GetText(root, "FrameSegmentationDH", dev.FrameSegmentationDH);
    GetText(root, "FrameSegmentationCover", dev.FrameSegmentationCover);
    GetText(root, "BorderXY", fitt.StatThresh.border);

    // The loop also decides whether useAALM is looked at: a file with that flag at the root but no
    // ALMEPS block leaves dev.useAALM as it came in.
    for (TiXmlElement* el = firstChild(root, "ALMEPS"); el; el = nextSibling(el, "ALMEPS")) {
        GetText(el, "ALM_epsf", dev.ALM_epsf);
        GetText(el, "ALM_epsg", dev.ALM_epsg);
        GetText(el, "ALM_epsx", dev.ALM_epsx);
        GetText(el, "ALM_iter", dev.ALM_iter);
        GetText(el, "ALM_scaleA", dev.ALM_scaleA);
        GetText(el, "ALM_scaleXY", dev.ALM_scaleXY);
        GetText(el, "ALM_scaleS", dev.ALM_scaleS);
        // Existing files carry this flag at the root next to their ALMEPS block.
        GetText(root, "useAALM", dev.useAALM);
    }
    // The element name is part of the file format, spelling included. Changing it here would make
    // the blocks in existing files go unnoticed, with no error raised.
    for (TiXmlElement* el = firstChild(root, "AnomalPixexl"); el; el = nextSibling(el, "AnomalPixexl")) {
        GetText(el, "numIterAP", dev.numIterAP);
        GetText(el, "percentAP", dev.percentAP);
        GetText(el, "minCountPixAP", dev.minCountPixAP);
        GetText(el, "nSkoAP", dev.nSkoAP);
    }
    for (TiXmlElement* el = firstChild(root, "DetectTypeFrame"); el; el = nextSibling(el, "DetectTypeFrame")) {
        GetText(el, "LevGetHightPix", dev.LevGetHightPix);
        GetText(el, "LevSeparateNoiseSignalPix", dev.LevSeparateNoiseSignalPix);
        GetText(el, "TrExenNotDurnal", dev.TrExenNotDurnal);
    }
    // A later Stroke without TriangleModelType repeats the type of the one before.
    std::string triangle;
    // All Stroke blocks write into the same dev fields, so nothing is kept per stroke and the last
    // block naming a key wins. With no Stroke at all, TriangleModelType keeps its incoming value,
    // whereas a first Stroke lacking the key converts an empty text.
    for (TiXmlElement* el = firstChild(root, "Stroke"); el; el = nextSibling(el, "Stroke")) {
        GetText(el, "TriangleModelType", triangle);
        dev.TriangleModelType = StrToTriangleModelType(triangle);
        for (TiXmlElement* tri = firstChild(el, "AnaliticTri"); tri; tri = nextSibling(tri, "AnaliticTri")) {
            // Reset for each AnaliticTri, so an element without the key switches the filter off
            // instead of keeping the earlier setting. With two elements, the first true and the
            // second lacking the key, the field ends at 0. A Stroke with no AnaliticTri leaves it
            // alone.
            bool matched = false;
            GetText(tri, "useAnaliticMatchedFilter", matched);
            dev.useAnaliticMatchedFilter = matched ? 1 : 0;
        }
        for (TiXmlElement* c = firstChild(el, "centerSuperObj"); c; c = nextSibling(c, "centerSuperObj")) {
            GetText(c, "FTest", dev.FTest);
            GetText(c, "Section", dev.Section);
            GetText(c, "CetnterOld", dev.CetnterOld);
            GetText(c, "Fitting", dev.Fitting);
            GetText(c, "CenterHist", dev.CenterHist);
            GetText(c, "DeltaXSection", dev.DeltaXSection);
            GetText(c, "K_SKO", dev.K_SKO);
            GetText(c, "K_Length", dev.K_Length);
            GetText(c, "FTestAlfa", dev.FTestAlfa);
            GetText(c, "NumIter", dev.NumIter);
            GetText(c, "NumPixelsStrip", dev.NumPixelsStrip);
        }
        // These two keys belong to the Stroke element itself, not to the centerSuperObj blocks
        // read just before.
        GetText(el, "useRadon", dev.useRadon);
        GetText(el, "alm_iter_long", dev.alm_iter_long);
    }
    return true;
}

}  // namespace vastrelUtils
