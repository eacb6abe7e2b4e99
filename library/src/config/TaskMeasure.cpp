// Measurement tasks of mezlar and the hand peak list.
#include "TaskNumbers.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/text/Text.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

using taskread::firstChild;
using taskread::nextSibling;

namespace {

// "JD;RA;DE". A text with fewer than three fields gives no cast at all (zeros) rather
// than a position with a made-up declination.
TCastPoint castOf(const std::string& text) {
    std::vector<std::string> fields;
    Pars9(text, fields, ";");
    if (fields.size() < 3) return TCastPoint{};
    return StrToCast(text);
}

}  // namespace

TParamFittingHAND lParamFittingXML(const std::string& path) {
    TParamFittingHAND task;
    task.Note = path;
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return task;
    TiXmlElement* root = doc.RootElement();
    if (!root) return task;

    GetText(root, "FRAME", task.FRAME);
    GetText(root, "FRAMEINDEX", task.FRAMEINDEX);
    GetText(root, "SEARCHPEAK", task.SEARCHPEAK);
    GetText(root, "CODE", task.CODE);
    GetText(root, "DATA", task.DATA);
    GetText(root, "LEVELSNR", task.LEVELSNR);
    GetText(root, "FORECAST", task.FORECAST);
    GetText(root, "GAMMA", task.GAMMA);

    for (TiXmlElement* marks = firstChild(root, "MARKS"); marks; marks = nextSibling(marks, "MARKS")) {
        for (TiXmlElement* mark = firstChild(marks, "MARK"); mark; mark = nextSibling(mark, "MARK")) {
            coorddoub xy;
            GetText(mark, "X", xy.X);
            GetText(mark, "Y", xy.Y);
            task.MARKS.push_back(xy);
            std::string c1, c2;
            GetText(mark, "CAST1", c1);
            GetText(mark, "CAST2", c2);
            // The pair always exists, so MARKS and Casts keep the same length.
            task.Casts.push_back(TCasts{castOf(c1), castOf(c2)});
        }
    }
    return task;
}

TParamTrackHAND lParamTrackXML(const std::string& path) {
    TParamTrackHAND task;
    task.Note = path;
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return task;
    TiXmlElement* root = doc.RootElement();
    if (!root) return task;

    GetText(root, "FRAMEBASE", task.FRAMEBASE);
    GetText(root, "CODE", task.CODE);
    GetText(root, "DATA", task.DATA);
    for (TiXmlElement* tracks = firstChild(root, "TRACKS"); tracks; tracks = nextSibling(tracks, "TRACKS")) {
        for (TiXmlElement* el = firstChild(tracks, "TRACK"); el; el = nextSibling(el, "TRACK")) {
            TTr tr;  // fresh per TRACK: nothing carries over from the track before
            GetText(el, "NUM", tr.NUM);
            GetText(el, "NAME", tr.NAME);
            GetText(el, "NORAD", tr.NORAD);
            GetText(el, "MPCChecker", tr.MPCChecker);
            GetText(el, "MARKS", tr.MARKS);
            task.TRACKS.push_back(tr);
        }
    }
    return task;
}

namespace {

// One coordinate of a Peak; false (with `res` filled) when it is no 32-bit integer.
bool peakCoord(TiXmlElement* peak, const char* name, const std::string& path, int32_t& out, TFuncRes& res) {
    TiXmlElement* el = peak->FirstChildElement(name);
    const TiXmlNode* node = el ? el->FirstChild() : nullptr;
    const int line = el ? el->Row() : peak->Row();
    std::string why;
    if (!node) {
        why = el ? " is empty" : " is missing";
    } else {
        const std::string text = node->ValueStr();
        switch (taskread::leadingInt32(text, out)) {
            case taskread::IntRead::Ok:
                return true;
            case taskread::IntRead::NoDigits:
                why = " \"" + text + "\" is not a number";
                break;
            case taskread::IntRead::OutOfRange:
                why = " \"" + text + "\" is out of range";
                break;
        }
    }
    res = GetErrCode(5, path + ", line " + IntToStr(line) + ": Peak " + name + why);
    return false;
}

}  // namespace

TManualPeaks ReadPeaks(const std::string& path, bool& ok) {
    TManualPeaks result;
    TvastrelXmlDocument doc(path);
    ok = doc.LoadFile();
    TiXmlElement* root = ok ? doc.RootElement() : nullptr;
    if (!root) {
        ok = false;
        return result;
    }
    TiXmlElement* container = root->FirstChildElement();
    for (TiXmlElement* el = firstChild(container, "Peak"); el; el = nextSibling(el, "Peak")) {
        int32_t x = 0, y = 0;
        // A bad coordinate stops the list but keeps what was read before it.
        if (!peakCoord(el, "X", path, x, result.Res) || !peakCoord(el, "Y", path, y, result.Res)) {
            ok = false;
            return result;
        }
        TRecPeak peak;
        peak.X = x;
        peak.Y = y;
        result.PEAKS.push_back(peak);
    }
    return result;
}

TManualPeaks plManualPeak(const std::string& path, bool& ok) { return ReadPeaks(path, ok); }

}  // namespace vastrelUtils
