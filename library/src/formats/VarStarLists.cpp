// VSX variable-star lists and VSP comparison-star lists.
#include "vastrel/formats/VarStarLists.h"

#include <cstdlib>

#include "SatListsText.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

// strtod rules under the C locale: text that is no number gives 0.
double Num(const std::string& text) { return vastrelSatText::StrtodC(text); }

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    Pars9(line + "\t", f, "\t");
    return f;
}

// Lines of a list file whose first line is its heading, with the list resized to the
// lines after it (existing entries stay in place); a file without lines clears the list
// and a missing file leaves it as it is.
template <class T>
std::vector<std::string> ListLines(const std::string& path, std::vector<T>& list) {
    if (!FileExists(path)) return {};
    auto lines = ReadFromFile(path);
    if (lines.empty()) list.clear();
    else list.resize(lines.size() - 1);
    return lines;
}

}  // namespace

void SaveVSX(const std::string& path, const std::vector<TVSX>& stars) {
    std::vector<std::string> lines{"v2",
                                   "N:Int\ttype:Text\tName:Text\tAUID:Text\tRA:Float:deg\tDE:Float:deg\tX:Float:pix\t"
                                   "Y:Float:pix\tConst:Text\tVarType:Text\tPeriod:Text\tMagRange:Text\tDraw:Bool"};
    int n = 0;
    for (const auto& s : stars) {
        ++n;
        lines.push_back(IntToStr(n) + "\t" + s.SpectralType + "\t" + s.Name + "\t" + s.AUID + "\t" +
                        FloatToStr(s.RA2000) + "\t" + FloatToStr(s.Declination2000) + "\t" + FloatToStr(s.X) + "\t" +
                        FloatToStr(s.Y) + "\t" + s.Constellation + "\t" + s.VariabilityType + "\t" + s.Period + "\t" +
                        s.MagRange + "\t1");
    }
    Write(path, lines);
}

std::vector<TVSX> LoadVSX(const std::string& path) {
    std::vector<TVSX> out;
    if (!FileExists(path)) return out;
    const auto lines = ReadFromFile(path);
    for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;  // a blank line is no star
        const auto f = Fields(lines[i]);
        // A short row fills the fields it has.
        auto at = [&f](size_t k) -> std::string { return k < f.size() ? f[k] : std::string(); };
        TVSX s;
        s.SpectralType = at(1);
        s.Name = at(2);
        s.AUID = at(3);
        s.RA2000 = Num(at(4));
        s.Declination2000 = Num(at(5));
        s.X = Num(at(6));
        s.Y = Num(at(7));
        s.Constellation = at(8);
        s.VariabilityType = at(9);
        s.Period = at(10);
        s.MagRange = at(11);
        s.Spare = -1000.0;
        out.push_back(std::move(s));
    }
    return out;
}

void lListVSX(const std::string& path, std::vector<TVSX>& stars) {
    const auto lines = ListLines(path, stars);
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        const auto f = lines[k + 1].empty() ? std::vector<std::string>{} : Fields(lines[k + 1]);
        TVSX& s = stars[k];
        double* nums[] = {&s.RA2000, &s.Declination2000};
        std::string* texts[] = {&s.SpectralType, &s.Name,  &s.AUID,
                                &s.Constellation, &s.VariabilityType, &s.Period, &s.MagRange};
        for (size_t j = 0; j < f.size() && j < 9; ++j) {
            if (j < 2) *nums[j] = Num(f[j]);
            else *texts[j - 2] = f[j];
        }
    }
}

void lListSeqcharts(const std::string& path, std::vector<TSeqcharts>& stars) {
    const auto lines = ListLines(path, stars);
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        const auto f = lines[k + 1].empty() ? std::vector<std::string>{} : Fields(lines[k + 1]);
        TSeqcharts& s = stars[k];
        // Ra, De, Sequence, AUID, Label, U, B, V, BV, Rc, Ic, J, H, K, Z, Comments.
        std::string* texts[] = {&s.Sequence, &s.AUID, &s.Label};
        double* mags[] = {&s.U, &s.B, &s.V, &s.BV, &s.Rc, &s.Ic, &s.J, &s.H, &s.K, &s.Z};
        for (size_t j = 0; j < f.size() && j < 16; ++j) {
            if (j == 0) s.Ra = Num(f[j]);
            else if (j == 1) s.De = Num(f[j]);
            else if (j < 5) *texts[j - 2] = f[j];
            else if (j < 15) *mags[j - 5] = Num(f[j]);
            else s.Comments = f[j];
        }
    }
}

std::vector<TRecVSP> lVSP(const std::string& path) {
    std::vector<TRecVSP> out;
    if (!FileExists(path)) return out;
    const auto lines = ReadFromFile(path);
    for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const auto f = Fields(lines[i]);
        auto at = [&f](size_t k) -> std::string { return k < f.size() ? f[k] : std::string(); };
        // Row number, Sequence, AUID, Ra, De, Label, U ... Z (eleven), Comments.
        TRecVSP s;
        s.Col2 = at(1);
        s.Col3 = at(2);
        s.Col1 = Num(at(3));
        s.Col5 = Num(at(4));
        s.Col6 = at(5);
        for (size_t m = 0; m < 11; ++m) {
            const std::string t = at(6 + m);
            if (t != "Nan") s.Values[m] = Num(t);
        }
        s.Extra = at(17);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace vastrelUtils
