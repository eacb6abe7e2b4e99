// Track light curves, local magnitudes and the instrumental-brightness file.
#include "vastrel/formats/LightCurves.h"

#include <climits>
#include <cstdlib>

#include "SatListsText.h"
#include "vastrel/time/Dates.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

// strtod rules under the C locale: text that is no number gives 0.
double Num(const std::string& text) { return vastrelSatText::StrtodC(text); }

int Int(const std::string& text) {
    // strtol stops at the first character that is no digit and gives 0 when there is none. Where
    // long is wider than int, the value is clamped rather than wrapped.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Pieces of a text; an empty text has none.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> f;
    Pars9(text, f, separator);
    return f;
}

// The day number is converted first and the fraction of the day added after it.
double JulianDate(const TRecLabelPervichka_File& b) { return MJDtoJD(b.date) + b.time; }

}  // namespace

// The tracks follow one another without a separator; the object name in the last column tells
// their rows apart. The label heads the date column.
void SaveLightCurve(const std::string& path, const std::vector<TrackVtorichka>& tracks, const std::string& label) {
    std::vector<std::string> lines{label + "\tapparent\tensemble\tinstrumental\tinstr1000km\tinstrComp\tobject"};
    for (const auto& tr : tracks)
        for (const auto& b : tr.Blobs)
            lines.push_back(Str9(JulianDate(b), 7) + "\t" + Str9(b.m, 5) + "\t" + Str9(b.mEnsemble, 5) + "\t" +
                            Str9(b.mInstr, 5) + "\t" + Str9(b.mInstr1000, 5) + "\t" + Str9(b.mInstrComp, 5) + "\t" +
                            tr.Header.ObjectName + "\t");
    Write(path, lines);
}

void SaveManyInstr(const std::string& path, const TrackVtorichka& track) {
    std::vector<std::string> lines{"JD+time\tm_cat\tmi_psf\tmi_strobe\tm_apert\tmi_apert"};
    for (const auto& b : track.Blobs)
        lines.push_back(Str9(JulianDate(b), 10) + "\t" + Str9(b.m, 3) + "\t" + Str9(b.mInstr, 3));
    Write(path, lines);
}

// The factor scales the whole Julian date, not just its fraction.
void SaveInstrVO(const std::string& path, const TrackVtorichka& track, double factor) {
    std::vector<std::string> lines{"JD\tmi_apert"};
    for (const auto& b : track.Blobs) lines.push_back(Str9(JulianDate(b) * factor, 10) + "\t" + Str9(b.mInstr, 3));
    Write(path, lines);
}

// One magnitude per line and no title, so a value is tied to its entry by line order alone.
void smI(const std::string& path, const std::vector<TLocPhotoBlob>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) lines.push_back(Str9(LocMI(e.Blob), 5));
    Write(path, lines);
}

// The first line holds the value and each later line one frame, as in
// "a.fit:3;7;0.500000;0.250000;0.125000", with a TAB between entries. lInstrMag reads this layout
// back. The folder of the frame name is dropped, so it is not restored on reading.
void sInstrMag(const std::string& path, double value, const std::vector<TFrameBrightnes>& frames) {
    std::vector<std::string> lines{Str9(value, 2)};
    for (const auto& fr : frames) {
        std::string line = ExtractFileName(fr.FrameName, "/") + ":";
        for (size_t k = 0; k < fr.Entries.size(); ++k) {
            const auto& e = fr.Entries[k];
            if (k > 0) line += "\t";
            line += IntToStr(e.N1) + ";" + IntToStr(e.N2) + ";" + Str9(e.V1, 6) + ";" + Str9(e.V2, 6) + ";" +
                    Str9(e.V3, 6);
        }
        lines.push_back(std::move(line));
    }
    Write(path, lines);
}

// Fills the entries from the text after the frame name. Surplus old entries are dropped, and
// fields missing from the text keep their former values: "3;7;0.5" sets N1 to 3, N2 to 7 and V1 to
// 0.5, and leaves V2 and V3 alone.
void PutInstrMag(const std::string& text, TFrameBrightnes& frame) {
    const auto pieces = Split(text, "\t");
    frame.Entries.resize(pieces.size());  // existing entries stay in place
    for (size_t k = 0; k < pieces.size(); ++k) {
        const auto parts = Split(pieces[k], ";");
        TBrightEntry& e = frame.Entries[k];
        // A short entry sets the values it has.
        if (parts.size() > 0) e.N1 = Int(parts[0]);
        if (parts.size() > 1) e.N2 = Int(parts[1]);
        if (parts.size() > 2) e.V1 = Num(parts[2]);
        if (parts.size() > 3) e.V2 = Num(parts[3]);
        if (parts.size() > 4) e.V3 = Num(parts[4]);
    }
}

// A missing or empty file leaves both outputs as they were. A file of one line sets the value and
// leaves the frames untouched.
void lInstrMag(const std::string& path, double& value, std::vector<TFrameBrightnes>& frames) {
    if (!FileExists(path)) return;
    const auto lines = ReadFromFile(path);
    if (lines.empty()) return;
    value = Num(lines[0]);
    if (lines.size() < 2) return;
    // Every line after the first is a frame. Frames already in the list are reused, so their
    // entries can serve as defaults in PutInstrMag.
    frames.resize(lines.size() - 1);
    for (size_t k = 0; k < frames.size(); ++k) {
        const auto pieces = Split(lines[k + 1], ":");
        // A line without ":" is a frame name with no entries.
        frames[k].FrameName = pieces.empty() ? std::string() : pieces[0];
        // An empty text still has to be passed on, because it clears the entries left in a reused
        // frame.
        PutInstrMag(pieces.size() > 1 ? pieces[1] : std::string(), frames[k]);
    }
}

}  // namespace vastrelUtils
