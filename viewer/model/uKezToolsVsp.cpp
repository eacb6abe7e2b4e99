// Texts of the comparison-star query.
#include <cmath>

#include "uKezLanguage.h"
#include "uKezTools.h"

// Builds a list such as "V=12.500;B=13.250": the separator goes in before every value but the
// first, and a NaN adds neither text nor separator.
void AddMagnitude(std::string& text, const std::string& band, double value) {
    if (std::isnan(value)) return;
    if (!text.empty()) text += ";";
    text += FormatDot("%s=%.3f", {band, value});
}

// The ranges do not overlap, so the order of the tests does not matter. A status between them,
// such as 600 or 1100, falls through to the unknown message with its number.
std::string RavikStatusMessage(int32_t status, const std::string& taskIdent) {
    if (status >= 100 && status <= 199)
        return Format(rsravikerrorloadclient, {status}) + "\n" + Format(rstextfilecheckavailability, {"ravikclient.lib"});
    if (status >= 200 && status <= 299) return Format(rsravikerrorprofile, {status});
    if (status >= 300 && status <= 399) return Format(rsravikerrorclient, {status});
    if (status >= 400 && status <= 499) return Format(rsravikerrorserver, {status});
    if (status >= 500 && status <= 599) return Format(rsravikerrorplunch, {status});
    if (status >= 1000 && status <= 1099) return Format(rsravikerrorplugins, {taskIdent, status});
    if (status == 9998 || status == 9999) return Format(rsravikerrorhttpclient, {status, kVspServiceAddress});
    if (status == 10000)
        return Format(rsravikerrorwebserver, {kVspServiceName, status, kVspServiceAddress});
    return Format(rsravikerrorunknown, {status});
}
