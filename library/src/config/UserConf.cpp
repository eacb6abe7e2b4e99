/*
 * Reads the user configuration document into a TPorogs record. LoadUserConfXML opens the document
 * once and passes its root to the section readers, which look up their section by name and fill
 * records that start from defaults. Settings that depend on other settings are adjusted after the
 * reading, so the order of the steps in that method matters. GetVersionConf shares the opening
 * step, and with it the failure codes, but reads the version alone.
 */
#include "vastrel/config/UserConf.h"

#include "ConfResult.h"
#include "vastrel/text/Enums.h"
#include "vastrel/files/Paths.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {
namespace {

using confresult::Res;

// A null parent gives null, so lookups can be chained through absent sections without a check at
// each level.
TiXmlElement* First(TiXmlElement* parent, const char* name) {
    return parent ? parent->FirstChildElement(name) : nullptr;
}
TiXmlElement* First(TiXmlElement* parent, const std::string& name) { return First(parent, name.c_str()); }

// Opens and parses the configuration; the failure codes and texts are those of the
// user configuration, whichever reader asks.
bool OpenConf(const std::string& path, TvastrelXmlDocument& doc, TFuncRes& result) {
    // Checked before the load so that a missing file gets 138 and only a document that fails to
    // load gets 139. For 138 the item is the whole comment, for 139 the bare path. On success
    // result is not written, so the caller sets it beforehand.
    if (!FileExists(path)) {
        result = Res(138, "Load user conf.=" + path);
        result.items.push_back(result.comment);
        return false;
    }
    if (!doc.LoadFile()) {
        result = Res(139, "Load user conf. " + path);
        result.items.push_back(path);
        return false;
    }
    return true;
}

// The counts are the coefficients of a full polynomial in two variables, (n+1)(n+2)/2: degree 3
// gives 4*5/2 = 10. A degree without a case here keeps the count passed in.
int16_t PlateConstantsFor(int16_t degree, int16_t current) {
    switch (degree) {
        case 1: return 3;
        case 3: return 10;
        case 5: return 21;
        default: return current;
    }
}

}  // namespace

// Appends the texts of the itemName children of the first listName element, without clearing the
// list. Repeated calls therefore accumulate, which GetFiltersID relies on. An item whose first
// child is not text, such as an empty element, is skipped.
void GetList(TiXmlElement* element, const std::string& itemName, const std::string& listName,
             std::vector<std::string>& list) {
    TiXmlElement* listEl = First(element, listName);
    if (!listEl) return;
    for (TiXmlElement* item = listEl->FirstChildElement(itemName.c_str()); item;
         item = item->NextSiblingElement(itemName.c_str())) {
        const TiXmlNode* n = item->FirstChild();
        if (n && n->ToText()) list.push_back(n->ValueStr());
    }
}

// Without the section the defaults are returned before any derived value is computed.
TBasicSettings GetBasicSettings(TiXmlElement* root, const std::string& name) {
    TBasicSettings b;
    TiXmlElement* s = First(root, name);
    if (!s) return b;
    GetText(s, "Filter", b.Filter);
    GetText(s, "Telescope", b.Telescope);
    GetText(s, "FocalLength", b.FocalLength);
    GetText(s, "Longitude", b.Longitude);
    GetText(s, "Latitude", b.Latitude);
    GetText(s, "Altitude", b.Altitude);
    // One coordinate other than 0 is enough: longitude 0 with latitude 51.5 is a known site, while
    // 0 and 0 count as not set.
    b.SiteKnown = b.Longitude != 0 || b.Latitude != 0;
    GetText(s, "Observatory", b.Observatory);
    GetText(s, "PixelWidth", b.PixelWidth);
    GetText(s, "PixelHeight", b.PixelHeight);
    // Sizes above 1 are taken as micrometres.
    if (b.PixelWidth > 1) b.PixelWidth /= 1000;
    // Each side is judged by itself, after its own key is read: 9 becomes 0.009, while 0.009 or
    // exactly 1 stays as written.
    if (b.PixelHeight > 1) b.PixelHeight /= 1000;
    GetText(s, "PixelScale", b.PixelScale);
    GetText(s, "UseBinningFromHeader", b.UseBinningFromHeader);
    return b;
}

// There is no early return for an absent section, so the conversion of WaitLastFrame at the end
// runs in that case too.
TUlmast GetUlmast(TiXmlElement* root, const std::string& name) {
    TUlmast u;
    TiXmlElement* s = First(root, name);
    GetText(s, "WaitLastFrameTime", u.WaitLastFrameTime);
    GetText(s, "QuidanceError", u.QuidanceError);
    GetText(s, "SubseriesCount", u.SubseriesCount);
    GetText(s, "AddDate", u.AddDate);
    GetText(s, "AddObject", u.AddObject);
    GetText(s, "AddFilter", u.AddFilter);
    GetText(s, "AddRADE", u.AddRADE);
    GetText(s, "AddCamera", u.AddCamera);
    GetText(s, "SaveTableBlob", u.SaveTableBlob);
    // Read through a bool seeded from the default, so the field ends as exactly 0 or 1.
    bool formed = u.IsSeriesFormed != 0;
    GetText(s, "IsSeriesFormed", formed);
    u.IsSeriesFormed = formed ? 1 : 0;
    // An absent key converts the empty text (undetermined).
    std::string wait;
    GetText(s, "WaitLastFrame", wait);
    u.WaitLastFrame = StrToTypeNextFormation(wait);
    return u;
}

// Both catalogue fields are assigned on each call, even without the section, in which case the
// empty text is converted.
void GetCatalogs(TiXmlElement* section, const std::string& name, TAstro& astro) {
    TiXmlElement* c = First(section, name);
    // The photometric catalogue falls back to the astrometric one's text.
    std::string text;
    GetText(c, "INetAstrometric", text);
    astro.INetAstrometric = StrToiCat(text);
    // The text is deliberately not cleared between the two reads; clearing it would remove the
    // fallback.
    GetText(c, "INetPhotometric", text);
    astro.INetPhotometric = StrToiCat(text);
}

// Leaves astro alone when the section is absent, so the catalogues that GetIdentification has
// already stored there survive.
void GetAstroPhotoMetry(TiXmlElement* section, const std::string& name, TAstro& astro) {
    TiXmlElement* a = First(section, name);
    if (!a) return;
    GetText(a, "StarsRejectionThreshold", astro.StarsRejectionThreshold);
    GetText(a, "AstrometryReductionDegree", astro.AstrometryReductionDegree);
    GetText(a, "MarksFromFrame", astro.MarksFromFrame);
    GetText(a, "PercentOfMatching", astro.PercentOfMatching);
    GetText(a, "StarsResearch", astro.StarsResearch);
    GetText(a, "DifferentBetweenAngles", astro.DifferentBetweenAngles);
    GetText(a, "CriticalSNR3forMeasurements", astro.CriticalSNR3forMeasurements);
    GetText(a, "DistanceTo3DVertex", astro.DistanceTo3DVertex);
    GetText(a, "FragmentsNumber", astro.FragmentsNumber);
    GetText(a, "MinPixelScale", astro.MinPixelScale);
    GetText(a, "MaxPixelScale", astro.MaxPixelScale);
    GetText(a, "XCropInitialAstro", astro.XCropInitialAstro);
    GetText(a, "YCropInitialAstro", astro.YCropInitialAstro);
    GetText(a, "use_astrometry_net", astro.use_astrometry_net);
}

// Two subsections fill one record. They write different fields, so the order of the two calls does
// not matter.
TAstro GetIdentification(TiXmlElement* root, const std::string& name) {
    TAstro a;
    TiXmlElement* s = First(root, name);
    GetCatalogs(s, "astroPhotoMetryCatalogs", a);
    GetAstroPhotoMetry(s, "astroPhotoMetry", a);
    return a;
}

TCurves GetCurves(TiXmlElement* root, const std::string& name) {
    TCurves c;
    TiXmlElement* s = First(root, name);
    GetText(s, "InstrBrightFolderPath", c.InstrBrightFolderPath);
    // Enumerated settings are read as text and then converted; starting empty, an absent key hands
    // the converter an empty text.
    std::string size;
    GetText(s, "SetApertureSize", size);
    c.SetApertureSize = StrToTApertureSize(size);
    GetText(s, "ApertureSize", c.ApertureSize);
    GetText(s, "ApertureSizeByFWHM", c.ApertureSizeByFWHM);
    GetText(s, "AAVSOCode", c.AAVSOCode);
    return c;
}

// Most keys go to the header inside the record, but the two zone masks belong to the record
// itself. The MPCcode key is stored as COD.
void GetMPCHeader(TiXmlElement* section, const std::string& name, TMPC& mpc) {
    TiXmlElement* m = First(section, name);
    if (!m) return;
    TMPCReportHeader& h = mpc.Header;
    GetText(m, "MPCcode", h.COD);
    GetText(m, "CON", h.CON);
    GetText(m, "OBS", h.OBS);
    GetText(m, "MEA", h.MEA);
    GetText(m, "TEL", h.TEL);
    GetText(m, "ACK", h.ACK);
    GetText(m, "AC2", h.AC2);
    GetText(m, "NET", h.NET);
    GetText(m, "IsMagnitudeValueToReport", h.IsMagnitudeValueToReport);
    GetText(m, "IsImprovedAccuracy", h.IsImprovedAccuracy);
    GetText(m, "NumberingTracksInZoneMask1", mpc.NumberingTracksInZoneMask1);
    GetText(m, "NumberingTracksInZoneMask2", mpc.NumberingTracksInZoneMask2);
}

TMPC GetReport(TiXmlElement* root, const std::string& name) {
    TMPC m;
    TiXmlElement* s = First(root, name);
    if (s) GetMPCHeader(s, "MPCReport", m);
    return m;
}

// Entries keep document order, and each one starts from a fresh record, so a line missing from one
// set is not filled from the set before it.
std::vector<TTLEstr> GetTLE(TiXmlElement* root, const std::string& name) {
    std::vector<TTLEstr> list;
    TiXmlElement* s = First(root, name);
    TiXmlElement* first = First(s, "TLE");
    // The first TLE element decides for the whole section: if it has no child elements, the list
    // comes back empty and later entries are not visited.
    if (!first || !first->FirstChildElement()) return list;
    for (TiXmlElement* t = first; t; t = t->NextSiblingElement("TLE")) {
        // An entry needs its line elements; an empty or text-only element is no set.
        if (!t->FirstChildElement()) continue;
        TTLEstr e;
        GetText(t, "Line0", e.Line0);
        GetText(t, "Line1", e.Line1);
        GetText(t, "Line2", e.Line2);
        list.push_back(std::move(e));
    }
    return list;
}

// On failure porogs is returned untouched, because the document is opened before the first
// assignment. On success most sections are replaced as whole records, so values from an earlier
// load do not linger in them.
TFuncRes LoadUserConfXML(const std::string& path, TPorogs& porogs, bool loadTLE) {
    TFuncRes result = Res(0, "");
    TvastrelXmlDocument doc(path);
    if (!OpenConf(path, doc, result)) return result;

    TiXmlElement* root = doc.RootElement();
    // The local starts empty, so a configuration without a version clears the previous one instead
    // of keeping it.
    std::string version;
    GetText(root, "Version", version);
    porogs.Version = version;
    std::string service;
    GetText(root, "Service", service);
    porogs.Service = StrToService(service);

    porogs.BasicSettings = GetBasicSettings(root, "basicSettings");
    porogs.Ulmast = GetUlmast(root, "ULMAST");
    // Fills two records: the returned one and, through the reference, QVTDIntraframeThresh. The
    // latter is not reset first, so it keeps earlier values when the section is absent.
    porogs.Fitt = GetIntraFrame(root, "intraframeProcessing", porogs.QVTDIntraframeThresh);
    porogs.MasterFrame = GetBrightnessFrame(root, "intraframeProcessing");
    porogs.Astro = GetIdentification(root, "Identification");
    porogs.VO = GetInterFrameAsteroids(root, "interframeasteroids");
    porogs.InterFrameIC = GetInterFrameIC(root, "interframeasteroids");
    porogs.InterFrameSatellites = GetInterFrameSatellites(root, "interframesatellites");
    porogs.Stacking = GetStacking(root, "autoframestacking");
    porogs.Curves = GetCurves(root, "lightCurves");
    porogs.MPC = GetReport(root, "ReportSettings");
    GetHeaderSettings(root, "HeaderSettings", porogs.HeaderKeys, porogs.FiltersID);
    // Has to follow the assignment of InterFrameSatellites above, which replaces the whole record
    // and would drop the sets.
    if (loadTLE) porogs.InterFrameSatellites.TLEs = GetTLE(root, "TLEs");

    // A master frame that is switched off takes no raw frames.
    TMasterFrame& mf = porogs.MasterFrame;
    // Runs after the master-frame section is read, since both the switches and the lists come from
    // it.
    if (!mf.UseMasterBias) mf.ProcessingRawBias.clear();
    if (!mf.UseMasterDark) mf.ProcessingRawDark.clear();
    if (!mf.UseMasterDarkFlat) mf.ProcessingRawDarkFlat.clear();
    if (!mf.UseMasterFlat) mf.ProcessingRawFlat.clear();

    // Needs the degree just read into Astro: degree 5 sets 21, while a degree without a known
    // count keeps the value Astro already has.
    porogs.Astro.PlateConstantsCount =
        PlateConstantsFor(porogs.Astro.AstrometryReductionDegree, porogs.Astro.PlateConstantsCount);
    return result;
}

// On failure the caller's version string is left unchanged and the result carries the same code as
// a full load.
TFuncRes GetVersionConf(const std::string& path, std::string& version) {
    TFuncRes result = Res(0, "");
    TvastrelXmlDocument doc(path);
    if (!OpenConf(path, doc, result)) return result;
    GetText(doc.RootElement(), "Version", version);
    return result;
}

}  // namespace vastrelUtils
