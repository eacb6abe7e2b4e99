// CCSDS TDM in XML notation: both written forms and the reader of the second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "FormatsTestHelpers.h"
#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/Tdm.h"
#include "vastrel/io/XmlDocument.h"

using namespace vastrelUtils;
using formatstest::Meas;

namespace {

// Builds a track whose header differs from others by the object name alone. The space in "TEL 1"
// shows that a participant's name is written as it stands.
TrackVtorichka Track(const std::string& name, std::vector<TRecLabelPervichka_File> blobs) {
    TrackVtorichka t;
    t.Header.Observatory = "OBS";
    t.Header.Telescope = "TEL 1";
    t.Header.ObjectName = name;
    t.Blobs = std::move(blobs);
    return t;
}

// The file with the creation date's text replaced by "-"; the date itself in `date`.
std::string Masked(const std::string& path, std::string* date = nullptr) {
    std::string text = orvextest::ReadAll(path);
    const std::string open = "<CREATION_DATE>";
    const auto start = text.find(open);
    // A text without the element, or without its closing tag, comes back unchanged, so the
    // comparison with the expected form fails and prints what was really written.
    if (start == std::string::npos) return text;
    const auto from = start + open.size();
    const auto to = text.find("</CREATION_DATE>", from);
    if (to == std::string::npos) return text;
    if (date != nullptr) *date = text.substr(from, to - from);
    return text.replace(from, to - from, "-");
}

// Asks the xmllint program whether the file is well-formed; no schema is checked. The program must
// be installed, because a command the shell cannot find also gives a status other than 0 and so
// counts as a refusal. The quotes keep a path with spaces together.
bool XmllintAccepts(const std::string& path) {
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace

// Expected text of sTDMxml for OneTrack. One observation holds a whole measurement, and the epoch
// is repeated in front of each value inside ANGLE_1, ANGLE_2 and MAG. It is compared character by
// character, so the indentation and the space in "2, 1" count.
const char* const kFirstForm = R"(<?xml version="1.0" ?>
<tdm>
    <header>
        <CREATION_DATE>-</CREATION_DATE>
        <ORIGINATOR>OBS</ORIGINATOR>
    </header>
    <body>
        <segment>
            <metadata>
                <TIME_SYSTEM>UTC</TIME_SYSTEM>
                <START_TIME>2021-03-14T21:05:07.12300</START_TIME>
                <STOP_TIME>2021-03-14T21:05:07.69067</STOP_TIME>
                <PARTICIPANT_1>TEL 1</PARTICIPANT_1>
                <PARTICIPANT_2>25544</PARTICIPANT_2>
                <MODE>SEQUENTIAL</MODE>
                <PATH>2, 1</PATH>
                <ANGLE_TYPE>RADEC</ANGLE_TYPE>
                <REFERENCE_FRAME>ICRF</REFERENCE_FRAME>
                <MAG_TYPE>APPARENT</MAG_TYPE>
            </metadata>
            <data>
                <observation>
                    <ANGLE_1>2021-03-14T21:05:07.12300 123.4567891</ANGLE_1>
                    <ANGLE_2>2021-03-14T21:05:07.12300 -5.5000000</ANGLE_2>
                    <MAG>2021-03-14T21:05:07.12300 9.2500</MAG>
                </observation>
                <observation>
                    <ANGLE_1>2021-03-14T21:05:07.69067 0.0000001</ANGLE_1>
                    <ANGLE_2>2021-03-14T21:05:07.69067 89.9999999</ANGLE_2>
                    <MAG>2021-03-14T21:05:07.69067 12.3456</MAG>
                </observation>
            </data>
        </segment>
    </body>
</tdm>
)";

// Expected text of sTDMPOLxml for the same track. Each value has an observation of its own with a
// separate EPOCH, so two measurements make six observations. It also differs by the attributes of
// the root element, by "2,1" without a space and by the absence of MAG_TYPE.
const char* const kSecondForm = R"(<?xml version="1.0" encoding="UTF-8" ?>
<tdm id="CCSDS_TDM_VERS" version="2.0">
    <header>
        <CREATION_DATE>-</CREATION_DATE>
        <ORIGINATOR>OBS</ORIGINATOR>
    </header>
    <body>
        <segment>
            <metadata>
                <TIME_SYSTEM>UTC</TIME_SYSTEM>
                <START_TIME>2021-03-14T21:05:07.12300</START_TIME>
                <STOP_TIME>2021-03-14T21:05:07.69067</STOP_TIME>
                <PARTICIPANT_1>TEL 1</PARTICIPANT_1>
                <PARTICIPANT_2>25544</PARTICIPANT_2>
                <MODE>SEQUENTIAL</MODE>
                <PATH>2,1</PATH>
                <ANGLE_TYPE>RADEC</ANGLE_TYPE>
                <REFERENCE_FRAME>ICRF</REFERENCE_FRAME>
            </metadata>
            <data>
                <observation>
                    <EPOCH>2021-03-14T21:05:07.12300</EPOCH>
                    <ANGLE_1>123.4567891</ANGLE_1>
                </observation>
                <observation>
                    <EPOCH>2021-03-14T21:05:07.12300</EPOCH>
                    <ANGLE_2>-5.5000000</ANGLE_2>
                </observation>
                <observation>
                    <EPOCH>2021-03-14T21:05:07.12300</EPOCH>
                    <MAG>9.2500</MAG>
                </observation>
                <observation>
                    <EPOCH>2021-03-14T21:05:07.69067</EPOCH>
                    <ANGLE_1>0.0000001</ANGLE_1>
                </observation>
                <observation>
                    <EPOCH>2021-03-14T21:05:07.69067</EPOCH>
                    <ANGLE_2>89.9999999</ANGLE_2>
                </observation>
                <observation>
                    <EPOCH>2021-03-14T21:05:07.69067</EPOCH>
                    <MAG>12.3456</MAG>
                </observation>
            </data>
        </segment>
    </body>
</tdm>
)";

// The measurements match the epochs and values in the two expected texts: 0.87855466435185 of a
// day is 75907.123 s, written as 21:05:07.12300. A change here has to be carried into both texts.
std::vector<TrackVtorichka> OneTrack() {
    return {Track("25544", {Meas(59287, 0.87855466435185, 123.4567891, -5.5, 9.25),
                            Meas(59287, 0.87856123456789, 0.0000001, 89.9999999, 12.3456)})};
}

// Writes the same track in both forms and compares each with its expected text once the date is
// masked. The dates are collected on the way, since masking would otherwise hide a malformed one.
TEST(TdmXml, BothFormsAreWellFormedWithElementsInOrder) {
    orvextest::TempDir dir;
    const std::string first = dir.file("first.xml");
    const std::string second = dir.file("second.xml");
    ASSERT_EQ(sTDMxml(first, OneTrack()), 0);
    ASSERT_EQ(sTDMPOLxml(second, OneTrack()), 0);
    EXPECT_TRUE(XmllintAccepts(first));
    EXPECT_TRUE(XmllintAccepts(second));
    std::string date1, date2;
    EXPECT_EQ(Masked(first, &date1), kFirstForm);
    EXPECT_EQ(Masked(second, &date2), kSecondForm);
    // YYYY-MM-DDThh:mm:ss, no fraction (UTC is checked with the key-value form).
    for (const auto& d : {date1, date2}) {
        ASSERT_EQ(d.size(), 19u) << d;
        // The characters at the five separator positions are joined into one string, so a single
        // comparison covers two dashes, the T and two colons.
        EXPECT_EQ(d.substr(4, 1) + d.substr(7, 1) + d.substr(10, 1) + d.substr(13, 1) + d.substr(16, 1), "--T::");
    }
}

// Writes two segments and expects one track back, appended to what the caller's list already
// holds. The values come from the observations, three for each measurement, which the reader has
// to put together again.
TEST(TdmXml, SecondFormReadsBackItsFirstSegment) {
    orvextest::TempDir dir;
    const std::string path = dir.file("two.xml");
    auto tracks = OneTrack();
    tracks.push_back(Track("43013", {Meas(59288, 0.25, 1, 2, 3)}));
    // 0.9999999 of a day is 23:59:59.99136, close to midnight but still written on the same day.
    // The angles lie at the ends of their ranges and the magnitude is negative, so signs and
    // limits are covered as well.
    tracks[0].Blobs.push_back(Meas(59287, 0.9999999, 359.9999999, -89.9999999, -1.2345));
    ASSERT_EQ(sTDMPOLxml(path, tracks), 0);

    std::vector<TrackVtorichka> back(1);  // what is there stays
    back[0].Header.ObjectName = "before";
    ASSERT_TRUE(lTDMxml(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Header.ObjectName, "before");
    const auto& t = back[1];
    // PARTICIPANT_2 lands in NORAD here and ObjectName stays empty, unlike lTDM, which fills
    // ObjectName. The telescope reads "telescope" and not the "TEL 1" that was written, so code
    // that takes tracks from both readers cannot treat the headers alike.
    EXPECT_EQ(t.Header.NORAD, "25544");
    EXPECT_EQ(t.Header.ObjectName, "");
    EXPECT_EQ(t.Header.Telescope, "telescope");
    ASSERT_EQ(t.Blobs.size(), tracks[0].Blobs.size());
    for (std::size_t i = 0; i < t.Blobs.size(); ++i) {
        const auto& w = tracks[0].Blobs[i];
        const auto& g = t.Blobs[i];
        // Days and fractions are subtracted separately to keep the precision that one large sum
        // would lose.
        const double diff = ((g.date - w.date) + (g.time - w.time)) * 86400.0;
        EXPECT_LE(std::fabs(diff), 1e-5) << i;
        EXPECT_NEAR(g.RA, w.RA, 1e-7);
        EXPECT_NEAR(g.DE, w.DE, 1e-7);
        EXPECT_NEAR(g.m, w.m, 1e-4);
    }
}

TEST(TdmXml, ReaderAssemblesMeasurementsFromObservations) {
    orvextest::TempDir dir;
    const std::string path = dir.file("obs.xml");
    // The input separates the reader's rules: the root's name does not matter, elements other than
    // observation are skipped, and a measurement may be spread over several observations. EPOCH
    // and angles are held until a MAG arrives and completes them, so the value at 00:01:00 waits
    // for the 8.5 two observations later.
    orvextest::WriteAll(path, R"(<?xml version="1.0"?>
<anyroot>
  <header><ORIGINATOR>X</ORIGINATOR></header>
  <body>
    <segment>
      <metadata><PARTICIPANT_2> 12345 </PARTICIPANT_2></metadata>
      <data>
        <observation><EPOCH>2021-03-14T00:00:30</EPOCH><ANGLE_1>10.5</ANGLE_1><ANGLE_2>-1.5</ANGLE_2><MAG>7</MAG></observation>
        <other><EPOCH>2021-03-15T00:00:00</EPOCH><MAG>1</MAG></other>
        <observation><EPOCH>2021-03-14T00:01:00</EPOCH><ANGLE_1>11</ANGLE_1></observation>
        <observation><MAG>-1000</MAG></observation>
        <observation><MAG>8.5</MAG></observation>
        <observation><EPOCH>2021-03-14T00:02:00</EPOCH><ANGLE_1>12</ANGLE_1><ANGLE_2>3</ANGLE_2></observation>
      </data>
    </segment>
    <segment><data><observation><EPOCH>2021-03-14T00:00:00</EPOCH><MAG>1</MAG></observation></data></segment>
  </body>
</anyroot>
)");
    std::vector<TrackVtorichka> tracks;
    ASSERT_TRUE(lTDMxml(path, tracks));
    // The second segment has a valid observation too, but reading ends with the first one.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].Header.NORAD, " 12345 ");  // taken exactly as written
    const auto& b = tracks[0].Blobs;
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].date, 59287);
    EXPECT_NEAR(b[0].time * 86400, 30, 1e-6);
    EXPECT_DOUBLE_EQ(b[0].RA, 10.5);
    EXPECT_DOUBLE_EQ(b[0].DE, -1.5);
    EXPECT_DOUBLE_EQ(b[0].m, 7);
    // A MAG of -1000 completes nothing; the later MAG completes the measurement begun at
    // 00:01:00, without the previous declination. The last one has no MAG and is dropped.
    EXPECT_NEAR(b[1].time * 86400, 60, 1e-6);
    EXPECT_DOUBLE_EQ(b[1].RA, 11);
    // Compared with a freshly made measurement: the declination has to be the default, not the
    // -1.5 of the measurement before, which shows that the held values are cleared after each
    // completed one.
    EXPECT_EQ(b[1].DE, TRecLabelPervichka_File().DE);
    EXPECT_DOUBLE_EQ(b[1].m, 8.5);
}

TEST(TdmXml, ReaderToleratesMissingPartsAndRefusesBrokenFiles) {
    orvextest::TempDir dir;
    struct Case {
        const char* text;
        bool loads;
        // Number of measurements expected in the single track; it has no meaning when the file
        // does not load.
        std::size_t measurements;
    };
    const Case cases[] = {
        {"<tdm><header/></tdm>", true, 0},
        {"<tdm><body/></tdm>", true, 0},
        {"<tdm><body><segment/></body></tdm>", true, 0},
        {"<tdm><body><segment><metadata/><data/></segment></body></tdm>", true, 0},
        // No EPOCH at all: the measurement has no day and no time of day.
        {"<tdm><body><segment><data><observation><MAG>5</MAG></observation></data></segment></body></tdm>", true, 1},
        {"<tdm><body><segment>", false, 0},
        {"not xml at all", false, 0},
        {"", false, 0},
    };
    // Well-formed XML gives exactly one track even when the body, the segment or the data are
    // missing, whereas text that is not XML returns false and adds none. A caller therefore cannot
    // take success to mean that there are measurements.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.file("case.xml");
        orvextest::WriteAll(path, c.text);
        std::vector<TrackVtorichka> tracks;
        EXPECT_EQ(lTDMxml(path, tracks), c.loads);
        ASSERT_EQ(tracks.size(), c.loads ? 1u : 0u);
        if (!c.loads) continue;
        EXPECT_EQ(tracks[0].Header.NORAD, "");
        ASSERT_EQ(tracks[0].Blobs.size(), c.measurements);
        if (c.measurements == 1) {
            // Day 0 with time -1 is how a measurement without an EPOCH looks. The negative time
            // tells it apart from a real midnight, which would be 0.
            EXPECT_EQ(tracks[0].Blobs[0].date, 0);
            EXPECT_EQ(tracks[0].Blobs[0].time, -1);
        }
    }
    std::vector<TrackVtorichka> tracks;
    // A missing file is reported by the return value, as broken XML is; the exception is kept for
    // values that are present but unreadable.
    EXPECT_FALSE(lTDMxml(dir.file("missing.xml"), tracks));
    EXPECT_TRUE(tracks.empty());
}

TEST(TdmXml, WritersReportWhatTheyCouldNotSave) {
    orvextest::TempDir dir;
    // Both writers share one signature and the same results, so the checks run through a function
    // pointer. They return 1 both for a folder that does not exist and for an empty list, where
    // sTDM throws for the first and returns quietly for the second.
    for (auto* writer : {&sTDMxml, &sTDMPOLxml}) {
        EXPECT_EQ(writer(dir.file("no/folder/x.xml"), OneTrack()), 1);
        const std::string path = dir.file("empty.xml");
        EXPECT_EQ(writer(path, {}), 1);
        EXPECT_FALSE(std::filesystem::exists(path));
        // A track without measurements still gives a well-formed message.
        const std::string bare = dir.file("bare.xml");
        ASSERT_EQ(writer(bare, {Track("1", {})}), 0);
        EXPECT_TRUE(XmllintAccepts(bare));
        std::vector<TrackVtorichka> back;
        // The reader accepts a bare file from either writer, because the two forms differ in how
        // observations are laid out and here there are none.
        ASSERT_TRUE(lTDMxml(bare, back));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(back[0].Blobs.empty());
    }
}

// An EPOCH or value that is there but cannot be read is refused with the file, never
// read as day 0 or angle 0; nothing is appended.
TEST(TdmXml, UnreadableEpochsAndValuesAreRefused) {
    orvextest::TempDir dir;
    const struct {
        const char* observation;
        const char* why;
    } cases[] = {
        {"<EPOCH>2021-02-30T00:00:30</EPOCH><ANGLE_1>10.5</ANGLE_1><ANGLE_2>-1.5</ANGLE_2><MAG>7</MAG>",
         "EPOCH '2021-02-30T00:00:30': day 30 is not a day of 2021-02 (1 to 28)"},
        {"<EPOCH>2021-03-14T24:00:30</EPOCH><ANGLE_1>10.5</ANGLE_1><ANGLE_2>-1.5</ANGLE_2><MAG>7</MAG>",
         "EPOCH '2021-03-14T24:00:30': hour 24 is not 0 to 23"},
        {"<EPOCH>2021-03-14T00:00:30</EPOCH><ANGLE_1>abc</ANGLE_1><ANGLE_2>-1.5</ANGLE_2><MAG>7</MAG>",
         "ANGLE_1 'abc' is no number"},
        {"<EPOCH>2021-03-14T00:00:30</EPOCH><ANGLE_1>1</ANGLE_1><ANGLE_2>1e999</ANGLE_2><MAG>7</MAG>",
         "ANGLE_2 '1e999' is no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.observation);
        const std::string path = dir.file("bad.xml");
        // The smallest frame the reader accepts, without header or metadata, so the observation is
        // the one thing that can be at fault.
        orvextest::WriteAll(path, std::string("<tdm><body><segment><data><observation>") + c.observation +
                                      "</observation></data></segment></body></tdm>");
        // Declared outside the try block so that it can be checked after the exception.
        std::vector<TrackVtorichka> tracks;
        try {
            lTDMxml(path, tracks);
            ADD_FAILURE() << "read";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            // The message is compared in full: the path, then the element with its text as written
            // and the reason. No line number is given, unlike the messages of lTDM.
            EXPECT_EQ(e.getComment(), path + ": " + c.why);
        }
        EXPECT_TRUE(tracks.empty());
    }
}
