// Range checks of settings that collect their violations in one result record.
#include "TaskNumbers.h"
#include "vastrel/config/SmallSettings.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

constexpr int kOutOfRange = 142;

// Sets the code and appends to the comment without clearing anything, so one record passed through
// several checks collects every violation in call order. Each phrase ends in a blank to part it
// from the next.
void fail(TFuncRes& res, const std::string& phrase) {
    res.code = kOutOfRange;
    res.comment += phrase;
}

}  // namespace

void SetCode142(const std::string& name, const std::string& range, TFuncRes& res) {
    fail(res, name + " out of [" + range + "] ");
}

void CheckDoubleMinMax(const std::string& name, double lower, double upper, double value, TFuncRes& res) {
    // Written as the passing condition so that NaN fails it.
    if (!(lower <= value && value <= upper))
        fail(res, name + "=" + FloatToStr(value) + " out of [" + FloatToStr(lower) + "; " + FloatToStr(upper) + "] ");
}

// The list is both the rule and the message: value 2 against "1,3,5" matches no piece and adds "=2
// out of [1,3,5]" after the name. A match leaves the record alone.
void CheckAstroDegree(const std::string& name, int32_t value, const std::string& list, TFuncRes& res) {
    std::vector<std::string> pieces;
    Pars9(list, pieces, ",");
    for (const std::string& piece : pieces)
        if (taskread::cInt(piece) == value) return;
    fail(res, name + "=" + IntToStr(value) + " out of [" + list + "] ");
}

void CheckiCat(const std::string& name, TSeliNetStarCat cat, TFuncRes& res) {
    // The names in the message are a fixed text, so a catalogue added to the enumeration has to be
    // added there by hand.
    if (cat != iNoCat) return;
    fail(res, name + " out of [TYCHO2, UCAC4, UCAC5, USNOB1, NOMAD1, SDSS9, GAIA2, PanSTARRS1, APASS9, APASS10] ");
}

void CheckBadAreaFrame(const std::string& name, const std::string& area, TFuncRes& res) {
    bool ok = true;
    (void)ParsBadAreaFrame(area, ok);
    if (!ok) fail(res, name + " Should be something like: (10;10-100;100)(300;300-400;400) ");
}

}  // namespace vastrelUtils
