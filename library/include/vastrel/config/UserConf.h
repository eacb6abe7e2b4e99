#pragma once
// Reader of the user configuration ("*.conf") of a series and of its sections, and the
// readers of header and filter key lists.
//
// Section readers take the document's root element and the section name and return a
// fresh record: absent or empty elements leave the record's defaults, so nothing of an
// earlier load survives. Null elements are accepted everywhere and read nothing.
#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "vastrel/core/FuncRes.h"
#include "vastrel/records/Porogs.h"

// Filter of the difference-frame detector (TQVTDIntraframeThresh::filter).
enum TFilterType : int32_t { ftCorrCircle = 0, ftGauss = 1, ftOther = 2 };

namespace vastrelUtils {

// The whole configuration into `porogs`, section by section; the TLE list only when
// `loadTLE` is set. 138 for a missing file, 139 for a broken one (record untouched).
TFuncRes LoadUserConfXML(const std::string& path, TPorogs& porogs, bool loadTLE);
// Only the root's "Version"; `version` is unchanged when the element is absent.
TFuncRes GetVersionConf(const std::string& path, std::string& version);

// Every `itemName` child text of the first `listName` element under `element`,
// appended in document order; items without text add nothing.
void GetList(TiXmlElement* element, const std::string& itemName, const std::string& listName,
             std::vector<std::string>& list);

TBasicSettings GetBasicSettings(TiXmlElement* root, const std::string& name);
TUlmast GetUlmast(TiXmlElement* root, const std::string& name);
TAstro GetIdentification(TiXmlElement* root, const std::string& name);
void GetCatalogs(TiXmlElement* section, const std::string& name, TAstro& astro);
void GetAstroPhotoMetry(TiXmlElement* section, const std::string& name, TAstro& astro);
TCurves GetCurves(TiXmlElement* root, const std::string& name);
TMPC GetReport(TiXmlElement* root, const std::string& name);
void GetMPCHeader(TiXmlElement* section, const std::string& name, TMPC& mpc);
std::vector<TTLEstr> GetTLE(TiXmlElement* root, const std::string& name);

// Inter-frame and stacking sections.
TVO GetInterFrameAsteroids(TiXmlElement* root, const std::string& name);
TInterFrameIC GetInterFrameIC(TiXmlElement* root, const std::string& name);
// The TLE list of the result is always empty.
TInterFrameSatellites GetInterFrameSatellites(TiXmlElement* root, const std::string& name);
TStacking GetStacking(TiXmlElement* root, const std::string& name);

// Intra-frame section. Every section element is read in document order; `thresh` is
// filled in place (absent keys keep what it holds).
TFitt GetIntraFrame(TiXmlElement* root, const std::string& name, TQVTDIntraframeThresh& thresh);
void GetArtifactsFilter(TiXmlElement* section, const std::string& name, TFitt& fitt);
void GetImageDetection(TiXmlElement* section, const std::string& name, TFitt& fitt);
bool GetQVTDIntraframeThresh(TiXmlElement* section, const std::string& name, TQVTDIntraframeThresh& thresh,
                             TFitt& fitt);
// Master frames, from the first section element only.
TMasterFrame GetBrightnessFrame(TiXmlElement* root, const std::string& name);
void GetBrightness(TiXmlElement* section, const std::string& name, TMasterFrame& master);
TFilterType StrToFilterType(const std::string& text);

// Header and filter keys of the configuration; both records are replaced whole.
void GetHeaderSettings(TiXmlElement* root, const std::string& name, THeaderKeys& keys, TFiltersID& filters);
THeaderKeys GetHeaderKeys(TiXmlElement* section, const std::string& name);
TFiltersID GetFiltersID(TiXmlElement* section, const std::string& name);

// Key lists in their other layouts; these append to what the records hold.
void HeaderKeyXML(TiXmlElement* element, THeaderKeys& keys);
void FiltrKeyXML(TiXmlElement* element, TFiltersID& filters);
TFuncRes lHeaderKeyXML(const std::string& path, THeaderKeys& keys);
TFuncRes lFiltrKeyXML(const std::string& path, TFiltersID& filters);

}  // namespace vastrelUtils
