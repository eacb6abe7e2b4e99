// Header-key and filter-key lists: the HeaderSettings section of the user
// configuration and the two layouts of their own.
#include <array>
#include <utility>

#include "ConfResult.h"
#include "vastrel/files/Paths.h"
#include "vastrel/config/UserConf.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {
namespace {

using confresult::Res;

using ItemList = std::array<std::pair<const char*, std::vector<std::string>*>, 20>;

// The twenty items in record order with their lists.
ItemList Items(THeaderKeys& k) {
    // The table points into k, so it must not outlive that record. Its names serve as attribute
    // values in HeaderKeyXML and as element tags in lHeaderKeyXML. Keep the array size equal to
    // the number of entries: with fewer entries the rest would be null pointers, which the loops
    // over the table dereference.
    return {{
        {"ExposureTime", &k.ExposureTime}, {"ObservationDate", &k.ObservationDate},
        {"ObservationTime", &k.ObservationTime}, {"Telescope", &k.Telescope},
        {"Filter", &k.Filter}, {"RA", &k.RA}, {"DE", &k.DE}, {"FocalLength", &k.FocalLength},
        {"PixelWidth", &k.PixelWidth}, {"PixelHeight", &k.PixelHeight},
        {"Temperature", &k.Temperature}, {"ImageType", &k.ImageType}, {"Aperture", &k.Aperture},
        {"Instrument", &k.Instrument}, {"Altitude", &k.Altitude}, {"Latitude", &k.Latitude},
        {"Longitude", &k.Longitude}, {"Observer", &k.Observer}, {"XBIN", &k.XBIN}, {"YBIN", &k.YBIN},
    }};
}

// Texts of the element's `item` children, appended in document order.
void AppendItems(TiXmlElement* el, const char* item, std::vector<std::string>& list) {
    // The element must not be null; the callers here pass only elements found by their own loops.
    // A child whose first node is not text is skipped.
    for (TiXmlElement* c = el->FirstChildElement(item); c; c = c->NextSiblingElement(item)) {
        const TiXmlNode* n = c->FirstChild();
        if (n && n->ToText()) list.push_back(n->ValueStr());
    }
}

// The reader's name goes into the comment for a missing file, which shows which of the two layouts
// was asked for. On success result stays as the caller set it.
bool OpenKeys(const std::string& path, const std::string& reader, TvastrelXmlDocument& doc, TFuncRes& result) {
    if (!FileExists(path)) {
        result = Res(138, reader + "=" + path);
        result.items.push_back(result.comment);
        return false;
    }
    if (!doc.LoadFile()) {
        result = Res(139, path);
        result.items.push_back(path);
        return false;
    }
    return true;
}

}  // namespace

// Starts from an empty record, so a key list missing from the section stays empty. Each list is an
// element named after its item, with its texts in string children.
THeaderKeys GetHeaderKeys(TiXmlElement* section, const std::string& name) {
    THeaderKeys k;
    TiXmlElement* h = section ? section->FirstChildElement(name.c_str()) : nullptr;
    if (!h) return k;
    // Instrument is not among the configuration's keys.
    GetList(h, "string", "ExposureTime", k.ExposureTime);
    GetList(h, "string", "ObservationDate", k.ObservationDate);
    GetList(h, "string", "ObservationTime", k.ObservationTime);
    GetList(h, "string", "Telescope", k.Telescope);
    GetList(h, "string", "Filter", k.Filter);
    GetList(h, "string", "RA", k.RA);
    GetList(h, "string", "DE", k.DE);
    GetList(h, "string", "FocalLength", k.FocalLength);
    GetList(h, "string", "PixelWidth", k.PixelWidth);
    GetList(h, "string", "PixelHeight", k.PixelHeight);
    GetList(h, "string", "Temperature", k.Temperature);
    GetList(h, "string", "XBIN", k.XBIN);
    GetList(h, "string", "YBIN", k.YBIN);
    GetList(h, "string", "ImageType", k.ImageType);
    GetList(h, "string", "Observer", k.Observer);
    GetList(h, "string", "Aperture", k.Aperture);
    GetList(h, "string", "Latitude", k.Latitude);
    GetList(h, "string", "Longitude", k.Longitude);
    GetList(h, "string", "Altitude", k.Altitude);
    return k;
}

TFiltersID GetFiltersID(TiXmlElement* section, const std::string& name) {
    TFiltersID f;
    // The filter set of this layout is fixed, and Spellings[i] belongs to Filters[i]. Both are
    // sized before the section is checked, so an absent section still gives four filters with
    // empty lists.
    f.Filters = {"R", "V", "B", "I"};
    f.Spellings.resize(f.Filters.size());
    if (!section) return f;
    // Several elements of the name add up, because GetList appends: "v" under V in the first and
    // "Johnson V" under V in the second both end up in Spellings[1].
    for (TiXmlElement* e = section->FirstChildElement(name.c_str()); e; e = e->NextSiblingElement(name.c_str()))
        for (size_t i = 0; i < f.Filters.size(); ++i) GetList(e, "string", f.Filters[i], f.Spellings[i]);
    return f;
}

// Both outputs are replaced even when the section is absent; keys are then empty and filters are
// the four fixed names without spellings.
void GetHeaderSettings(TiXmlElement* root, const std::string& name, THeaderKeys& keys, TFiltersID& filters) {
    TiXmlElement* s = root ? root->FirstChildElement(name.c_str()) : nullptr;
    keys = GetHeaderKeys(s, "headerKeys");
    filters = GetFiltersID(s, "filterKeys");
}

// Reads the layout where the item is named by an attribute: <key
// name="RA"><string>OBJCTRA</string></key> appends "OBJCTRA" to keys.RA. Lists already filled are
// kept and extended.
void HeaderKeyXML(TiXmlElement* element, THeaderKeys& keys) {
    if (!element) return;
    const ItemList items = Items(keys);
    for (TiXmlElement* key = element->FirstChildElement("key"); key; key = key->NextSiblingElement("key")) {
        const char* itemName = key->Attribute("name");
        if (!itemName) continue;
        // The name must match exactly, including case. An unknown name passes through the loop
        // without effect, and the break is enough because the item names are distinct.
        for (const auto& [item, list] : items)
            if (std::string(itemName) == item) {
                AppendItems(key, "string", *list);
                break;
            }
    }
}

// Reads the layout where the item name is the tag itself: <RA><string>OBJCTRA</string></RA>
// directly under the root. Existing texts in keys are kept.
TFuncRes lHeaderKeyXML(const std::string& path, THeaderKeys& keys) {
    TFuncRes result = Res(0, "");
    TvastrelXmlDocument doc(path);
    if (!OpenKeys(path, "lHeaderKeyXML", doc, result)) return result;
    TiXmlElement* root = doc.RootElement();
    // A document without a root counts as success with nothing to add.
    if (!root) return result;
    for (const auto& [item, list] : Items(keys))
        for (TiXmlElement* e = root->FirstChildElement(item); e; e = e->NextSiblingElement(item))
            AppendItems(e, "string", *list);
    return result;
}

// Unlike GetFiltersID, the filter names are not fixed here: each child tag is a name, and its
// header children are the spellings.
void FiltrKeyXML(TiXmlElement* element, TFiltersID& filters) {
    if (!element) return;
    for (TiXmlElement* c = element->FirstChildElement(); c; c = c->NextSiblingElement())
        filters.Filters.push_back(c->ValueStr());
    // Sized only once all names are collected, so that the index used below is valid in both
    // lists.
    filters.Spellings.resize(filters.Filters.size());
    for (size_t i = 0; i < filters.Filters.size(); ++i) {
        // The pointer stays valid through the inner loop because Filters is no longer changed at
        // this point.
        const char* n = filters.Filters[i].c_str();
        for (TiXmlElement* c = element->FirstChildElement(n); c; c = c->NextSiblingElement(n))
            AppendItems(c, "header", filters.Spellings[i]);
    }
}

// A null root needs no check here, since FiltrKeyXML returns at once for it and the result stays
// at code 0.
TFuncRes lFiltrKeyXML(const std::string& path, TFiltersID& filters) {
    TFuncRes result = Res(0, "");
    TvastrelXmlDocument doc(path);
    if (!OpenKeys(path, "lFiltrKeyXML", doc, result)) return result;
    FiltrKeyXML(doc.RootElement(), filters);
    return result;
}

}  // namespace vastrelUtils
