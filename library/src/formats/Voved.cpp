/*
 * Writes measured tracks as a VOVED text report and, separately, reads name pairs from an XML
 * header list. The report starts with three heading lines, followed by a numbered block per track
 * whose rows come from MeasurementLine. The lines are gathered in memory and handed to Write in
 * one go at the end.
 */
#include "vastrel/formats/Voved.h"

#include <set>

#include "MpcFields.h"
#include "vastrel/time/Coords.h"
#include "vastrel/time/Dates.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

namespace {

// Two integer digits; a negative magnitude keeps its sign instead ("-1.0", not "0-1.0").
std::string MagText(double m) {
    std::string s = Str9(m, 1);
    // A text such as "9.5" becomes "09.5", while "12.3" has four characters and passes unchanged.
    if (s.size() == 3 && s[1] == '.') s = "0" + s;
    return s;
}

std::string MeasurementLine(const TRecLabelPervichka_File& p) {
    // A time rounded up to midnight belongs to the next date.
    const vastrelFixedText::DayText when = vastrelFixedText::DayAndTime(p.date, p.time, 2, ":");
    return MJDToDateTEL(static_cast<int>(when.day)) + " " + when.time + "  " +
           vastrelFixedText::RAText(p.RA, 2, ":") + " " + DEToStr(p.DE, 2, ".", true) + " 001 " + MagText(p.m);
}

}  // namespace

void sVOVED(const std::string& path, const std::vector<TrackVtorichka>& tracks) {
    // The heading takes its telescope from the first track, so an empty list must leave here; no
    // file is written then.
    if (tracks.empty()) return;
    std::vector<std::string> lines{"Measurements", tracks.front().Header.Telescope, "conversion"};
    int number = 0;
    for (const TrackVtorichka& t : tracks) {
        const THeadTrVtor& h = t.Header;
        lines.push_back(IntToStr(++number));
        lines.emplace_back();
        lines.emplace_back("#VOVED   #INTER");
        // The two names fall back separately: with Text5 empty and Text6 "B", the line reads
        // ObjectName, a space, then "B".
        lines.push_back((h.Text5.empty() ? h.ObjectName : h.Text5) + " " + (h.Text6.empty() ? h.ObjectName : h.Text6));
        lines.emplace_back("   Data        UT           CU           DE      RMS  m");
        for (const TRecLabelPervichka_File& p : t.Blobs) lines.push_back(MeasurementLine(p));
    }
    Write(path, lines);
}

void lHeadersVOVED(const std::string& path, std::vector<TSSMASHAED>& list) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return;
    TiXmlElement* root = doc.FirstChildElement();
    if (!root) return;
    // Each entry once, in document order, whether or not entries share a name.
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        // A fresh pair per entry matters because GetText leaves its target untouched when the tag
        // is missing; a reused one would carry over the previous entry's text.
        TSSMASHAED pair;
        GetText(e, "addtofilename", pair.addtofilename);
        GetText(e, "telescop", pair.telescop);
        list.push_back(std::move(pair));
    }
}

}  // namespace vastrelUtils
