// Developer settings of astrometry and local photometry.
#include "TaskNumbers.h"
#include "vastrel/config/DevelopSettings.h"
#include "vastrel/text/Text.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

using taskread::firstChild;
using taskread::nextSibling;

// Works on a default-constructed TDevAstro and returns it whatever happens, so a file that does
// not load or has no root gives the defaults with no sign of the failure. DontCreateTmp belongs to
// the caller and is not written on those early returns, so it needs a value before the call.
TDevAstro lDevelopAstro(const std::string& path, bool& DontCreateTmp) {
    TDevAstro a;
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return a;
    TiXmlElement* root = doc.RootElement();
    if (!root) return a;
    // The same key is read by the other developer readers too. When one variable is handed to
    // several of them, the order of the calls decides whose value remains.
    GetText(root, "DontCreateTmp", DontCreateTmp);
    GetText(root, "astroIterations", a.astroIterations);
    GetText(root, "min_radius_ident_firstiter_pix", a.min_radius_ident_firstiter_pix);
    GetText(root, "min_radius_ident_seconditer_pix", a.min_radius_ident_seconditer_pix);
    GetText(root, "NBlob_secident", a.NBlob_secident);
    GetText(root, "KStar_secident", a.KStar_secident);
    GetText(root, "K_FirstNumAstro", a.K_FirstNumAstro);
    GetText(root, "TrResBlesk", a.TrResBlesk);
    GetText(root, "few_measurements", a.few_measurements);
    GetText(root, "dist12_measur", a.dist12_measur);
    GetText(root, "AutoSetAstroPolinom", a.AutoSetAstroPolinom);
    GetText(root, "PersentMxy", a.PersentMxy);
    GetText(root, "NumBlUsed", a.NumBlUsed);
    GetText(root, "Accuracy_NScale", a.Accuracy_NScale);
    GetText(root, "SnailSteps", a.SnailSteps);
    GetText(root, "minpair5", a.minpair5);
    GetText(root, "minpair3", a.minpair3);
    GetText(root, "timeWaitExternalAstro", a.timeWaitExternalAstro);
    GetText(root, "timeWaitHorizon", a.timeWaitHorizon);
    GetText(root, "useselectRS_near_vastrel", a.useselectRS_near_vastrel);
    GetText(root, "use_new_rademoov", a.use_new_rademoov);
    GetText(root, "TrMinNumPairFragment", a.TrMinNumPairFragment);
    GetText(root, "use_triangle_iteration", a.use_triangle_iteration);
    GetText(root, "use_zolvix", a.use_zolvix);
    GetText(root, "GAIA2ASGAIA3", a.GAIA2ASGAIA3);
    GetText(root, "useDBCatalog", a.useDBCatalog);
    GetText(root, "smallFOV", a.smallFOV);
    GetText(root, "enlargeFOV", a.enlargeFOV);
    GetText(root, "maxAstroStars", a.maxAstroStars);
    GetText(root, "saveAccuracy", a.saveAccuracy);
    GetText(root, "use_ASTAP", a.use_ASTAP);
    GetText(root, "pathASTAPcat", a.pathASTAPcat);
    return a;
}

// Here the keys sit inside CommonSettings blocks, not directly under the root as in lDevelopAstro.
// Every block writes into the same p, in document order: for a single value the last block naming
// it wins, while deletelevelWL collects the entries of all blocks. As in lDevelopAstro, a file
// that does not load gives the defaults silently.
TDevPhoto lDevelopLocalPhoto(const std::string& path, bool& DontCreateTmp) {
    TDevPhoto p;
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return p;
    TiXmlElement* root = doc.RootElement();
    for (TiXmlElement* el = firstChild(root, "CommonSettings"); el; el = nextSibling(el, "CommonSettings")) {
        GetText(el, "DontCreateTmp", DontCreateTmp);
        GetText(el, "useSyntFrame", p.useSyntFrame);
        GetText(el, "useWL", p.useWL);
        GetText(el, "nameWL", p.nameWL);
        // The local starts from the current value so that a block without levelWL writes back what
        // was already there. Starting it at zero would wipe the default or an earlier block's
        // level.
        long level = static_cast<long>(p.levelWL);
        GetText(el, "levelWL", level);
        p.levelWL = level;
        // Declared inside the loop on purpose: a block without deletelevelWL must begin with an
        // empty text, or the levels of the block before would be appended a second time.
        std::string levels;
        GetText(el, "deletelevelWL", levels);
        std::vector<std::string> pieces;
        Pars9(levels, pieces, ";");
        // Levels are added and nothing is removed first. A block with "2;5" followed by one with
        // "7" leaves 2, 5 and 7 in the list.
        for (const std::string& piece : pieces) p.deletelevelWL.push_back(taskread::cInt(piece));
        GetText(el, "useRawFrame", p.useRawFrame);
        GetText(el, "usePemrWeight", p.usePemrWeight);
        GetText(el, "dUT1", p.dUT1);
        GetText(el, "useFracPix", p.useFracPix);
        GetText(el, "levelBracAnomalInWin", p.levelBracAnomalInWin);
        GetText(el, "RejectPixelsBySNR", p.RejectPixelsBySNR);
        GetText(el, "RejectPixelsBySMR", p.RejectPixelsBySMR);
        GetText(el, "RejectPixelsByModelDeviation", p.RejectPixelsByModelDeviation);
        GetText(el, "SNRForPixelsRejection", p.SNRForPixelsRejection);
        GetText(el, "SMRForPixelsRejection", p.SMRForPixelsRejection);
        GetText(el, "ModelDeviationForPixelsRejection", p.ModelDeviationForPixelsRejection);
        GetText(el, "minNoisePix", p.minNoisePix);
        GetText(el, "numSubPixSquare", p.numSubPixSquare);
        GetText(el, "numSubPixSuper", p.numSubPixSuper);
        GetText(el, "nMatrSuper", p.nMatrSuper);
        GetText(el, "addInner", p.addInner);
        GetText(el, "addOuter", p.addOuter);
        GetText(el, "thresMinDistCheckStar", p.thresMinDistCheckStar);
        GetText(el, "thresRSearchVSXBlob", p.thresRSearchVSXBlob);
    }
    return p;
}

}  // namespace vastrelUtils
