#pragma once
// Reader of a saved VSX query answer: an XML document whose first element holds one
// "VSXObject" element per variable star.
#include <string>
#include <vector>

#include <tinyxml.h>

#include "vastrel/records/Blob.h"

namespace vastrelUtils {

// Appends the stars of the file to the list (never clears it); false when the file
// cannot be loaded or parsed, and then the list is unchanged.
bool LoadVSXQuerry(const std::string& path, std::vector<TVSX>& stars);
// Appends one star per "VSXObject" child of the element, from the first such child on.
// Nothing is added when that first child has no child element.
void GetVSXObjects(TiXmlElement* element, std::vector<TVSX>& stars);
// A star with only its name read; all defaults for a null element.
TVSX GetVSXObject(TiXmlElement* element);

}  // namespace vastrelUtils
