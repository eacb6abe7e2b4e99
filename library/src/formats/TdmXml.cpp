/*
 * Saves tracks as a TDM in XML and loads measurements from one. Both savers share one routine that
 * builds the tree, and a flag decides whether a measurement becomes one observation element or
 * three. Loading walks the first segment only and collects readings across observation elements
 * until a magnitude completes a measurement. Saving reports through a return code of 0 or 1,
 * whereas loading returns false for a document that does not load and throws for a value or epoch
 * it cannot read.
 */
#include "SatListsText.h"
#include "vastrel/formats/Tdm.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/text/Text.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

using vastrelSatText::TdmEpoch;

namespace {

std::string Epoch(const TRecLabelPervichka_File& b) { return TdmEpoch(b.date, b.time); }

void Add(TiXmlElement* parent, const std::string& name, const std::string& text) {
    parent->LinkEndChild(setTextNode(name, text, ""));
}

// Both forms share the header and most of the metadata; `standard` picks the second form.
int SaveTdm(const std::string& path, const std::vector<TrackVtorichka>& tracks, bool standard) {
    // Without a track there is no originator: write nothing rather than a message of no one.
    if (tracks.empty()) return 1;
    // The document owns the tree: LinkEndChild hands each new node to its parent, which deletes
    // it. That is why nothing here is deleted, and a node must not be linked twice.
    TvastrelXmlDocument doc(path);
    doc.LinkEndChild(new TiXmlDeclaration("1.0", standard ? "UTF-8" : "", ""));
    auto* root = new TiXmlElement("tdm");
    doc.LinkEndChild(root);
    if (standard) {
        root->SetAttribute("id", "CCSDS_TDM_VERS");
        root->SetAttribute("version", "2.0");
    }
    auto* header = new TiXmlElement("header");
    root->LinkEndChild(header);
    Add(header, "CREATION_DATE", vastrelSatText::UtcNow());
    Add(header, "ORIGINATOR", tracks.front().Header.Observatory);
    auto* body = new TiXmlElement("body");
    root->LinkEndChild(body);
    for (const auto& t : tracks) {
        const auto& blobs = t.Blobs;
        auto* segment = new TiXmlElement("segment");
        body->LinkEndChild(segment);
        auto* meta = new TiXmlElement("metadata");
        segment->LinkEndChild(meta);
        Add(meta, "TIME_SYSTEM", "UTC");
        // The span is taken from the first and last measurement without sorting, so the track must
        // already be in time order. A track without measurements gets empty times.
        Add(meta, "START_TIME", blobs.empty() ? std::string() : Epoch(blobs.front()));
        Add(meta, "STOP_TIME", blobs.empty() ? std::string() : Epoch(blobs.back()));
        Add(meta, "PARTICIPANT_1", t.Header.Telescope);
        Add(meta, "PARTICIPANT_2", t.Header.ObjectName);
        Add(meta, "MODE", "SEQUENTIAL");
        Add(meta, "PATH", standard ? "2,1" : "2, 1");
        Add(meta, "ANGLE_TYPE", "RADEC");
        Add(meta, "REFERENCE_FRAME", t.Header.ReferenceFrame);
        if (!standard) Add(meta, "MAG_TYPE", "APPARENT");
        auto* data = new TiXmlElement("data");
        segment->LinkEndChild(data);
        for (const auto& b : blobs) {
            const std::string e = Epoch(b);
            const std::string values[3][2] = {
                {"ANGLE_1", Str9(b.RA, 7)}, {"ANGLE_2", Str9(b.DE, 7)}, {"MAG", Str9(b.m, 4)}};
            // Two measurements give six observation elements here, each with its own EPOCH. The
            // other form gives two, and puts the epoch in front of every value instead.
            if (standard) {
                for (const auto& v : values) {
                    auto* obs = new TiXmlElement("observation");
                    data->LinkEndChild(obs);
                    Add(obs, "EPOCH", e);
                    Add(obs, v[0], v[1]);
                }
            } else {
                auto* obs = new TiXmlElement("observation");
                data->LinkEndChild(obs);
                for (const auto& v : values) Add(obs, v[0], e + " " + v[1]);
            }
        }
    }
    return doc.SaveFile() ? 0 : 1;
}

// Text of the first child of that name; false when it is missing or empty.
bool ChildText(TiXmlElement* parent, const char* name, std::string& text) {
    TiXmlElement* e = parent->FirstChildElement(name);
    // On false, text keeps its old value. The reader below relies on this to carry an epoch from
    // one observation to the next.
    if (e == nullptr || e->GetText() == nullptr) return false;
    text = e->GetText();
    return true;
}

}  // namespace

int sTDMxml(const std::string& path, const std::vector<TrackVtorichka>& tracks) {
    return SaveTdm(path, tracks, false);
}

int sTDMPOLxml(const std::string& path, const std::vector<TrackVtorichka>& tracks) {
    return SaveTdm(path, tracks, true);
}

// Appends the measurements found in data to list. One measurement may be spread over several
// elements: ANGLE_1, ANGLE_2 and MAG in three observations fill the same meas, and it is pushed at
// the third. The magnitude -1000 marks that none has come yet, so angles that no MAG follows are
// not pushed.
void GetTDMObservations(TiXmlElement* data, const std::string& name, std::vector<TRecLabelPervichka_File>& list) {
    if (data == nullptr) return;
    TRecLabelPervichka_File meas;
    meas.m = -1000;
    std::string epoch;
    for (TiXmlElement* obs = data->FirstChildElement(name.c_str()); obs != nullptr;
         obs = obs->NextSiblingElement(name.c_str())) {
        std::string text;
        ChildText(obs, "EPOCH", epoch);
        // A value that is there but is no number is refused, not read as 0.
        const auto number = [&](const char* name, double& value) {
            // A missing child leaves the value alone, so an angle read from an earlier observation
            // survives until the magnitude arrives.
            if (!ChildText(obs, name, text)) return;
            if (!vastrelSatText::ReadFiniteNumber(text, value))
                ThrowErrCode(5, std::string(name) + " '" + text + "' is no number");
        };
        number("ANGLE_1", meas.RA);
        number("ANGLE_2", meas.DE);
        number("MAG", meas.m);
        if (meas.m > -1000) {
            std::string why;
            // Without an epoch the lenient overload is called, which sets day 0 and fraction -1;
            // the strict one would refuse the empty text and the load would throw.
            if (epoch.empty())
                vastrelSatText::ReadTdmEpoch(epoch, meas.date, meas.time);
            else if (!vastrelSatText::ReadTdmEpoch(epoch, meas.date, meas.time, why))
                ThrowErrCode(5, "EPOCH " + why);
            list.push_back(meas);
            // The next measurement takes nothing from this one.
            meas = TRecLabelPervichka_File();
            meas.m = -1000;
            epoch.clear();
        }
    }
}

namespace {

// The name of the root element is not checked. A document without a segment still adds one empty
// track and returns true, so true does not mean that measurements were found.
bool ReadTdmDocument(TvastrelXmlDocument& doc, std::vector<TrackVtorichka>& tracks) {
    TrackVtorichka track;
    TiXmlElement* root = doc.FirstChildElement();
    TiXmlElement* body = root != nullptr ? root->FirstChildElement("body") : nullptr;
    TiXmlElement* segment = body != nullptr ? body->FirstChildElement("segment") : nullptr;
    if (segment != nullptr) {
        if (TiXmlElement* meta = segment->FirstChildElement("metadata")) {
            ChildText(meta, "PARTICIPANT_2", track.Header.NORAD);
        }
        GetTDMObservations(segment->FirstChildElement("data"), "observation", track.Blobs);
    }
    // Done last, so tracks is unchanged when reading the observations throws.
    tracks.push_back(std::move(track));
    return true;
}

}  // namespace

bool lTDMxml(const std::string& path, std::vector<TrackVtorichka>& tracks) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return false;
    try {
        return ReadTdmDocument(doc, tracks);
    } catch (const VastrelException& e) {
        // Thrown again with the same code, because the code that found the fault does not know the
        // path.
        ThrowErrCode(e.getCode(), path + ": " + e.getComment());
    }
}

}  // namespace vastrelUtils
