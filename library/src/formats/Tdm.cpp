#include "vastrel/formats/Tdm.h"

#include <cmath>

#include "SatListsText.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

using vastrelSatText::TdmEpoch;

namespace {

std::string Epoch(const TRecLabelPervichka_File& b) { return TdmEpoch(b.date, b.time); }

// -1 is the system's unknown magnitude (no photometric plate); written as a MAG it would
// read as a measured one.
bool HasMagnitude(const TRecLabelPervichka_File& b) { return std::isfinite(b.m) && b.m != -1; }

}  // namespace

void sTDM(const std::string& path, const std::vector<TrackVtorichka>& tracks) {
    if (tracks.empty()) return;
    std::vector<std::string> lines;
    // MAG came with version 2.0 of the message (CCSDS 503.0-B-2); a 1.0 reader would
    // refuse the data lines that carry it.
    lines.push_back("CCSDS_TDM_VERS = 2.0");
    lines.push_back("CREATION_DATE = " + vastrelSatText::UtcNow());
    lines.push_back("ORIGINATOR = " + tracks.front().Header.Observatory);
    for (const auto& t : tracks) {
        const auto& blobs = t.Blobs;
        lines.push_back("META_START");
        lines.push_back("TIME_SYSTEM = UTC");
        // A track without measurements has no time span: both times stay empty.
        lines.push_back("START_TIME = " + (blobs.empty() ? std::string() : Epoch(blobs.front())));
        lines.push_back("STOP_TIME = " + (blobs.empty() ? std::string() : Epoch(blobs.back())));
        lines.push_back("PARTICIPANT_1 = " + t.Header.Telescope);
        lines.push_back("PARTICIPANT_2 = " + t.Header.ObjectName);
        lines.push_back("MODE = SEQUENTIAL");
        lines.push_back("PATH = 2,1");
        lines.push_back("ANGLE_TYPE = RADEC");
        lines.push_back("REFERENCE_FRAME = " + t.Header.ReferenceFrame);
        lines.push_back("META_STOP");
        lines.push_back("DATA_START");
        for (const auto& b : blobs) {
            const std::string e = Epoch(b);
            lines.push_back("ANGLE_1 = " + e + " " + Str9(b.RA, 7));
            lines.push_back("ANGLE_2 = " + e + " " + Str9(b.DE, 7));
            if (HasMagnitude(b)) lines.push_back("MAG = " + e + " " + Str9(b.m, 4));
        }
        lines.push_back("DATA_STOP");
    }
    Write(path, lines);
}

std::vector<TrackVtorichka> lTDM(const std::string& path) {
    std::vector<TrackVtorichka> result;
    std::string originator;
    std::string participant1;
    std::string participant2;
    std::size_t segments = 0;
    TRecLabelPervichka_File meas;
    int number = 0;
    // The line of the open DATA_START (0: none): a file that ends inside a data block was cut.
    int dataStart = 0;
    // A measurement whose ANGLE_1 is read and whose MAG line has not come: one without a
    // magnitude is complete at the next ANGLE_1 or at the end of its data block.
    int pendingLine = 0;
    bool hasDE = false;
    const auto fail = [&](const std::string& why) {
        ThrowErrCode(5, path + ": line " + std::to_string(number) + ": " + why);
    };
    const auto complete = [&](double m) {
        if (pendingLine == 0) fail("MAG without the ANGLE_1 of its measurement");
        // A measurement never takes an angle it was not given, nor one of the measurement before.
        if (!hasDE) fail("the measurement of line " + std::to_string(pendingLine) + " has no ANGLE_2");
        meas.m = m;
        result.back().Blobs.push_back(meas);
        meas = TRecLabelPervichka_File();
        pendingLine = 0;
        hasDE = false;
    };
    for (const auto& line : ReadFromFile(path)) {
        ++number;
        std::vector<std::string> kv = vastrelSatText::Fields(line, " = ");
        if (kv.empty()) continue;
        const std::string& key = kv[0];
        const std::string value = kv.size() > 1 ? kv[1] : std::string();
        if (pendingLine != 0 && (key == "DATA_STOP" || key == "META_START")) complete(-1);
        if (key == "DATA_START") {
            if (dataStart != 0) fail("DATA_START inside the data block of line " + std::to_string(dataStart));
            dataStart = number;
        }
        if (key == "DATA_STOP") dataStart = 0;
        if (key == "META_START" && dataStart != 0)
            fail("META_START inside the data block of line " + std::to_string(dataStart) + " (no DATA_STOP)");
        if (key == "ORIGINATOR") originator = value;
        if (key == "PARTICIPANT_1") participant1 = value;
        if (key == "PARTICIPANT_2") participant2 = value;
        if (key == "META_START") ++segments;
        if (segments == 0) continue;
        if (result.size() < segments) result.resize(segments);
        TrackVtorichka& current = result.back();
        current.Header.Observatory = originator;
        current.Header.Telescope = participant1;
        current.Header.ObjectName = participant2;

        if (key != "ANGLE_1" && key != "ANGLE_2" && key != "MAG") continue;
        std::vector<std::string> words = vastrelSatText::Words(value);
        if (words.size() != 2) fail(key + " is not an epoch and one value: " + line);
        int day = 0;
        double fraction = 0;
        std::string why;
        if (!vastrelSatText::ReadTdmEpoch(words[0], day, fraction, why)) fail(key + " epoch " + why);
        double reading = 0;
        if (!vastrelSatText::ReadFiniteNumber(words[1], reading)) fail(key + " value '" + words[1] + "' is no number");
        if (key == "ANGLE_1") {
            if (!(reading >= 0 && reading < 360)) fail("ANGLE_1 " + words[1] + " is not a right ascension of 0 to 360 degrees");
            if (pendingLine != 0) complete(-1);
            meas.date = day;
            meas.time = fraction;
            meas.RA = reading;
            pendingLine = number;
        } else if (key == "ANGLE_2") {
            if (!(reading >= -90 && reading <= 90)) fail("ANGLE_2 " + words[1] + " is not a declination of -90 to 90 degrees");
            if (pendingLine == 0) fail("ANGLE_2 without the ANGLE_1 of its measurement");
            meas.DE = reading;
            hasDE = true;
        } else {
            complete(reading);
        }
    }
    if (dataStart != 0)
        ThrowErrCode(5, path + ": the file ends inside the data block of line " + std::to_string(dataStart) +
                            " (no DATA_STOP): it was cut");
    return result;
}

}  // namespace vastrelUtils
