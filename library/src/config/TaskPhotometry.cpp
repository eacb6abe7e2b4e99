// The photometry (light-curve) task written by the viewer's photometry editor.
#include "TaskNumbers.h"
#include "vastrel/time/Coords.h"
#include "vastrel/files/Paths.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/text/Text.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

using taskread::firstChild;
using taskread::nextSibling;

namespace {

// "V=12.31;B=12.95;": pairs joined by "=", separated by ";". Pieces that are not
// exactly one pair are skipped.
void parseFilters(const std::string& text, std::vector<TFiltrMag>& out) {
    // The separator is appended so that the last pair is closed even when the text does not end in
    // ";".
    std::vector<std::string> pieces;
    Pars9(text + ";", pieces, ";");
    for (const std::string& piece : pieces) {
        std::vector<std::string> parts;
        Pars9(piece + "=", parts, "=");
        // The second part goes through cReal, so "V=12.31" gives 12.31, and a value that does not
        // start with a number is kept with magnitude 0 instead of being skipped.
        if (parts.size() != 2) continue;
        out.push_back(TFiltrMag{parts[0], taskread::cReal(parts[1])});
    }
}

}  // namespace

// A missing file, a failed load and a document without a root each return the default task, so a
// caller cannot tell these cases apart from the result.
TLCTask lLCTask(const std::string& path) {
    TLCTask task;
    if (!FileExists(path)) return task;
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return task;
    TiXmlElement* root = doc.RootElement();
    if (!root) return task;

    GetText(root, "type", task.type);
    GetText(root, "telescope", task.telescope);
    GetText(root, "series", task.series);

    // Several research blocks are merged into one list, in document order.
    for (TiXmlElement* block = firstChild(root, "research"); block; block = nextSibling(block, "research")) {
        for (TiXmlElement* el = firstChild(block, "res"); el; el = nextSibling(el, "res")) {
            TInvestObj obj;
            std::string ra, de;
            GetText(el, "name", obj.name);
            GetText(el, "ra", ra);
            GetText(el, "de", de);
            // Coordinates are stored only as a pair, which keeps obj.ra and obj.de equal in
            // length. An object lacking either one is still added, by name and without a position.
            if (!ra.empty() && !de.empty()) {
                obj.ra.push_back(StrRAToDecimal(ra));
                obj.de.push_back(StrDEToDecimal(de));
            }
            task.research.push_back(obj);
        }
    }

    for (TiXmlElement* block = firstChild(root, "comparison"); block; block = nextSibling(block, "comparison")) {
        for (TiXmlElement* el = firstChild(block, "cmp"); el; el = nextSibling(el, "cmp")) {
            TComparStar star;
            std::string ra, de, filters;
            GetText(el, "name", star.name);
            GetText(el, "ra", ra);
            GetText(el, "de", de);
            // Unlike the research objects, each coordinate stands alone here: an absent one leaves
            // that field at the default of TComparStar.
            if (!ra.empty()) star.ra = StrRAToDecimal(ra);
            if (!de.empty()) star.de = StrDEToDecimal(de);
            GetText(el, "filters", filters);
            if (!filters.empty()) parseFilters(filters, star.filters);
            task.comparison.push_back(star);
        }
    }
    return task;
}

}  // namespace vastrelUtils
