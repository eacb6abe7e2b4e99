// Saved answers of VSX queries.
#include "vastrel/formats/VsxQuery.h"

#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

namespace {

// A child element that is missing or empty leaves its field at the default of TVSX.
TVSX ReadStar(TiXmlElement* el) {
    TVSX s;
    GetText(el, "Name", s.Name);
    GetText(el, "AUID", s.AUID);
    GetText(el, "RA2000", s.RA2000);
    GetText(el, "Declination2000", s.Declination2000);
    GetText(el, "ProperMotionRA", s.ProperMotionRA);
    GetText(el, "ProperMotionDec", s.ProperMotionDec);
    GetText(el, "VariabilityType", s.VariabilityType);
    GetText(el, "Period", s.Period);
    std::string maxMag;
    std::string minMag;
    GetText(el, "MaxMag", maxMag);
    GetText(el, "MinMag", minMag);
    // The MinMag text comes first: MinMag "12.5" and MaxMag "10.1" give "12.5-10.1". With both
    // missing the range is a bare "-".
    s.MagRange = minMag + "-" + maxMag;
    GetText(el, "SpectralType", s.SpectralType);
    GetText(el, "Category", s.Category);
    GetText(el, "OID", s.OID);
    GetText(el, "Constellation", s.Constellation);
    return s;
}

}  // namespace

bool LoadVSXQuerry(const std::string& path, std::vector<TVSX>& stars) {
    TvastrelXmlDocument doc(path);
    // This is a TinyXML switch shared by the whole process and it acts during parsing, so it has
    // to be set before LoadFile.
    TiXmlBase::SetCondenseWhiteSpace(false);
    if (!doc.LoadFile()) return false;
    // New stars go after those already in the list, and true means just that the file parsed, even
    // if it held no stars.
    GetVSXObjects(doc.FirstChildElement(), stars);
    return true;
}

void GetVSXObjects(TiXmlElement* element, std::vector<TVSX>& stars) {
    if (!element) return;
    TiXmlElement* first = element->FirstChildElement("VSXObject");
    if (!first || !first->FirstChildElement()) return;
    for (TiXmlElement* el = first; el; el = el->NextSiblingElement("VSXObject")) stars.push_back(ReadStar(el));
}

TVSX GetVSXObject(TiXmlElement* element) {
    TVSX s;
    if (element) GetText(element, "Name", s.Name);
    return s;
}

}  // namespace vastrelUtils
