#include "vastrel/formats/Tdm.h"

#include <cmath>

#include "SatListsText.h"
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
    // A measurement whose angles are read and whose MAG line has not come: one without a
    // magnitude is complete at the next ANGLE_1 or at the end of its data block.
    bool pending = false;
    const auto complete = [&](double m) {
        meas.m = m;
        result.back().Blobs.push_back(meas);
        // A measurement never takes a value from the one before it.
        meas = TRecLabelPervichka_File();
        pending = false;
    };
    for (const auto& line : ReadFromFile(path)) {
        std::vector<std::string> kv = vastrelSatText::Fields(line, " = ");
        if (kv.empty()) continue;
        const std::string& key = kv[0];
        const std::string value = kv.size() > 1 ? kv[1] : std::string();
        if (pending && (key == "DATA_STOP" || key == "META_START")) complete(-1);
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
        if (words.size() < 2) continue;
        const std::string& epoch = words[words.size() - 2];
        if (!vastrelSatText::IsTdmEpoch(epoch)) continue;
        const double number = vastrelSatText::ReadDouble(words.back());
        if (key == "ANGLE_1") {
            if (pending) complete(-1);
            vastrelSatText::ReadTdmEpoch(epoch, meas.date, meas.time);
            meas.RA = number;
            pending = true;
        } else if (key == "ANGLE_2") {
            meas.DE = number;
            pending = true;
        } else {
            complete(number);
        }
    }
    if (pending) complete(-1);
    return result;
}

}  // namespace vastrelUtils
