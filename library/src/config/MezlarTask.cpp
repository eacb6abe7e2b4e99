/*
 * Exchanges work with a separate program through files: the writers put a task into an XML file
 * with a MEZLAR root, and the readers take back an XML list of results and tab-separated data
 * files. The writers build a TinyXML tree and hand it to Save, which gives it to a document that
 * frees it. Numbers are written and parsed independently of the locale, so both sides see a
 * decimal point. The readers return false with a text in error; since the data readers fill their
 * outputs as they go, those are meant to be used only after true.
 */
#include "vastrel/config/MezlarTask.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <tinyxml.h>

#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

namespace {

// LinkEndChild makes the parent the owner of the node, which is why nodes are created with new and
// not deleted here. A node on the stack would be freed twice.
void AddText(TiXmlElement* parent, const std::string& name, const std::string& text) {
    auto* e = new TiXmlElement(name);
    e->LinkEndChild(new TiXmlText(text));
    parent->LinkEndChild(e);
}

void AddInt(TiXmlElement* parent, const std::string& name, int32_t value) {
    AddText(parent, name, std::to_string(value));
}

void AddNumber(TiXmlElement* parent, const std::string& name, double value) {
    AddText(parent, name, FloatToStrDot(value));
}

void AddXY(TiXmlElement* mark, const TMezlarMark& m) {
    AddNumber(mark, "X", m.X);
    AddNumber(mark, "Y", m.Y);
}

// Takes over root: the document deletes it on leaving this function, whether or not the save
// succeeded. Callers must finish the tree first and not touch any of its nodes afterwards.
bool Save(const std::string& path, TiXmlElement* root) {
    TvastrelXmlDocument doc(path);
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    doc.LinkEndChild(root);
    return doc.SaveFile();
}

std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // A text of blanks only has no first character to keep. Without this return, substr would get
    // npos as its start and throw std::out_of_range.
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Empty cells are kept, so a line always gives one cell more than it has tabs: "a", tab, tab, "b"
// gives "a", "" and "b", and an empty line gives one empty cell. The column checks of the data
// readers rely on this.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return cells;
}

// Accepts a text only if all of it, blanks at the ends aside, is one finite number: "12.5" passes,
// "12.5x" does not. value may already have been overwritten when the answer is false, as with
// "12.5x", which stores 12.5 first.
bool ParseNumber(const std::string& text, double& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // std::from_chars takes a minus sign but not a plus, so "+3.5" would be refused without this
    // step.
    if (*first == '+') ++first;
    const auto r = std::from_chars(first, last, value);
    // from_chars also reads "inf" and "nan" as valid numbers; isfinite keeps them out of the
    // coordinates.
    return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

}  // namespace

// Gives the shortest text that reads back as exactly the same double, so 0.1 is written "0.1". The
// buffer is larger than any such text, which is why the error code is not looked at.
std::string FloatToStrDot(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// WriteTracksTask calls this once for the task's MARKS entry and once to write the file, so the
// two agree only because both use it. The number alone tells the files apart: tracks of one task
// with equal Num would share a file.
std::string MezlarMarksPath(const std::string& taskPath, int32_t num) {
    return ExtractPath(taskPath) + "/" + MezlarMarksPrefix + std::to_string(num) + ".data";
}

bool WritePeakTask(const std::string& taskPath, const TMezlarPeakTask& task) {
    auto* root = new TiXmlElement("MEZLAR");
    AddText(root, "FRAME", task.Frame);
    AddInt(root, "SEARCHPEAK", task.SearchPeak);
    auto* marks = new TiXmlElement("MARKS");
    auto* mark = new TiXmlElement("MARK");
    AddXY(mark, task.Mark);
    marks->LinkEndChild(mark);
    root->LinkEndChild(marks);
    AddText(root, "DATA", task.Data);
    AddText(root, "CODE", task.Code);
    return Save(taskPath, root);
}

bool WriteMarksTask(const std::string& taskPath, const TMezlarMarksTask& task) {
    auto* root = new TiXmlElement("MEZLAR");
    AddText(root, "FRAME", task.Frame);
    AddInt(root, "FRAMEINDEX", task.FrameIndex);
    AddInt(root, "SEARCHPEAK", task.SearchPeak);
    AddNumber(root, "LEVELSNR", task.LevelSNR);
    AddText(root, "FORECAST", task.Forecast ? "true" : "false");
    AddNumber(root, "GAMMA", task.Gamma);
    auto* marks = new TiXmlElement("MARKS");
    for (const TMezlarMark& m : task.Marks) {
        auto* mark = new TiXmlElement("MARK");
        // Casts are used only when both are present. A forecast mark lacking either one falls back
        // to X and Y, and a single cast is dropped, so X and Y should be set for such marks.
        if (task.Forecast && !m.Cast1.empty() && !m.Cast2.empty()) {
            AddText(mark, "CAST1", m.Cast1);
            AddText(mark, "CAST2", m.Cast2);
        } else {
            AddXY(mark, m);
        }
        marks->LinkEndChild(mark);
    }
    root->LinkEndChild(marks);
    AddText(root, "DATA", task.Data);
    AddText(root, "CODE", task.Code);
    return Save(taskPath, root);
}

// Writes the task file first, then one marks file per track, then the data file with its two head
// lines, the same two that ReadTracksData expects at the top. A failure on the way returns false
// but leaves the files written so far in place.
bool WriteTracksTask(const std::string& taskPath, const TMezlarTracksTask& task) {
    auto* root = new TiXmlElement("MEZLAR");
    AddText(root, "FRAMEBASE", task.FrameBase);
    auto* tracks = new TiXmlElement("TRACKS");
    for (const TMezlarTrack& t : task.Tracks) {
        auto* track = new TiXmlElement("TRACK");
        AddInt(track, "NUM", t.Num);
        AddText(track, "NAME", t.Name);
        // IdName becomes the element's tag, so it has to be a valid XML name; an empty one is
        // written as NORAD.
        AddText(track, t.IdName.empty() ? "NORAD" : t.IdName, t.IdText);
        AddText(track, "MARKS", MezlarMarksPath(taskPath, t.Num));
        tracks->LinkEndChild(track);
    }
    root->LinkEndChild(tracks);
    AddText(root, "DATA", task.Data);
    AddText(root, "CODE", task.Code);
    if (!Save(taskPath, root)) return false;

    try {
        for (const TMezlarTrack& t : task.Tracks) Write(MezlarMarksPath(taskPath, t.Num), t.MarkLines);
        Write(task.Data, std::vector<std::string>{task.VersionLine, task.HeaderLine});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// All or nothing: one bad entry clears the results gathered before it. A root without child
// elements is still a success with an empty list, so callers that expect a result must check the
// size.
bool ReadMezlarResults(const std::string& resultPath, std::vector<TMezlarResult>& results, std::string& error) {
    results.clear();
    TvastrelXmlDocument doc(resultPath);
    if (!FileExists(resultPath)) {
        error = "result file not found: " + resultPath;
        return false;
    }
    if (!doc.LoadFile() || !doc.RootElement()) {
        error = "result file cannot be read: " + resultPath;
        return false;
    }
    int index = 0;
    // Takes every child element of the root as a result, whatever its name. The index quoted in
    // error messages counts from zero.
    for (TiXmlElement* r = doc.RootElement()->FirstChildElement(); r; r = r->NextSiblingElement(), ++index) {
        TMezlarResult res;
        std::string texts[3];
        const char* names[3] = {"Code", "Comment", "Description"};
        for (int i = 0; i < 3; ++i) {
            TiXmlElement* e = r->FirstChildElement(names[i]);
            const char* t = e ? e->GetText() : nullptr;
            // An element that is there but empty counts as missing, because GetText returns null
            // for it. An empty Comment therefore fails the whole read.
            if (!t || !*t) {
                error = "result " + std::to_string(index) + " has no " + names[i] + ": " + resultPath;
                results.clear();
                return false;
            }
            texts[i] = t;
        }
        char* end = nullptr;
        const long code = std::strtol(texts[0].c_str(), &end, 10);
        // The first test catches a text with no digits, the second one with something after them,
        // such as "12a", where strtol stops at the "a".
        if (end == texts[0].c_str() || *end != '\0') {
            error = "result " + std::to_string(index) + " has a Code that is no integer: " + resultPath;
            results.clear();
            return false;
        }
        res.Code = static_cast<int32_t>(code);
        res.Comment = texts[1];
        res.Description = texts[2];
        results.push_back(std::move(res));
    }
    return true;
}

bool ReadPeakData(const std::string& dataPath, double& x, double& y, std::string& error) {
    const std::vector<std::string> lines = ReadFromFile(dataPath);
    if (lines.empty()) {
        error = "data file missing or empty: " + dataPath;
        return false;
    }
    const std::vector<std::string> cells = SplitTabs(lines.front());
    // Only the first line of the file counts. The cells are parsed in turn, so when Y is bad x has
    // already been replaced.
    if (cells.size() != 2 || !ParseNumber(cells[0], x) || !ParseNumber(cells[1], y)) {
        error = "data file line is not X<tab>Y: " + dataPath;
        return false;
    }
    return true;
}

// On failure data keeps what was read up to the bad line, unlike ReadMezlarResults, which empties
// its list.
bool ReadMarksData(const std::string& dataPath, TMezlarMarksData& data, std::string& error) {
    data = TMezlarMarksData{};
    const std::vector<std::string> lines = ReadFromFile(dataPath);
    if (lines.empty()) {
        error = "data file missing or empty: " + dataPath;
        return false;
    }
    data.Columns = SplitTabs(lines.front());
    for (size_t i = 0; i < data.Columns.size(); ++i) {
        // rfind with position 0 can match only at the start, so this is a prefix test: "Cast"
        // followed by anything qualifies. If several headings match, the last one is kept.
        if (data.Columns[i].rfind("Cast", 0) == 0) data.CastColumn = static_cast<int32_t>(i);
        if (data.Columns[i].rfind("Candidates", 0) == 0) data.CandidatesColumn = static_cast<int32_t>(i);
    }
    if (data.CastColumn < 0 || data.CandidatesColumn < 0) {
        error = "data file header lacks the Cast or Candidates column: " + dataPath;
        return false;
    }
    for (size_t l = 1; l < lines.size(); ++l) {
        std::vector<std::string> cells = SplitTabs(lines[l]);
        // Every row must be as wide as the header, so that CastColumn and CandidatesColumn are
        // valid indexes into it. A blank line splits into one cell and is refused, since the
        // header has at least two columns here.
        if (cells.size() != data.Columns.size()) {
            error = "data file line " + std::to_string(l + 1) + " has " + std::to_string(cells.size()) +
                    " cells instead of " + std::to_string(data.Columns.size()) + ": " + dataPath;
            return false;
        }
        data.Rows.push_back(std::move(cells));
    }
    return true;
}

// After the two head lines, each "---" closes a track. The lines a, b, "---", "---", c give three
// tracks: a and b, an empty one, and c. Closing an empty track still adds it, so positions in
// Tracks match the order of the blocks in the file.
bool ReadTracksData(const std::string& dataPath, TMezlarTracksData& data, std::string& error) {
    data = TMezlarTracksData{};
    const std::vector<std::string> lines = ReadFromFile(dataPath);
    if (lines.size() < 2) {
        error = "data file has no head lines: " + dataPath;
        return false;
    }
    data.VersionLine = lines[0];
    data.HeaderLine = lines[1];
    std::vector<std::string> current;
    for (size_t l = 2; l < lines.size(); ++l) {
        if (lines[l] == "---") {
            data.Tracks.push_back(std::move(current));
            // A moved-from vector is valid but its contents are unspecified; clearing it makes
            // sure the next track starts empty.
            current.clear();
        } else if (!lines[l].empty()) {
            current.push_back(lines[l]);
        }
    }
    // The last track may lack its closing line. The test for emptiness keeps a file that ends in
    // "---" from gaining an extra empty track.
    if (!current.empty()) data.Tracks.push_back(std::move(current));
    return true;
}

}  // namespace vastrelUtils
