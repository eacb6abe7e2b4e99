/*
 * Checks the writing and reading of object lists: tab-separated text with an optional version
 * line, a header that names the columns, rows of measurements and --- after a track. Two hand-made
 * tracks, PlanetTrack and SatelliteTrack, feed many of the tests, and their expected text is
 * spelled out cell by cell. The writers are compared with that text byte for byte; the reader then
 * has to return the same values, also when the columns are reordered. Fixture values, expected
 * rows and ReadBackUnderTrackSet depend on each other, so a change to one has to be followed in
 * the others.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;
namespace fs = std::filesystem;

namespace {

// Puts a TAB between cells and none at the end, which is the form of a header line. An empty cell
// keeps its place, so an empty text between a and b gives two TABs in a row.
std::string Tabbed(const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += '\t';
        out += cells[i];
    }
    return out;
}

// A row written by the list writers: every cell followed by a TAB.
std::string Row(const std::vector<std::string>& cells) { return Tabbed(cells) + "\t\n"; }

// The column sets exactly as the lists carry them.
const std::vector<std::string> kTrackSet = {
    "N:Int", "NBl:Int", "QVTName:Text", "date:Date", "time:Time", "mjd:Float:day", "RA:Float:deg", "DE:Float:deg",
    "m:Float:mag", "m_m:Float:mag", "m_rms:Float:mag", "mInstr:Float:mag", "mInstr1000:Float:mag",
    "m_MPC:Float:mag", "MPCChecker:Text", "NORAD:Text", "X_bf:Float:pix", "Y_bf:Float:pix", "X_f:Float:pix",
    "Y_f:Float:pix", "FindOrb:Float:arcsec", "LymX:Float", "LymY:Float", "LymXY:Float", "DispX:Float:pix",
    "DispY:Float:pix", "DispXY:Float:pix", "X0:Float:pix", "Y0:Float:pix", "Vx:Float:pix/fr", "Vy:Float:pix/fr",
    "V:Float:arcsec/min", "PA:Float:deg", "V_ra:Float:arcsec/min", "V_de:Float:arcsec/min",
    "SNcorrnotnorm:Float", "corrnorm:Float", "A:Float", "Asegm:Float", "Astrob:Float", "SNRafit:Float",
    "SNRasegm:Float", "SNRpeak:Float", "FWHM:Float:pix", "Radius:Float", "SigFit:Float:pix", "RMSFit:Float:ADU",
    "Angle:Float", "Angle_rms:Float", "Exc:Float", "Length:Float", "Length_rms:Float", "Width:Float", "iF:Int",
    "iB:Int", "QVTID:Text", "TrMade:Text", "NEORatio:Float", "AccurRaDe:Float:arcsec", "MPC_RMS:Float",
    "HA:Float", "Draw:Bool"};
// An item is a name, a type and an optional third part, usually a unit. For Candidates and Cast
// that part gives the layout of the text instead, as x_y for 1.5_2.5. The header is compared as
// text, so these spellings matter to the letter.
const std::vector<std::string> kBlobSet = {
    "date:Date", "time:Time", "RA:Float:deg", "DE:Float:deg", "AccurRaDe:Float:arcsec", "X_f:Float:pix",
    "Y_f:Float:pix", "m:Float:mag", "iF:Int", "A:Float", "Asegm:Float", "Astrob:Float", "Radius:Float",
    "SNRafit:Float", "SNRasegm:Float", "SNRpeak:Float", "FWHM:Float:pix", "SigFit:Float:pix",
    "RMSFit:Float:ADU", "Angle:Float", "Exc:Float", "Length:Float", "Width:Float", "Draw:Bool",
    "Candidates:Text:x_y", "Cast:Text:jd_ra_de_tag"};
// Carries two time scales side by side: date, time and mjd come from one pair of fields of a
// measurement, time_bjd and bjd from another, so the fixture can give them different values.
const std::vector<std::string> kLightCurveSet = {
    "N:Int", "NBl:Int", "Name:Text", "date:Date", "time:Time", "mjd:Float:day", "time_bjd:Time", "bjd:Float:day",
    "RA:Float:deg", "DE:Float:deg", "X_f:Float:pix", "Y_f:Float:pix", "m:Float:mag", "mEnsemble:Float:mag",
    "mInstr:Float:mag", "mInstrComp:Float:mag", "A:Float", "Asegm:Float", "Astrob:Float", "SNRafit:Float",
    "SNRasegm:Float", "SNRpeak:Float", "filtr:Text", "MTYPE:Text", "CNAME:Text", "CMAG:Text", "KNAME:Text",
    "KMAG:Text", "CHART:Text", "FWHM:Float:pix", "Radius:Float", "SigFit:Float:pix", "RMSFit:Float:ADU",
    "Exc:Float", "Width:Float", "iF:Int", "iB:Int", "QVTID:Text", "Draw:Bool"};
const std::vector<std::string> kMPCSet = {"N:Int",        "NBl:Int",      "date:Date",   "time:Time",
                                          "Name:Text",    "RA:Float:deg", "DE:Float:deg", "m:Float:mag",
                                          "NEORatio:Float", "Draw:Bool"};
// There is no date or time column here, so the round trip test skips those two values for this
// set.
const std::vector<std::string> kVSXSet = {"N:Int",      "type:Text",     "Name:Text",   "AUID:Text",
                                          "RA:Float:deg", "DE:Float:deg", "X:Float:pix", "Y:Float:pix",
                                          "Const:Text", "VarType:Text",  "Period:Text", "MagRange:Text",
                                          "Draw:Bool"};
// The satellite number is in column noradid here and in NORAD in the track set, and both are
// filled from the same header field. DE ends in degt, unlike in the other sets.
const std::vector<std::string> kSatSet = {"N:Int",        "NBl:Int",       "date:Date", "time:Time",
                                          "noradid:Text", "RA:Float:deg", "DE:Float:degt", "Draw:Bool"};

// A minor planet found by the Hough search, seen on two frames; every value is exact at
// the number of decimals of its cell.
TrackVtorichka PlanetTrack() {
    // Header values are shared by the rows of the track, blob values belong to one row. The tests
    // compare doubles for equality, so a new value must fit its cell: 12.34567 survives five
    // decimals, while a sixth would be lost.
    TrackVtorichka t;
    THeadTrVtor& h = t.Header;
    h.ObjectName = "PK19A00A";
    h.N = 3;
    h.NORAD = "25544";
    h.MPCChecker = "K19A00A";
    h.X0 = 100.25;
    h.Y0 = 200.5;
    h.Vx = 1.125;
    h.Vy = -0.25;
    // V(), V_ra() and V_de() hand out references that can be assigned, as do the Disp and Lym
    // calls below; LymXY is a plain field.
    h.V() = 12.34567;
    h.PA = 45.5;
    h.V_ra() = 3.25;
    h.V_de() = -4.75;
    h.DispX() = 0.1234;
    h.DispY() = 0.5678;
    h.DispXY() = 0.9012;
    h.LymX() = 1.5;
    h.LymY() = 2.5;
    h.LymXY = 3.5;
    h.m_m = 15.123;
    h.m_rms = 0.12;
    h.Angle_rms = 1.25;
    h.Length_rms = 2.75;
    h.FindOrb = 0.75;
    h.TrMade = hmHOUGH;

    TRecLabelPervichka_File b;
    // MJD 58849 is 2020-01-01, and 0.5 day is noon.
    b.date = 58849;
    b.time = 0.5;
    // The second time pair differs from the first just in the fraction, 0.75 against 0.5, so a
    // mix-up of the two would show as 18:00 in place of 12:00.
    b.bjd = 58849;
    b.time_bjd = 0.75;
    b.RA = 123.456789;
    b.DE = -12.345678;
    b.m = 15.1234;
    b.mInstr = -8.5;
    b.mInstr1000 = -7.25;
    b.mEnsemble = 15.3;
    b.mInstrComp = -9.125;
    b.X_bf = 10.5;
    b.Y_bf = 20.25;
    b.X_f = 11.5;
    b.Y_f = 21.75;
    b.SNcorrnotnorm = 5.5;
    b.corrnorm = 0.75;
    b.A = 1000.5;
    b.Asegm = 900.25;
    b.Astrob = 950.75;
    b.SNRafit = 12.5;
    b.SNRasegm = 11.25;
    b.SNRpeak = 10.75;
    b.FWHM = 2.5;
    b.Radius = 4.25;
    b.SigFit = 1.25;
    b.RMSFit = 3.1234;
    b.Angle = 30.5;
    b.Exc = 0.25;
    b.Length = 5.5;
    b.Width = 2.25;
    // Frame index from zero; the iF cell shows it plus one, so 0 is written as 1, while iB is
    // written as it is and stays 7.
    b.iF = 0;
    b.iB = 7;
    b.QVTID = "Q1";
    b.filtr = "V";
    b.MTYPE = "STD";
    b.CNAME = "C1";
    b.KNAME = "K1";
    b.CHART = "X123";
    // The vector takes a copy, so b can be changed for the second frame. What is not set again,
    // such as filtr and MTYPE, carries over to it.
    t.Blobs.push_back(b);

    b.date = 58850;
    b.time = 0.25;
    b.bjd = 58850;
    b.time_bjd = 0.25;
    b.RA = 124.5;
    b.DE = -12.25;
    b.m = 15.25;
    b.mInstr = -8.25;
    b.mInstr1000 = -7.5;
    b.mEnsemble = 15.4;
    b.mInstrComp = -9;
    b.X_bf = 12.5;
    b.Y_bf = 19.75;
    b.X_f = 13.5;
    b.Y_f = 20.5;
    b.SNcorrnotnorm = 6;
    b.corrnorm = 0.5;
    b.A = 1100;
    b.Asegm = 990;
    b.Astrob = 1050;
    b.SNRafit = 13;
    b.SNRasegm = 12;
    b.SNRpeak = 11;
    b.FWHM = 2.75;
    b.Radius = 4.5;
    b.SigFit = 1.5;
    b.RMSFit = 2.5;
    b.Angle = 31;
    b.Exc = 0.5;
    b.Length = 6;
    b.Width = 2.5;
    b.iF = 1;
    b.iB = 8;
    b.QVTID = "Q2";
    b.CNAME = "C2";
    // An empty text gives an empty cell, while na is written like other text; both must survive
    // the round trip.
    b.KNAME = "";
    b.CHART = "na";
    t.Blobs.push_back(b);

    // One record, candidate text and cast text for each blob, matched by index: the second row
    // takes 15.75 as its m_MPC.
    t.MPCData = {TMPCData{15.5, 0, 0}, TMPCData{15.75, 0, 0}};
    t.Candidates = {"1.5_2.5", "blank"};
    t.Cast = {"2458849.0;123.4;-12.3;T", "blank;blank;blank;blank"};
    return t;
}

// A satellite track with a short name, one measurement and no companion records.
TrackVtorichka SatelliteTrack() {
    // Nearly everything is left at its default, and the expected row shows what the defaults look
    // like: zeros at the decimals of their columns, an empty name, and 999.00 for FindOrb.
    TrackVtorichka t;
    t.Header.N = 4;
    t.Header.TrMade = hmGSOHO;
    TRecLabelPervichka_File b;
    b.date = 58851;
    b.time = 0.75;
    b.RA = 10;
    b.DE = 20;
    b.iF = 2;
    t.Blobs.push_back(b);
    return t;
}

// Cells in the order of kTrackSet, 62 of them. The decimals belong to the column: 7 for the
// seconds, 12 for mjd, 6 for RA and DE, 4 for m and 3 for m_m. NEORatio, AccurRaDe, MPC_RMS and HA
// are not set in the fixture and read 0 without decimals, and Draw is 1.
const std::string kPlanetRow1Track = Row(
    {"3",      "2",      "PK19A00A", "2020-01-01", "12:00:00.0000000", "58849.500000000000", "123.456789",
     "-12.345678", "15.1234", "15.123", "0.12", "-8.5000", "-7.2500", "15.50", "K19A00A", "25544", "10.50",
     "20.25",  "11.50",  "21.75",    "0.75",       "1.50",             "2.50",               "3.50",
     "0.1234", "0.5678", "0.9012",   "100.25",     "200.50",           "1.125",              "-0.250",
     "12.34567", "45.500", "3.250",  "-4.750",     "5.50",             "0.75",               "1000.50",
     "900.25", "950.75", "12.50",    "11.25",      "10.75",            "2.50",               "4.25",
     "1.25",   "3.1234", "30.50",    "1.25",       "0.25",             "5.50",               "2.75",
     "2.25",   "1",      "7",        "Q1",         "HOUGH",            "0",                  "0",
     "0",      "0",      "1"});
// Header cells such as m_m, X0 or V repeat from the first row; the blob cells and m_MPC change.
const std::string kPlanetRow2Track = Row(
    {"3",      "2",      "PK19A00A", "2020-01-02", "06:00:00.0000000", "58850.250000000000", "124.500000",
     "-12.250000", "15.2500", "15.123", "0.12", "-8.2500", "-7.5000", "15.75", "K19A00A", "25544", "12.50",
     "19.75",  "13.50",  "20.50",    "0.75",       "1.50",             "2.50",               "3.50",
     "0.1234", "0.5678", "0.9012",   "100.25",     "200.50",           "1.125",              "-0.250",
     "12.34567", "45.500", "3.250",  "-4.750",     "6.00",             "0.50",               "1100.00",
     "990.00", "1050.00", "13.00",   "12.00",      "11.00",            "2.75",               "4.50",
     "1.50",   "2.5000", "31.00",    "1.25",       "0.50",             "6.00",               "2.75",
     "2.50",   "2",      "8",        "Q2",         "HOUGH",            "0",                  "0",
     "0",      "0",      "1"});
// The frame index 2 is written as 3. The blob has no MPCData record, and m_MPC falls back to 0.00.
const std::string kSatelliteRowTrack = Row(
    {"4",    "1",    "",     "2020-01-03", "18:00:00.0000000", "58851.750000000000", "10.000000", "20.000000",
     "0.0000", "0.000", "0.00", "0.0000", "0.0000", "0.00", "", "", "0.00", "0.00", "0.00", "0.00", "999.00",
     "0.00", "0.00", "0.00", "0.0000", "0.0000", "0.0000", "0.00", "0.00", "0.000", "0.000", "0.00000",
     "0.000", "0.000", "0.000", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00",
     "0.00", "0.0000", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "3", "0", "", "GSOHO", "0", "0", "0",
     "0", "1"});

// set and head describe the same columns, once as expected here and once as the library gives
// them. set points to one of the constants above, and the round trip test compares the pointer to
// tell the kinds apart.
struct GoldenList {
    const char* kind;
    const std::vector<std::string>* set;
    std::string (*head)();
    std::vector<TrackVtorichka> tracks;
    std::string rows;  // everything after the header line
};

// The track set has to stay first, as other tests take element 0 for it. Columns for which the
// fixture holds no data are still filled: CMAG and KMAG with na, AUID, Period and others of the
// variable star list with 0. The bjd cell is a sum, 58849 + 0.75 = 58849.75.
std::vector<GoldenList> GoldenLists() {
    const TrackVtorichka p = PlanetTrack();
    const TrackVtorichka s = SatelliteTrack();
    return {
        {"tracks", &kTrackSet, vu::getHeadTrack, {p, s},
         kPlanetRow1Track + kPlanetRow2Track + "---\n" + kSatelliteRowTrack + "---\n"},
        {"satellites", &kSatSet, vu::getHeadSAT, {p, s},
         Row({"3", "2", "2020-01-01", "12:00:00.0000000", "25544", "123.456789", "-12.345678", "1"}) +
             Row({"3", "2", "2020-01-02", "06:00:00.0000000", "25544", "124.500000", "-12.250000", "1"}) +
             "---\n" + Row({"4", "1", "2020-01-03", "18:00:00.0000000", "", "10.000000", "20.000000", "1"}) +
             "---\n"},
        {"light curve", &kLightCurveSet, vu::getHeadLightCurve, {p},
         Row({"3",       "2",       "PK19A00A", "2020-01-01", "12:00:00.0000000", "58849.500000000000",
              "18:00:00.0000000", "58849.750000000000", "123.456789", "-12.345678", "11.50", "21.75",
              "15.1234", "15.3000", "-8.5000", "-9.1250", "1000.50", "900.25", "950.75", "12.50", "11.25",
              "10.75",   "V",       "STD",      "C1",         "na",               "K1",
              "na",      "X123",    "2.50",     "4.25",       "1.25",             "3.1234",
              "0.25",    "2.25",    "1",        "7",          "Q1",               "1"}) +
             Row({"3",       "2",       "PK19A00A", "2020-01-02", "06:00:00.0000000", "58850.250000000000",
                  "06:00:00.0000000", "58850.250000000000", "124.500000", "-12.250000", "13.50", "20.50",
                  "15.2500", "15.4000", "-8.2500", "-9.0000", "1100.00", "990.00", "1050.00", "13.00", "12.00",
                  "11.00",   "V",       "STD",      "C2",         "na",               "",
                  "na",      "na",      "2.75",     "4.50",       "1.50",             "2.5000",
                  "0.50",    "2.50",    "2",        "8",          "Q2",               "1"}) +
             "---\n"},
        {"minor planets", &kMPCSet, vu::getHeadMPC, {p},
         Row({"3", "2", "2020-01-01", "12:00:00.0000000", "PK19A00A", "123.456789", "-12.345678", "15.1234", "0",
              "1"}) +
             Row({"3", "2", "2020-01-02", "06:00:00.0000000", "PK19A00A", "124.500000", "-12.250000", "15.2500",
                  "0", "1"}) +
             "---\n"},
        {"variable stars", &kVSXSet, vu::getHeadVSX, {p},
         Row({"3", "0", "PK19A00A", "0", "123.456789", "-12.345678", "0", "0", "0", "0", "0", "0", "1"}) +
             Row({"3", "0", "PK19A00A", "0", "124.500000", "-12.250000", "0", "0", "0", "0", "0", "0", "1"}) +
             "---\n"},
    };
}

// The single-frame measurement file of the measurement program: no version line, the
// rows of one frame, no separator. The second call shows a measurement without
// Candidates and Cast texts: its row ends with the empty Candidates cell and its TAB.
const std::string kBlobFile =
    Tabbed(kBlobSet) + "\n" +
    Tabbed({"2020-01-01", "12:00:00.0000000", "123.456789", "-12.345678", "0", "11.50", "21.75", "15.1234", "1",
            "1000.50", "900.25", "950.75", "4.25", "12.50", "11.25", "10.75", "2.50", "1.25", "3.1234", "30.50",
            "0.25", "5.50", "2.25", "1", "1.5_2.5", "2458849.0;123.4;-12.3;T"}) +
    "\n" +
    Tabbed({"2020-01-02", "06:00:00.0000000", "124.500000", "-12.250000", "0", "13.50", "20.50", "15.2500", "2",
            "1100.00", "990.00", "1050.00", "4.50", "13.00", "12.00", "11.00", "2.75", "1.50", "2.5000", "31.00",
            "0.50", "6.00", "2.50", "1", "blank", "blank;blank;blank;blank"}) +
    "\n" +
    Tabbed({"2020-01-03", "18:00:00.0000000", "10.000000", "20.000000", "0", "0.00", "0.00", "0.0000", "3",
            "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.0000", "0.00", "0.00",
            "0.00", "0.00", "1", "", ""}) +
    "\n";

// Both writers add to the end of the file, so the old file is removed first and the head has to go
// in before the rows. The name and number arguments leave no trace here, as the set has no such
// columns.
void WriteBlobFile(const std::string& path, const std::string& framePath) {
    vu::deletefile(path);
    vu::sHeadTrack(path, false, vu::getHeadBlob());
    vu::sTrack(path, framePath, "", "", 0, true, PlanetTrack(), "", vu::getHeadBlob());
    vu::sTrack(path, framePath, "", "", 0, true, SatelliteTrack(), "", vu::getHeadBlob());
}

// Takes the expected header first. The equality is exact and covers RowCount and ResultPath, which
// the reader fills in, so a track built by hand needs them set beforehand. Header.MPCHeader is
// left out.
void ExpectSameHeader(const THeadTrVtor& e, const THeadTrVtor& a) {
    EXPECT_EQ(e.ObjectName, a.ObjectName);
    EXPECT_EQ(e.NORAD, a.NORAD);
    EXPECT_EQ(e.MPCChecker, a.MPCChecker);
    EXPECT_EQ(e.X0, a.X0);
    EXPECT_EQ(e.Y0, a.Y0);
    EXPECT_EQ(e.Vx, a.Vx);
    EXPECT_EQ(e.Vy, a.Vy);
    EXPECT_EQ(e.Resid1, a.Resid1);  // V_ra, V_de, V
    EXPECT_EQ(e.Resid2, a.Resid2);  // DispX, DispY, DispXY, LymX, LymY
    EXPECT_EQ(e.LymXY, a.LymXY);
    EXPECT_EQ(e.m_m, a.m_m);
    EXPECT_EQ(e.m_rms, a.m_rms);
    EXPECT_EQ(e.PA, a.PA);
    EXPECT_EQ(e.Angle_rms, a.Angle_rms);
    EXPECT_EQ(e.Length_rms, a.Length_rms);
    EXPECT_EQ(e.FindOrb, a.FindOrb);
    EXPECT_EQ(e.N, a.N);
    EXPECT_EQ(e.RowCount, a.RowCount);
    EXPECT_EQ(e.TrMade, a.TrMade);
    EXPECT_EQ(e.ResultPath, a.ResultPath);
}

// A different number of tracks ends this function before e and a are indexed together; the calling
// test goes on. Blobs are compared as whole values, so fields that a list does not carry must
// agree too.
void ExpectSameTracks(const std::vector<TrackVtorichka>& e, const std::vector<TrackVtorichka>& a) {
    ASSERT_EQ(e.size(), a.size());
    for (size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        ExpectSameHeader(e[i].Header, a[i].Header);
        EXPECT_EQ(e[i].Blobs, a[i].Blobs);
        EXPECT_EQ(e[i].MPCData, a[i].MPCData);
        EXPECT_EQ(e[i].Candidates, a[i].Candidates);
        EXPECT_EQ(e[i].Cast, a[i].Cast);
    }
}

// What the reader must give for a track written under the track set: the columns the
// set carries, FindOrb and the Candidates and Cast texts not read back.
TrackVtorichka ReadBackUnderTrackSet(TrackVtorichka t, const std::string& path) {
    // A fresh blob supplies the defaults for the fields that have no column in the track set.
    const TRecLabelPervichka_File none;
    // The list shows 0.75 for the planet, but after reading the field holds its default of 999.
    t.Header.FindOrb = 999.0;
    t.Header.RowCount = static_cast<int32_t>(t.Blobs.size());
    t.Header.ResultPath = path;
    for (auto& b : t.Blobs) {
        // FrameNo gets the number as the cell shows it, while iF stays the index from zero.
        b.FrameNo = b.iF + 1;
        // mjdText keeps the cell's text as it stands. The three texts belong to the fixture dates
        // 58849, 58850 and 58851, so this function serves those tracks alone.
        b.mjdText = (b.date == 58849 ? "58849.500000000000" : b.date == 58850 ? "58850.250000000000"
                                                                               : "58851.750000000000");
        b.bjd = none.bjd;
        b.time_bjd = none.time_bjd;
        b.mEnsemble = none.mEnsemble;
        b.mInstrComp = none.mInstrComp;
        b.filtr = none.filtr;
        b.MTYPE = none.MTYPE;
        b.CNAME = none.CNAME;
        b.KNAME = none.KNAME;
        b.CHART = none.CHART;
    }
    // The reader gives a record to each row. For the satellite, which was written without one,
    // that means a default record in the result.
    t.MPCData.resize(t.Blobs.size());
    t.Candidates.clear();
    t.Cast.clear();
    return t;
}

// The inverse of Tabbed: a line with n TABs gives n + 1 cells, so a list row with its closing TAB
// ends with one empty cell, and an empty line gives a single empty cell.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
        const auto end = line.find('\t', start);
        cells.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return cells;
        start = end + 1;
    }
}

}  // namespace

TEST(ObjectListHead, ColumnSetsAreExact) {
    EXPECT_EQ(vu::getHeadTrack(), Tabbed(kTrackSet));
    EXPECT_EQ(vu::getHeadBlob(), Tabbed(kBlobSet));
    EXPECT_EQ(vu::getHeadLightCurve(), Tabbed(kLightCurveSet));
    EXPECT_EQ(vu::getHeadMPC(), Tabbed(kMPCSet));
    EXPECT_EQ(vu::getHeadVSX(), Tabbed(kVSXSet));
    EXPECT_EQ(vu::getHeadSAT(), Tabbed(kSatSet));
    // The counts are a second guard: they catch a column dropped from the library and from the
    // constant together, which the comparisons above would let pass.
    EXPECT_EQ(kTrackSet.size(), 62u);
    EXPECT_EQ(kBlobSet.size(), 26u);
    EXPECT_EQ(kLightCurveSet.size(), 39u);
}

// sHeadTrack adds to the file and its flag decides about the v2 line, while the satellite and
// minor planet heads replace the file. On a path that cannot be opened these two throw code 7 with
// the path, and sHeadTrack returns without an exception.
TEST(ObjectListHead, HeadWritersAppendOrReplace) {
    TempDir dir;
    const std::string p = dir.file("list.txt");
    vu::sHeadTrack(p, true, "");
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kTrackSet) + "\n");
    // Never truncates: a second head follows the first.
    vu::sHeadTrack(p, false, vu::getHeadBlob());
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kTrackSet) + "\n" + Tabbed(kBlobSet) + "\n");

    vu::sHeadSatTrack(p);
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kSatSet) + "\n");
    vu::sMPCHeadTrack(p);
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kMPCSet) + "\n");

    const std::string bad = dir.file("no-folder/list.txt");
    // Both functions have the same signature, so one loop can hold them as function pointers.
    for (auto writer : {vu::sHeadSatTrack, vu::sMPCHeadTrack}) {
        try {
            writer(bad);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 7);
            EXPECT_EQ(e.getComment(), bad);
        }
    }
    EXPECT_NO_THROW(vu::sHeadTrack(bad, true, ""));
}

// A comment line has the form #Key>text. The text ends at the next >, so #Note>a>b gives a. #Note>
// gives an empty note, and a key without > or in other letter case changes nothing.
TEST(ObjectListHead, CommentLines) {
    struct Case {
        std::string line;
        std::string source, note, sequence;
    };
    const Case cases[] = {
        {"#Note>dark night", "s0", "dark night", "q0"},
        {"#Source>AAVSO VSP", "AAVSO VSP", "n0", "q0"},
        {"#Sequenceid>X12345ABC", "s0", "n0", "X12345ABC"},
        {"#Note>a>b", "s0", "a", "q0"},
        {"#Note>", "s0", "", "q0"},
        {"#Source", "s0", "n0", "q0"},
        {"#note>x", "s0", "n0", "q0"},
        {"", "s0", "n0", "q0"},
        {"N:Int\tRA:Float", "s0", "n0", "q0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Known values are set beforehand, so that a text left alone can be told from one that was
        // emptied.
        std::string source = "s0", note = "n0", sequence = "q0";
        vu::ParsComment(c.line, source, note, sequence);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(note, c.note);
        EXPECT_EQ(sequence, c.sequence);
    }
}

TEST(ObjectListWrite, GoldenListsOfEveryColumnSet) {
    TempDir dir;
    for (const auto& g : GoldenLists()) {
        SCOPED_TRACE(g.kind);
        // The same path serves each list, so a rest of the previous one would show in the
        // comparison: the flag before the head asks for the old file to be replaced.
        const std::string p = dir.file("obj.txt");
        vu::sListTrack(p, "", "", g.tracks, dir.file("series/frame.fit"), false, true, g.head());
        EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(*g.set) + "\n" + g.rows);
    }
    // An empty header stands for the track set.
    const std::string p = dir.file("default.txt");
    vu::sListTrack(p, "", "", GoldenLists()[0].tracks, "", false, true, "");
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kTrackSet) + "\n" + GoldenLists()[0].rows);
}

TEST(ObjectListWrite, GoldenSingleFrameMeasurementFile) {
    TempDir dir;
    const std::string p = dir.file("data.txt");
    // WriteBlobFile has to remove this, or the text would stand before the head.
    WriteAll(p, "stale content\n");
    WriteBlobFile(p, dir.file("2020-01-01_27/frame.fit"));
    EXPECT_EQ(ReadAll(p), kBlobFile);
}

// An empty list still gives the version line and the head, and with delete-first it wipes the old
// rows. Without that flag a second v2 and head end up in the middle of the file.
TEST(ObjectListWrite, EmptyListAndAppendingList) {
    TempDir dir;
    const std::string p = dir.file("obj.txt");
    vu::sListTrack(p, "", "", {}, "", false, true, "");
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kTrackSet) + "\n");
    vu::sListTrack(p, "", "", {}, "", false, true, vu::getHeadSAT());
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kSatSet) + "\n");
    // Without delete-first the list goes after what the file holds.
    vu::sListTrack(p, "", "", {SatelliteTrack()}, "", false, false, vu::getHeadSAT());
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kSatSet) + "\nv2\n" + Tabbed(kSatSet) + "\n" +
                              Row({"4", "1", "2020-01-03", "18:00:00.0000000", "", "10.000000", "20.000000", "1"}) +
                              "---\n");
    // A track without measurements gives only its separator.
    vu::sListTrack(p, "", "", {TrackVtorichka()}, "", false, true, vu::getHeadSAT());
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kSatSet) + "\n---\n");
}

// The list goes to a new file that then takes the old name. The inode tells: writing in place
// would leave it unchanged, while two files that exist together cannot share one. Such a
// replacement has to carry over the old permissions and leave no temporary file in the folder,
// which the later checks cover.
TEST(ObjectListWrite, ReplacingAListGoesThroughANewFile) {
    TempDir dir;
    const std::string p = dir.file("obj-asteroids-qvt.txt");
    WriteAll(p, "old list\n");
    // An uncommon mode, so that a file created with the usual default permissions would not match
    // by chance.
    ASSERT_EQ(::chmod(p.c_str(), 0604), 0);
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    vu::sListTrack(p, "", "", {PlanetTrack()}, "", false, true, "");
    struct stat after {};
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadAll(p), "v2\n" + Tabbed(kTrackSet) + "\n" + kPlanetRow1Track + kPlanetRow2Track + "---\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"obj-asteroids-qvt.txt"});

    // A list that cannot be written leaves nothing behind.
    const std::string bad = dir.file("gone/obj.txt");
    // The list writer throws nothing here, and it does not create the folder either.
    EXPECT_NO_THROW(vu::sListTrack(bad, "", "", {PlanetTrack()}, "", false, true, ""));
    EXPECT_FALSE(fs::exists(dir.file("gone")));
}

// The name is chosen in steps: an override comes first, then the second name if asked for, then
// the object name without its first character, cut to 8. PK19A00A12345 gives K19A00A1, and K19A00A
// with its 7 characters gives an empty cell. With the second name, hmGSOHO and hmMOSKH tracks get
// the satellite form K005, and the Hough track gets K05X27.
TEST(ObjectListWrite, ObjectNames) {
    const std::string header = "N:Int\tName:Text\tQVTName:Text\tDraw:Bool";
    struct Case {
        const char* what;
        std::string objectName;
        THowMakeTr made;
        bool secondName;
        std::string nameOverride;
        std::string name;
    };
    const Case cases[] = {
        {"override wins", "PK19A00A", hmGSOHO, true, "Given", "Given"},
        {"second name", "PK19A00A", hmHOUGH, true, "", "K05X27"},
        {"second name of a satellite", "", hmGSOHO, true, "", "K005"},
        {"second name of a Moscow satellite", "", hmMOSKH, true, "", "K005"},
        {"long name", "PK19A00A", hmHOUGH, false, "", "K19A00A"},
        {"longer name", "PK19A00A12345", hmHOUGH, false, "", "K19A00A1"},
        {"short name", "K19A00A", hmHOUGH, false, "", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackVtorichka t = SatelliteTrack();
        t.Header.ObjectName = c.objectName;
        t.Header.TrMade = c.made;
        // sTrack adds to its file, so each case gets one of its own.
        const std::string p = dir.file(std::string(c.what) + ".txt");
        vu::sTrack(p, "/data/2020-01-27/f.fit", "K", "X", 5, c.secondName, t, c.nameOverride, header);
        // The number cell is the 5 passed to sTrack, although Header.N is 4 in this track. Both
        // name columns get the same text.
        EXPECT_EQ(ReadAll(p), Row({"5", c.name, c.name, "1"}));
    }
}

// The name is prefix, number, code and the end of the folder's name. Below 100 the number has two
// digits and up to two folder characters follow, from 100 on just one: K + 123 + X + 7. The letter
// A stands in when prefix and code are both empty; with a code alone nothing is put in front, as
// in 09X27. Without a folder the end of the file name is used, so frame.fit ends the name in "it".
TEST(ObjectListWrite, SecondNames) {
    struct Case {
        std::string source;
        int number;
        std::string prefix, code, name;
    };
    const Case cases[] = {
        {"/data/night27/frame.fit", 5, "", "", "A0527"},
        {"/data/night27/frame.fit", 123, "K", "X", "K123X7"},
        {"/data/night27/frame.fit", 9, "", "X", "09X27"},
        {"/data/night27/frame.fit", 99, "B", "", "B9927"},
        {"/data/night27/frame.fit", 100, "", "", "A1007"},
        {"C:\\obs\\s41\\frame.fit", 7, "P", "", "P0741"},
        {"frame.fit", 3, "", "", "A03it"},
        {"a/f.fit", 3, "", "", "A03a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + std::to_string(c.number));
        EXPECT_EQ(vu::CalcSecondName(c.source, c.number, c.prefix, c.code), c.name);
    }
    // Satellite names take no folder: the number is filled up to three digits, and a longer one is
    // kept whole.
    EXPECT_EQ(vu::CalcSecondNameSat(7, "S"), "S007");
    EXPECT_EQ(vu::CalcSecondNameSat(0, "S"), "S000");
    EXPECT_EQ(vu::CalcSecondNameSat(42, "S"), "S042");
    EXPECT_EQ(vu::CalcSecondNameSat(999, "S"), "S999");
    EXPECT_EQ(vu::CalcSecondNameSat(1234, "S"), "S1234");
}

// A cell comes with its TAB. N, Name, QVTName, Cast and Candidates read 0 here even though the
// track has values for them; in a full row their text does not come from this call. A name that
// matches no column, such as ra in lower case, reads 0 as well.
TEST(ObjectListWrite, CellsOfSingleColumns) {
    const TrackVtorichka t = PlanetTrack();
    struct Case {
        std::string column;
        uint64_t index;
        std::string cell;
    };
    const Case cases[] = {
        {"iF", 0, "1\t"},       {"iF", 1, "2\t"},        {"NBl", 0, "2\t"},     {"CMAG", 0, "na\t"},
        {"KMAG", 1, "na\t"},    {"Draw", 0, "1\t"},      {"HA", 0, "0\t"},      {"N", 0, "0\t"},
        {"QVTName", 0, "0\t"},  {"Name", 0, "0\t"},      {"Cast", 0, "0\t"},    {"Candidates", 0, "0\t"},
        {"ra", 0, "0\t"},       {"noradid", 0, "25544\t"}, {"TrMade", 0, "HOUGH\t"}, {"m_MPC", 1, "15.75\t"},
        {"bjd", 0, "58849.750000000000\t"}, {"time_bjd", 1, "06:00:00.0000000\t"}, {"V", 0, "12.34567\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(vu::GetDataTrack(THeadTrack{c.column}, t, c.index), c.cell);
    }
    TrackVtorichka odd = SatelliteTrack();
    // A value outside the named ones has to give the text UNKNO and not an error.
    odd.Header.TrMade = static_cast<THowMakeTr>(42);
    EXPECT_EQ(vu::GetDataTrack(THeadTrack{"TrMade"}, odd, 0), "UNKNO\t");
    // A measurement without its companion record writes a zero magnitude.
    EXPECT_EQ(vu::GetDataTrack(THeadTrack{"m_MPC"}, odd, 0), "0.00\t");
}

// The date, time and mjd cells of a row tell one moment: a time that rounds up to
// 24:00:00 at seven decimals of the second is written as 00:00:00 of the next date.
TEST(ObjectListWrite, TimeRoundedToMidnightGoesToTheNextDate) {
    // In the first case 59.99999996 s rounds to 60.0000000 at seven decimals, and a writer that
    // rounded the time alone would be a day off. The mjd of the second case ends in 985 because
    // doubles near 58850 are about 7.3e-12 apart: 1 us is 1.16e-11 day, and the nearest value lies
    // two steps, 1.46e-11, below midnight.
    struct Case {
        const char* what;
        double fraction;
        const char* date;
        const char* time;
        const char* mjd;
    };
    const Case cases[] = {
        {"4e-8 s before midnight", 1 - 4e-8 / 86400, "2020-01-02", "00:00:00.0000000", "58850.000000000000"},
        {"1 us before midnight", 1 - 1e-6 / 86400, "2020-01-01", "23:59:59.9999990", "58849.999999999985"},
        {"noon", 0.5, "2020-01-01", "12:00:00.0000000", "58849.500000000000"},
        {"a day and a quarter", 1.25, "2020-01-02", "06:00:00.0000000", "58850.250000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackVtorichka t;
        t.Blobs.resize(1);
        t.Blobs[0].date = 58849;
        t.Blobs[0].time = c.fraction;
        EXPECT_EQ(vu::GetDataTrack(THeadTrack{"date"}, t, 0), std::string(c.date) + "\t");
        EXPECT_EQ(vu::GetDataTrack(THeadTrack{"time"}, t, 0), std::string(c.time) + "\t");
        EXPECT_EQ(vu::GetDataTrack(THeadTrack{"mjd"}, t, 0), std::string(c.mjd) + "\t");
    }

    // Around the rounding edge (5e-8 s) the whole-list writer's cells read back as the
    // moment written, whichever way the last digit goes.
    TempDir dir;
    const std::string p = dir.file("obj.txt");
    // Distances on both sides of 5e-8 s: a smaller one rounds up to midnight, a larger one stays
    // on the old date, and at 5e-8 itself the nearest double decides.
    for (double before : {1e-9, 1e-8, 4e-8, 4.9e-8, 5e-8, 5.1e-8, 6e-8, 1e-7, 1e-6}) {
        SCOPED_TRACE(before);
        TrackVtorichka t;
        t.Blobs.resize(1);
        t.Blobs[0].date = 58849;
        t.Blobs[0].time = 1 - before / 86400;
        // A header made up for this test: the writer takes the columns from the text it is given,
        // so a list is not bound to one of the ready sets.
        vu::sListTrack(p, "", "", {t}, "", false, true, "date:Date\ttime:Time\tmjd:Float:day");
        const auto back = vu::lListTrack(p);
        ASSERT_EQ(back.size(), 1u);
        ASSERT_EQ(back[0].Blobs.size(), 1u);
        // With the date carried, the check below works out 1 + 0 - 1 = 0; without it, 0 + time -
        // 1. Both lie within 1e-6 s of the moment written.
        const auto& b = back[0].Blobs[0];
        // A date left behind its carried time would be a whole day off.
        EXPECT_NEAR((b.date - 58849 + b.time - 1) * 86400, -before, 1e-6);
        EXPECT_NEAR(std::stod(b.mjdText), 58850, 1e-9);
    }
}

// A TAB, newline or carriage return inside a text would start a new cell or row, so each is
// written as one blank. The list does not keep the original characters.
TEST(ObjectListWrite, TextCellsNeverSplitARow) {
    TempDir dir;
    const std::string p = dir.file("obj.txt");
    TrackVtorichka t = SatelliteTrack();
    t.Header.ObjectName = "bad\tname\nhere";
    t.Header.NORAD = "1\r2";
    t.Blobs[0].QVTID = "a\tb";
    vu::sListTrack(p, "", "", {t}, "", false, true, "N:Int\tName:Text\tNORAD:Text\tQVTID:Text\tRA:Float");
    EXPECT_EQ(ReadAll(p), "v2\nN:Int\tName:Text\tNORAD:Text\tQVTID:Text\tRA:Float\n" +
                              Row({"4", "bad name here", "1 2", "a b", "10.000000"}) + "---\n");
}

// The track list is compared field by field with what ReadBackUnderTrackSet expects. For the other
// sets a whole comparison would fail on the columns they lack, so the loop checks N, RA and DE for
// each set and further values by kind.
TEST(ObjectListRoundTrip, EveryWrittenListReadsBack) {
    TempDir dir;
    const std::string p = dir.file("obj.txt");
    const auto golden = GoldenLists();
    vu::sListTrack(p, "", "", golden[0].tracks, "", false, true, "");
    const auto read = vu::lListTrack(p);
    ExpectSameTracks({ReadBackUnderTrackSet(PlanetTrack(), p), ReadBackUnderTrackSet(SatelliteTrack(), p)}, read);

    // Every other set reads back the values its columns carry.
    for (const auto& g : golden) {
        SCOPED_TRACE(g.kind);
        vu::sListTrack(p, "", "", g.tracks, "", false, true, g.head());
        const auto tracks = vu::lListTrack(p);
        ASSERT_EQ(tracks.size(), g.tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            const auto& w = g.tracks[i];
            const auto& r = tracks[i];
            EXPECT_EQ(r.Header.N, w.Header.N);
            EXPECT_EQ(r.Header.RowCount, static_cast<int>(w.Blobs.size()));
            EXPECT_EQ(r.Header.ResultPath, p);
            ASSERT_EQ(r.Blobs.size(), w.Blobs.size());
            for (size_t k = 0; k < r.Blobs.size(); ++k) {
                EXPECT_EQ(r.Blobs[k].RA, w.Blobs[k].RA);
                EXPECT_EQ(r.Blobs[k].DE, w.Blobs[k].DE);
                if (g.set != &kVSXSet) {
                    EXPECT_EQ(r.Blobs[k].date, w.Blobs[k].date);
                    EXPECT_EQ(r.Blobs[k].time, w.Blobs[k].time);
                }
            }
            if (g.set == &kSatSet) {
                EXPECT_EQ(r.Header.NORAD, w.Header.NORAD);
            }
            if (g.set == &kLightCurveSet) {
                EXPECT_EQ(r.Header.ObjectName, w.Header.ObjectName);
                for (size_t k = 0; k < r.Blobs.size(); ++k) {
                    const auto& a = r.Blobs[k];
                    const auto& b = w.Blobs[k];
                    EXPECT_EQ(a.mEnsemble, b.mEnsemble);
                    EXPECT_EQ(a.mInstrComp, b.mInstrComp);
                    EXPECT_EQ(a.filtr, b.filtr);
                    EXPECT_EQ(a.MTYPE, b.MTYPE);
                    EXPECT_EQ(a.CNAME, b.CNAME);
                    EXPECT_EQ(a.KNAME, b.KNAME);
                    EXPECT_EQ(a.CHART, b.CHART);
                    EXPECT_EQ(a.iB, b.iB);
                    // The writer adds one to the frame index and the reader takes it off again, so
                    // the stored values agree.
                    EXPECT_EQ(a.iF, b.iF);
                    EXPECT_EQ(a.QVTID, b.QVTID);
                }
            }
        }
    }
}

// The file has no version line and no separator, so its three rows read as one track although they
// came from two.
TEST(ObjectListRoundTrip, SingleFrameMeasurementFileReadsAsOneTrack) {
    TempDir dir;
    const std::string p = dir.file("data.txt");
    WriteBlobFile(p, dir.file("n27/frame.fit"));
    const auto tracks = vu::lListTrack(p);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].Blobs.size(), 3u);
    EXPECT_EQ(tracks[0].Header.RowCount, 3);
    // The expected rows are joined in the order of the two sTrack calls in WriteBlobFile.
    std::vector<TRecLabelPervichka_File> written = PlanetTrack().Blobs;
    written.push_back(SatelliteTrack().Blobs[0]);
    for (size_t k = 0; k < written.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& a = tracks[0].Blobs[k];
        const auto& b = written[k];
        // The first pair spells out std::pair so that the element type of the list can be deduced;
        // the plain braces after it convert to that type.
        for (auto [x, y] : {std::pair{a.RA, b.RA}, {a.DE, b.DE}, {a.X_f, b.X_f}, {a.Y_f, b.Y_f}, {a.m, b.m},
                            {a.A, b.A}, {a.Asegm, b.Asegm}, {a.Astrob, b.Astrob}, {a.Radius, b.Radius},
                            {a.SNRafit, b.SNRafit}, {a.SNRasegm, b.SNRasegm}, {a.SNRpeak, b.SNRpeak},
                            {a.FWHM, b.FWHM}, {a.SigFit, b.SigFit}, {a.RMSFit, b.RMSFit}, {a.Angle, b.Angle},
                            {a.Exc, b.Exc}, {a.Length, b.Length}, {a.Width, b.Width}, {a.time, b.time}})
            EXPECT_EQ(x, y);
        EXPECT_EQ(a.date, b.date);
        EXPECT_EQ(a.iF, b.iF);
    }
}

// The reader must find columns by the names in the header and not by position. A list with header
// and rows reversed therefore has to give the tracks of the original.
TEST(ObjectListRoundTrip, ReorderedColumnsReadTheSame) {
    TempDir dir;
    const std::string p = dir.file("obj.txt");
    const std::string q = dir.file("reordered.txt");
    for (const auto& g : GoldenLists()) {
        SCOPED_TRACE(g.kind);
        vu::sListTrack(p, "", "", g.tracks, "", false, true, g.head());
        // Reverse the columns of the header and of every row; keep version line and separators.
        const auto lines = vu::ReadFromFile(p);
        const size_t n = g.set->size();
        std::string out = lines[0] + "\n";
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i] == "---") {
                out += "---\n";
                continue;
            }
            auto cells = SplitTabs(lines[i]);
            ASSERT_GE(cells.size(), n);
            // A list row ends with a TAB and may split into one empty cell more than the header
            // has. That cell must go before the reversal, or it would come first and shift the row
            // by one column.
            cells.resize(n);
            std::reverse(cells.begin(), cells.end());
            out += Tabbed(cells) + "\n";
        }
        WriteAll(q, out);
        auto original = vu::lListTrack(p);
        // ResultPath holds the path the list was read from, the one difference allowed between the
        // two results.
        for (auto& t : original) t.Header.ResultPath = q;
        ExpectSameTracks(original, vu::lListTrack(q));
    }
}

// The decimals of a cell set what comes back: V has 5, so 0.123456789 returns as 0.12346, and m
// has 4, so 9.87654 returns as 9.8765. PA 359.99949 and DE -89.99999949 sit just under the point
// where rounding would give 360.000 and -90.000000.
TEST(ObjectListRoundTrip, OtherValuesKeepTheirCellPrecision) {
    TempDir dir;
    const std::string p = dir.file("obj.txt");
    TrackVtorichka t = SatelliteTrack();
    t.Header.V() = 0.123456789;
    t.Header.PA = 359.99949;
    t.Blobs[0].RA = 359.1234567;
    t.Blobs[0].DE = -89.99999949;
    t.Blobs[0].time = 0.123456789;
    t.Blobs[0].m = 9.87654;
    vu::sListTrack(p, "", "", {t}, "", false, true, "");
    const auto r = vu::lListTrack(p);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].Header.V(), 0.12346, 1e-12);
    EXPECT_NEAR(r[0].Header.PA, 359.999, 1e-12);
    EXPECT_NEAR(r[0].Blobs[0].RA, 359.123457, 1e-12);
    EXPECT_NEAR(r[0].Blobs[0].DE, -89.999999, 1e-12);
    // Seven decimals of the second leave an error of up to half a unit, 0.5e-7 s, turned into days
    // by 86400.
    EXPECT_NEAR(r[0].Blobs[0].time, 0.123456789, 0.5e-7 / 86400 + 1e-15);
    EXPECT_NEAR(r[0].Blobs[0].m, 9.8765, 1e-12);
}

// Reads the list with a parser that shares no code with the library, so an error made alike by
// writer and reader would still show. The script pairs cells with header names and relies on the
// closing TAB: 62 names against 63 cells with the last one empty.
TEST(ObjectListWrite, AnIndependentParserFindsEveryCellUnderItsColumn) {
    TempDir dir;
    const std::string list = dir.file("obj.txt");
    const std::string script = dir.file("check.py");
    vu::sListTrack(list, "", "", {PlanetTrack(), SatelliteTrack()}, "", false, true, "");
    WriteAll(script,
             "import sys\n"
             "lines = open(sys.argv[1], encoding='ascii').read().split('\\n')\n"
             "assert lines[0] == 'v2' and lines[-1] == ''\n"
             "names = [item.split(':')[0] for item in lines[1].split('\\t')]\n"
             "tracks, rows = 0, []\n"
             "for line in lines[2:-1]:\n"
             "    if line == '---':\n"
             "        tracks += 1\n"
             "        continue\n"
             "    cells = line.split('\\t')\n"
             "    assert len(cells) == len(names) + 1 and cells[-1] == '', line\n"
             "    rows.append(dict(zip(names, cells)))\n"
             "cells = [r['QVTName'] + '/' + r['RA'] + '/' + r['iF'] + '/' + r['TrMade'] for r in rows]\n"
             "print(tracks, len(names), ' '.join(cells))\n");
    // Standard error is joined to the output, so the message of a failed assertion in the script
    // lands in out and is shown with the bad exit status.
    FILE* p = ::popen(("/usr/bin/python3 " + script + " " + list + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    EXPECT_EQ(::pclose(p), 0) << out;
    // Two separators, 62 columns, then name, RA, iF and TrMade of the three rows; the last one
    // starts with a slash because the satellite has no name.
    EXPECT_EQ(out, "2 62 PK19A00A/123.456789/1/HOUGH PK19A00A/124.500000/2/HOUGH /10.000000/3/GSOHO\n");
}
