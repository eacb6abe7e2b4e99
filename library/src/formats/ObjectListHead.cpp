/*
 * Builds the tab-separated header lines of the object lists, writes them to files, and takes such
 * lines apart again. Each header item has the form name:type, with an optional third part such as
 * a unit, and its position is the position of the cell in every row below it. GetColumns reduces a
 * header to its names; MissingColumns uses it to check a file for the columns a caller needs. A
 * first line "v2" may stand before the header, so code that looks for the header has to step over
 * it.
 */
#include <algorithm>
#include <initializer_list>

#include "vastrel/formats/ObjectList.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

// Puts a TAB between items and none after the last: GetColumns would read a closing TAB as one
// more column with an empty name.
std::string Join(std::initializer_list<const char*> items) {
    std::string out;
    for (const char* item : items) {
        if (!out.empty()) out += '\t';
        out += item;
    }
    return out;
}

}  // namespace

// The text is joined on the first call and copied on later ones. ReadList finds cells by column
// name, so the order may change as long as the rows are written in the same order. A name without
// an entry in kRules, such as NBl or Draw, is passed over by the reader.
std::string getHeadTrack() {
    static const std::string head = Join({
        "N:Int", "NBl:Int", "QVTName:Text", "date:Date", "time:Time", "mjd:Float:day", "RA:Float:deg",
        "DE:Float:deg",
        "m:Float:mag", "m_m:Float:mag", "m_rms:Float:mag", "mInstr:Float:mag", "mInstr1000:Float:mag",
        "m_MPC:Float:mag", "MPCChecker:Text", "NORAD:Text",
        "X_bf:Float:pix", "Y_bf:Float:pix", "X_f:Float:pix", "Y_f:Float:pix", "FindOrb:Float:arcsec",
        "LymX:Float", "LymY:Float", "LymXY:Float", "DispX:Float:pix", "DispY:Float:pix", "DispXY:Float:pix",
        "X0:Float:pix", "Y0:Float:pix", "Vx:Float:pix/fr", "Vy:Float:pix/fr",
        "V:Float:arcsec/min", "PA:Float:deg", "V_ra:Float:arcsec/min", "V_de:Float:arcsec/min",
        "SNcorrnotnorm:Float", "corrnorm:Float",
        "A:Float", "Asegm:Float", "Astrob:Float", "SNRafit:Float", "SNRasegm:Float", "SNRpeak:Float",
        "FWHM:Float:pix", "Radius:Float", "SigFit:Float:pix", "RMSFit:Float:ADU",
        "Angle:Float", "Angle_rms:Float", "Exc:Float", "Length:Float", "Length_rms:Float", "Width:Float",
        "iF:Int", "iB:Int", "QVTID:Text", "TrMade:Text",
        "NEORatio:Float", "AccurRaDe:Float:arcsec", "MPC_RMS:Float", "HA:Float", "Draw:Bool",
    });
    return head;
}

std::string getHeadBlob() {
    static const std::string head = Join({
        "date:Date", "time:Time", "RA:Float:deg", "DE:Float:deg", "AccurRaDe:Float:arcsec", "X_f:Float:pix",
        "Y_f:Float:pix", "m:Float:mag", "iF:Int", "A:Float", "Asegm:Float", "Astrob:Float", "Radius:Float",
        "SNRafit:Float", "SNRasegm:Float", "SNRpeak:Float", "FWHM:Float:pix", "SigFit:Float:pix",
        "RMSFit:Float:ADU", "Angle:Float", "Exc:Float", "Length:Float", "Width:Float", "Draw:Bool",
        "Candidates:Text:x_y", "Cast:Text:jd_ra_de_tag",
    });
    return head;
}

std::string getHeadLightCurve() {
    static const std::string head = Join({
        "N:Int", "NBl:Int", "Name:Text", "date:Date", "time:Time", "mjd:Float:day", "time_bjd:Time",
        "bjd:Float:day", "RA:Float:deg", "DE:Float:deg", "X_f:Float:pix", "Y_f:Float:pix", "m:Float:mag",
        "mEnsemble:Float:mag", "mInstr:Float:mag", "mInstrComp:Float:mag", "A:Float", "Asegm:Float",
        "Astrob:Float", "SNRafit:Float", "SNRasegm:Float", "SNRpeak:Float", "filtr:Text", "MTYPE:Text",
        "CNAME:Text", "CMAG:Text", "KNAME:Text", "KMAG:Text", "CHART:Text", "FWHM:Float:pix", "Radius:Float",
        "SigFit:Float:pix", "RMSFit:Float:ADU", "Exc:Float", "Width:Float", "iF:Int", "iB:Int", "QVTID:Text",
        "Draw:Bool",
    });
    return head;
}

std::string getHeadMPC() {
    static const std::string head = Join({
        "N:Int", "NBl:Int", "date:Date", "time:Time", "Name:Text", "RA:Float:deg", "DE:Float:deg",
        "m:Float:mag", "NEORatio:Float", "Draw:Bool",
    });
    return head;
}

std::string getHeadVSX() {
    static const std::string head = Join({
        "N:Int", "type:Text", "Name:Text", "AUID:Text", "RA:Float:deg", "DE:Float:deg", "X:Float:pix",
        "Y:Float:pix", "Const:Text", "VarType:Text", "Period:Text", "MagRange:Text", "Draw:Bool",
    });
    return head;
}

std::string getHeadSAT() {
    static const std::string head = Join({
        "N:Int", "NBl:Int", "date:Date", "time:Time", "noradid:Text", "RA:Float:deg", "DE:Float:degt",
        "Draw:Bool",
    });
    return head;
}

// An empty header stands for the full track header. The version line has to be the first line of
// the file to be recognised, so withVersion fits a file that is still empty.
void sHeadTrack(const std::string& path, bool withVersion, const std::string& header) {
    std::vector<std::string> lines;
    if (withVersion) lines.emplace_back("v2");
    lines.push_back(header.empty() ? getHeadTrack() : header);
    append(path, lines);
}

void sHeadSatTrack(const std::string& path) { Write(path, std::vector<std::string>{"v2", getHeadSAT()}); }

void sMPCHeadTrack(const std::string& path) { Write(path, std::vector<std::string>{"v2", getHeadMPC()}); }

// Takes one comment line of the form "#Note>text". Only the output that belongs to the tag changes
// and the other two keep the caller's values, so the same three strings can be passed for line
// after line.
void ParsComment(const std::string& line, std::string& source, std::string& note, std::string& sequenceId) {
    std::vector<std::string> pieces;
    // The added ">" closes the last piece, so a value at the end of the line is delimited like the
    // others.
    Pars9(line + ">", pieces, ">");
    if (pieces.size() < 2) return;
    if (pieces[0] == "#Source") {
        source = pieces[1];
    } else if (pieces[0] == "#Note") {
        note = pieces[1];
    } else if (pieces[0] == "#Sequenceid") {
        sequenceId = pieces[1];
    }
}

// Entry k names cell k of a row, and empty items are kept so that this holds. An empty header
// gives one column with an empty name.
std::vector<THeadTrack> GetColumns(const std::string& header) {
    std::vector<THeadTrack> columns;
    std::string::size_type start = 0;
    while (true) {
        const auto end = header.find('\t', start);
        const std::string item = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Without a colon, find gives npos and the whole item is the name; "RA:Float:deg" gives
        // "RA".
        columns.push_back(THeadTrack{item.substr(0, item.find(':'))});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return columns;
}

std::vector<std::string> MissingColumns(const std::string& path, const std::vector<std::string>& names) {
    const std::vector<std::string> lines = ReadFromFile(path);
    // The header is looked for in the same place as in ReadList: the second line after "v2",
    // otherwise the first.
    const size_t at = !lines.empty() && lines[0] == "v2" ? 1 : 0;
    std::vector<THeadTrack> columns;
    // With no header line the column list stays empty, so every requested name is reported
    // missing.
    if (at < lines.size()) columns = GetColumns(lines[at]);
    std::vector<std::string> missing;
    for (const std::string& name : names) {
        const bool named = std::any_of(columns.begin(), columns.end(), [&](const THeadTrack& c) { return c.Name == name; });
        if (!named) missing.push_back(name);
    }
    return missing;
}

}  // namespace vastrelUtils
