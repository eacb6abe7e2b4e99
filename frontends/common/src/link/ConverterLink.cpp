/*
 * Exchanges XML files with a converter program and turns its outcome into TFuncRes values.
 * WriteConvertTask builds the task file from the caller's settings, with one "seria" element per
 * input path; ReadResultList reads the outcomes back, and ReadResultFile keeps the last of them.
 * ReadConfBasics fills the telescope and observatory names from a configuration file. The results
 * made here go through SetFuncRes, which looks up the message for a code, while both XML readers
 * walk their document with VisitElements and collect text with TextContent.
 */
#include "frontends/link/ConverterLink.h"

#include <tinyxml.h>

#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <stdexcept>
#include <system_error>

#include "vastrel/files/Paths.h"
#include "vastrel/io/XmlDocument.h"

namespace {

// The whole text as a number whose decimal separator is `separator`: blanks in front, an
// optional sign, digits with at most one separator, an optional exponent.
bool ReadFloat(const std::string& text, char separator, double& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string s = text.substr(i);
    // from_chars accepts a minus sign but no plus, so a leading plus is dropped first.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    // from_chars also reads "inf" and "nan"; a user's number never looks like that.
    for (char& c : s) {
        // With ',' as separator a '.' is refused, and the other way round. "3,5" fails the point
        // reading and becomes 3.5 in the comma reading, while "1,234.5" fails both.
        if (c == separator) {
            c = '.';
        } else if (c == '.' || !(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == 'e' ||
                                 c == 'E')) {
            return false;
        }
    }
    // Text of blanks alone ends here, so StrToFloatPointOrComma throws for " " although it gives 0
    // for "".
    if (s.empty()) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Leftover text means failure: for "1.2.3" the reading stops after 1.2 and end is short of the
    // text. A number out of range sets ec. `value` is written only on success.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    value = v;
    return true;
}

// Every text below an element, in document order.
std::string TextContent(const TiXmlNode* node) {
    std::string out;
    for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling()) {
        // Comments and other kinds of node add nothing.
        if (const TiXmlText* t = c->ToText())
            out += t->Value();
        else if (c->ToElement())
            out += TextContent(c);
    }
    return out;
}

// StrToInt skips leading spaces only, so a number that the XML sets on a line of its own needs
// this first.
std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Visits every element below `node`, depth first, each before its children.
void VisitElements(const TiXmlNode* node, const std::function<void(const TiXmlElement&)>& visit) {
    // `node` itself is not passed to visit. The parent-first order lets ReadResultList open a
    // result before it meets the values inside it.
    for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling()) {
        if (const TiXmlElement* e = c->ToElement()) {
            visit(*e);
            VisitElements(e, visit);
        }
    }
}

// Starting from an empty result matters for code -1 without a description, where SetFuncRes leaves
// the comment as it was.
TFuncRes MadeRes(int32_t code, const std::string& description = std::string()) {
    TFuncRes res = EmptyFuncRes();
    SetFuncRes(res, code, description);
    return res;
}

}  // namespace

double StrToFloatPointOrComma(const std::string& text) {
    if (text.empty()) return 0;
    double v = 0;
    if (ReadFloat(text, '.', v) || ReadFloat(text, ',', v)) return v;
    throw EConvertError("\"" + text + "\" is an invalid float");
}

std::string ResultCodeText(int32_t code) {
    // Built once, at the first call, and only read after that. A code without an entry, -1 among
    // them, gets the fallback text at the end.
    static const std::map<int32_t, const char*> kTexts = {
        {-3, "invalid control-test parametr"},
        {-2, "another application code"},
        {0, "OK"},
        {1, "Parameter file does not exist"},
        {2, "No result file"},
        {3, "Error Opening File Results"},
        {4, "Error creating file"},
        {5, "Directory not exists"},
        {6, "Exception while opening config file"},
        {7, "Unable to detect configuration file"},
        {100, "QVTClone has timed out. The program closed."},
        {101, "There is not enough free disk space. The program closed."},
        {102, "The program was closed by the users command."},
        {110, "Output directory not exists"},
        {111, "File ULMAST.xml not exists"},
        {112, "Process dir = Input dir"},
        {113, "Frame is service, processing is not possible."},
        {114, "File not available."},
        {115, "The file size changes."},
        {116, "This is a bias frame."},
        {117, "This is a dark frame."},
        {118, "This is a flat frame."},
        {200, "No light frames for processing"},
        {201, "No MBias or MDark frames for processing"},
        {202, "No MFlat frame for processing"},
        {203, "No flat frames for processing"},
        {210, "Master frame and light frames have different sizes"},
        {211, "The frames from which the master frame is made differ in size from the master-bias frame"},
        {212, "The frames from which the master frame is made differ in size from the master-dark frame"},
        {213, "Frames from which the master frame is made differ in size"},
        {214, "Failure during frame alignment program (FHF)"},
        {500, "Focus or pixel-size = 0."},
        {501, "RA0 or DE0 is not defined."},
        {502, "Did not exists file C__."},
        {503, "The number of identified stars is less than a given degree of astrometric polynomial. Try lowering "
              "the astrometric polynomial degree."},
        {504, "The result from the public plate-solving service did not come in time."},
        {505, "Working with the public plate-solving service failed."},
        {506, "Low quality astrometric frame solutions. Frame processing stopped."},
        {507, "The specified path to the local star catalog does not exist, please check the settings."},
        {508, "There is no \"INDEX.DAT\" file in the specified directory. Downloading TYCHO-2 star catalog is not "
              "possible."},
        {509, "There is no \"CATALOG.DAT\" file in the specified directory. Downloading TYCHO-2 star catalog is not "
              "possible."},
        {510, "Failed to load the star catalog. Please check the settings."},
        {600, "The number of measurements is less than five"},
        {601, "The low number of reference measurements"},
        {602, "Error reading fit-frame"},
        {603, "Error in the procedure for starting the fittings"},
        {604, "Error reading fit-head"},
        {605, "Error in the fittings program operation"},
        {700, "IC formation error"},
        {701, "No frames with astrometry"},
        {702, "For a series of frames, a task-file (.LCP) was not found"},
        {703, "Number of frames with astrometry less then 3"},
        {704, "Error while reading task-file"},
        {705, "Error while calculation 61"},
        {800, "Error in the interframe processing module"},
        {801, "Read error result of IC operation"},
        {802, "Failed to load parameters for VO"},
        {803, "Exception when loading static of IC"},
        {804, "Exception when loading index of IC"},
        {805, "Exception when loading result of IC"},
        {806, "Exception when loading the time code"},
        {807, "Running the module for detecting moving objects is not possible. Less than 3 frames available for "
              "processing."},
        {808, "Running the module for detecting moving objects is not possible. Found frames with missing "
              "date/time."},
        {1300, "Downloaded zero stars"},
        {1301, "Crash when loading star catalog, there may be problems with the Internet connection"},
        {1302, "Crash when loading local-star catalog"},
    };
    const auto it = kTexts.find(code);
    return it == kTexts.end() ? "UnknowError" : it->second;
}

// The text follows from the code and the comment carries the detail: code 2 with a path gives "No
// result file" and the path. Without a description the comment repeats the text, except for -1,
// which keeps the comment `res` already had.
void SetFuncRes(TFuncRes& res, int32_t code, const std::string& description) {
    res.code = code;
    res.text = ResultCodeText(code);
    if (!description.empty())
        res.comment = description;
    else if (code != -1)
        res.comment = res.text;
}

// Only the two strings are emptied; `code` keeps the value TFuncRes starts with, so a Result
// without a Code element reports that value.
TFuncRes EmptyFuncRes() {
    TFuncRes res;
    res.text.clear();
    res.comment.clear();
    return res;
}

// The two names are emptied because ReadConfBasics fills them only while they are empty; a default
// left here would win over the file.
TPorogs DesktopPorogs() {
    TPorogs settings;
    settings.BasicSettings.Telescope.clear();
    settings.BasicSettings.Observatory.clear();
    return settings;
}

void AddTextElement(TiXmlDocument&, TiXmlElement* parent, const std::string& name, const std::string& text) {
    // LinkEndChild takes ownership of the node it is given, so nothing is deleted here; the tree
    // goes with its document.
    auto* el = new TiXmlElement(name.c_str());
    el->LinkEndChild(new TiXmlText(text.c_str()));
    parent->LinkEndChild(el);
}

void AddIntElement(TiXmlDocument& document, TiXmlElement* parent, const std::string& name, int32_t value) {
    AddTextElement(document, parent, name, std::to_string(value));
}

void AddBoolElement(TiXmlDocument& document, TiXmlElement* parent, const std::string& name, bool flag) {
    AddTextElement(document, parent, name, flag ? "true" : "false");
}

// Lists the points whose Kept is 0, by zero-based numbers: the track, then its points, each number
// followed by ";", and a blank after the track. Points 1 and 4 of track 0 and point 0 of track 2
// give "0;1;4; 2;0; ". Tracks with nothing removed are left out.
std::string ExclusionText(const TSeriaTrackOrvex& series) {
    std::string text;
    for (size_t j = 0; j < series.Tracks.size(); ++j) {
        std::string removed;
        const auto& points = series.Tracks[j].Points;
        for (size_t k = 0; k < points.size(); ++k)
            if (points[k].Kept == 0) removed += std::to_string(k) + ";";
        if (!removed.empty()) text += std::to_string(j) + ";" + removed + " ";
    }
    return text;
}

void WriteConvertTask(const std::string& taskPath, const std::string& inputformat, const std::string& outputformat,
                      const std::string& originator, const std::string& path_in, const std::string& out_dir,
                      const std::string& outputextension, const std::string& REFERENCE_FRAME,
                      const std::string& PARTICIPANT_1, const std::string& path_res, const std::string& whatSave,
                      const std::string& toSeparateFile, bool autoname, bool longname, bool autoTelescope,
                      int32_t object, int32_t interval, const std::vector<std::string>& listPaths,
                      const TSurveyTrackOrvex& series) {
    vastrelUtils::TvastrelXmlDocument doc(taskPath);
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("quessels");
    doc.LinkEndChild(root);
    AddTextElement(doc, root, "inputformat", inputformat);
    AddTextElement(doc, root, "outputformat", outputformat);
    AddTextElement(doc, root, "originator", originator);
    AddTextElement(doc, root, "REFERENCE_FRAME", REFERENCE_FRAME);
    AddTextElement(doc, root, "path_in", path_in);
    AddTextElement(doc, root, "out_dir", out_dir);
    AddTextElement(doc, root, "outputextension", outputextension);
    AddTextElement(doc, root, "PARTICIPANT_1", PARTICIPANT_1);
    AddBoolElement(doc, root, "autoname", autoname);
    AddBoolElement(doc, root, "longname", longname);
    AddBoolElement(doc, root, "autoTelescope", autoTelescope);
    AddTextElement(doc, root, "whatSave", whatSave);
    AddIntElement(doc, root, "interval", interval);
    AddIntElement(doc, root, "object", object);
    AddTextElement(doc, root, "toSeparateFile", toSeparateFile);
    AddTextElement(doc, root, "path_res", path_res);
    auto* paths = new TiXmlElement("paths");
    root->LinkEndChild(paths);
    // listPaths[i] goes with series[i], so both must be in the same order; records beyond the last
    // path are not written.
    for (size_t i = 0; i < listPaths.size(); ++i) {
        auto* seria = new TiXmlElement("seria");
        paths->LinkEndChild(seria);
        // A series without tracks (or without a record at all) names no filter and no
        // telescope: the reader then takes its defaults.
        static const TSeriaTrackOrvex kNoSeries;
        const TSeriaTrackOrvex& s = i < series.size() ? series[i] : kNoSeries;
        AddTextElement(doc, seria, "path", listPaths[i]);
        // The first track speaks for the whole series; the filter and telescope of later tracks
        // are not looked at.
        AddTextElement(doc, seria, "filtr", s.Tracks.empty() ? std::string() : s.Tracks.front().Filter);
        AddTextElement(doc, seria, "telescope", s.Tracks.empty() ? std::string() : s.Tracks.front().Telescope);
        const std::string excludes = ExclusionText(s);
        // The element is absent, not empty, when no point was removed.
        if (!excludes.empty()) AddTextElement(doc, seria, "excludes", excludes);
    }
    if (!doc.SaveFile()) throw std::runtime_error("Error creating file " + taskPath);
}

// Leaves at least one entry in `list` when it returns, which ReadResultFile relies on. Code 2
// stands for a missing file; code 3 for one that does not load, has no Result below its root, or
// holds a Code that is not an integer.
void ReadResultList(const std::string& resultPath, std::vector<TFuncRes>& list) {
    if (!vastrelUtils::FileExists(resultPath)) {
        list.assign(1, MadeRes(2, resultPath));
        return;
    }
    list.clear();
    vastrelUtils::TvastrelXmlDocument doc(resultPath);
    const TiXmlElement* root = doc.LoadFile() ? doc.RootElement() : nullptr;
    bool readable = root != nullptr;
    if (root) {
        VisitElements(root, [&](const TiXmlElement& el) {
            const std::string name = el.Value();
            if (name == "Result") {
                // The return ends the visit of this element only. Its children come next and fill
                // the entry just added, through list.back().
                list.push_back(EmptyFuncRes());
                return;
            }
            // Values before the first "Result" belong to no result.
            if (list.empty()) return;
            if (name == "Code") {
                try {
                    list.back().code = StrToInt(Trimmed(TextContent(&el)));
                } catch (const EConvertError&) {
                    // One bad Code spoils the whole list: the entries read so far are replaced by
                    // a single code 3 below.
                    readable = false;
                }
            } else if (name == "Comment") {
                // The names do not line up: the file's Comment becomes `text` and its Description
                // becomes `comment`.
                list.back().text = TextContent(&el);
            } else if (name == "Description") {
                list.back().comment = TextContent(&el);
            }
        });
    }
    // A file that tells no outcome must not pass for a success.
    if (!readable || list.empty()) list.assign(1, MadeRes(3));
}

void ReadResultFile(const std::string& resultPath, TFuncRes& res) {
    std::vector<TFuncRes> list;
    ReadResultList(resultPath, list);
    // With several results in the file, the last one stands for the run.
    res = list.back();
}

// Code 0 means that the file was loaded, not that it held the names: either may still be empty.
// With code 6 `settings` is left untouched.
void ReadConfBasics(TFuncRes& res, const std::string& configPath, TPorogs& settings) {
    res = MadeRes(0);
    vastrelUtils::TvastrelXmlDocument doc(configPath);
    const TiXmlElement* root = doc.LoadFile() ? doc.RootElement() : nullptr;
    if (!root) {
        res = MadeRes(6, configPath);
        return;
    }
    auto& basic = settings.BasicSettings;
    VisitElements(root, [&](const TiXmlElement& el) {
        const TiXmlNode* parent = el.Parent();
        // Only direct children of a basicSettings element count; a Telescope anywhere else in the
        // file is passed over.
        if (!parent || !parent->ToElement() || std::string(parent->Value()) != "basicSettings") return;
        const std::string name = el.Value();
        // The first non-empty value wins, and a name the caller had already set is kept.
        if (name == "Telescope" && basic.Telescope.empty()) basic.Telescope = TextContent(&el);
        if (name == "Observatory" && basic.Observatory.empty()) basic.Observatory = TextContent(&el);
    });
}
