/*
 * Checks how the library adds, replaces, copies and repairs FITS header cards, and how it enlarges
 * a full header. The tests build a frame in a temporary directory, change its header through the
 * library, and compare the file with expected values, read partly by the library's own lHeadInf
 * and partly by direct CFITSIO helpers, so that a writer and a reader sharing one mistake do not
 * hide it. The growth tests at the end use frames with a chosen number of free header cards and
 * set the library's result against plain CFITSIO, a count of write calls and a file size limit.
 * Steps within a test often depend on order, because several cases reuse one file.
 */
#include <fitsio.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../text/CommaLocale.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/fits/FitsWrite.h"

using namespace vastrelUtils;
using orvextest::ReadKeyDirect;
using orvextest::SynthFrame;
using orvextest::TempDir;

namespace {

// The keys not set here keep the defaults of SynthFrame, and several expectations rest on them,
// such as the exposure of 30 s and the start at 21:30:00 on 2024-05-06.
SynthFrame Small() {
    SynthFrame f;
    f.width = 32;
    f.height = 24;
    return f;
}

// Every card of the first header.
std::vector<std::string> Cards(const std::string& path) {
    // A file that cannot be opened gives an empty list, so a count of zero can also mean that
    // there was no file.
    std::vector<std::string> out;
    fitsfile* fp = nullptr;
    int s = 0, n = 0;
    if (fits_open_diskfile(&fp, path.c_str(), READONLY, &s)) return out;
    fits_get_hdrspace(fp, &n, nullptr, &s);
    char card[FLEN_CARD];
    // CFITSIO numbers cards from 1, and the count from fits_get_hdrspace leaves out END, so the
    // list sizes compared in the tests leave it out as well.
    for (int i = 1; i <= n && !s; ++i) {
        fits_read_record(fp, i, card, &s);
        out.emplace_back(card);
    }
    fits_close_file(fp, &s);
    return out;
}

// Value text of a key without its quotes and the blanks CFITSIO pads texts with.
std::string TextKey(const std::string& path, const std::string& key) {
    // The quotes are kept on purpose, because they tell a text from a number: a padded 'abc     '
    // becomes 'abc' in quotes, while a numeric 17 comes back as it is.
    std::string v = ReadKeyDirect(path, key);
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        v = v.substr(1, v.size() - 2);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return "'" + v + "'";
    }
    return v;
}

// The key is padded to the eight columns a FITS key name takes, so that a search for NAXIS does
// not count NAXIS1 too. The match is made at the start of the card, so the same word inside a
// value or a comment does not count.
size_t CountKey(const std::vector<std::string>& cards, const std::string& key) {
    std::string k = key;
    k.resize(8, ' ');
    return size_t(std::count_if(cards.begin(), cards.end(), [&](const std::string& c) { return c.rfind(k, 0) == 0; }));
}

// Uses EXPECT rather than ASSERT, so an invalid file is reported with the verifier's text and the
// rest of the test still runs.
void ExpectVerified(const std::string& path) {
    std::string report;
    EXPECT_TRUE(orvextest::FitsVerifyOk(path, &report)) << report;
}

}  // namespace

TEST(FitsWrite, SingleKeysAreAddedOrReplaced) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, Small()), 0);
    sDataStrFit(path, "OBSERVER", "Someone Else", "who");
    sDataStrFit(path, "NEWTEXT", "abc", "");
    // 45.25 and -0.125 are exact in binary, so the values read back can be compared for equality
    // without a tolerance.
    sDataDblFit(path, "EXPTIME", 45.25, "seconds");
    sDataDblFit(path, "NEWDBL", -0.125, "");
    sDataIntFit(path, "XBINNING", 2, "");
    sDataIntFit(path, "NEWINT", 17, "");
    const TFitHead h = lHeadInf(path);
    EXPECT_EQ(h.Observer, "Someone Else");
    EXPECT_EQ(h.ExposureTime, 45.25);
    EXPECT_EQ(h.XBIN, 2);
    const auto cards = Cards(path);
    // The frame already had an EXPTIME of 30, so a count of one shows that the card was replaced
    // and not added a second time.
    EXPECT_EQ(CountKey(cards, "EXPTIME"), 1u);
    EXPECT_EQ(TextKey(path, "NEWTEXT"), "'abc'");
    EXPECT_EQ(std::stod(ReadKeyDirect(path, "NEWDBL")), -0.125);
    EXPECT_EQ(ReadKeyDirect(path, "NEWINT"), "17");
    ExpectVerified(path);
    // A missing file is left missing.
    sDataIntFit(dir.file("missing.fits"), "A", 1, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.fits")));
}

TEST(FitsWrite, NumbersAreWrittenWithAPointUnderACommaLocale) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, Small()), 0);
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(dir.str())) << orvextest::kNoCommaLocale;
    THeadBlob b;
    b.StepMath = 1234.5;
    sDataDblFit(path, "GAIN", 1.75, "");
    // The status is kept and checked later, because a failing ASSERT here would leave the test
    // with the comma locale still set for the tests after it.
    const int status = sHeadBlob(path, b);
    // With a null argument setlocale just reports the current locale. The text is copied because a
    // later setlocale call may overwrite it.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    orvextest::RestoreCLocale();
    EXPECT_EQ(status, 0);
    EXPECT_NE(locale, "C");  // not reset by the library either
    EXPECT_EQ(ReadKeyDirect(path, "GAIN").find(','), std::string::npos);
    EXPECT_EQ(std::stod(ReadKeyDirect(path, "GAIN")), 1.75);
    EXPECT_EQ(std::stod(ReadKeyDirect(path, "MEAN-ADU")), 1234.5);
}

TEST(FitsWrite, BlobStatisticsRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, Small()), 0);
    THeadBlob b;
    b.SigFit = 1.1;
    b.FwhmMath = 2.2;
    b.FwhmSTD = 0.3;
    b.Ecentricity = 0.4;
    b.Width = 5.5;
    b.Length = 6.5;
    b.Angle = 45;
    b.ANGELM = 99;  // not written
    b.StepMath = 1000;
    b.StepSTD = 12.5;
    b.RawMath = 7;
    b.RMSFit = 0.05;
    b.RMSFitSTD = 0.01;
    b.Extra = 3;
    b.TypeFrame = tfStroke;
    ASSERT_EQ(sHeadBlob(path, b), 0);
    const THeadBlob r = lHeadInf(path).HeadBlob;
    // Three fields do not survive the trip through the header: ANGELM, RawMath and Extra were set
    // to 99, 7 and 3 and come back as -1, -1 and 1. The other fields must return unchanged.
    THeadBlob want = b;
    want.ANGELM = -1;
    want.RawMath = -1;
    want.Extra = 1;
    EXPECT_EQ(r, want);
    // The frame type is stored as text and not as the number of the enum, under a key cut to the
    // eight characters FITS allows.
    EXPECT_EQ(TextKey(path, "TypeFram"), "'" + TypeFrameToStr(tfStroke) + "'");
    // Starts as true, so the check passes only if ReadKeyDirect itself reports the key as missing.
    bool found = true;
    ReadKeyDirect(path, "ANGELM", &found);
    EXPECT_FALSE(found);
    ExpectVerified(path);
    EXPECT_NE(sHeadBlob(dir.file("missing.fits"), b), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.fits")));
}

// The source differs from the target in size and pixel type, 2048 x 2048 in 8 bits against 200 x
// 100 in floats, so a structural card copied from the source would show up as a duplicate or a
// wrong value.
TEST(FitsWrite, HeaderCopyIntoANewImage) {
    TempDir dir;
    SynthFrame big = Small();
    big.width = 2048;
    big.height = 2048;
    big.bitpix = 8;
    big.noise = 0;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("big.fits"), big), 0);
    sDataStrFit(dir.file("big.fits"), "QVTID", "F-0001", "");
    {
        fitsfile* fp = nullptr;
        int s = 0;
        fits_open_diskfile(&fp, dir.file("big.fits").c_str(), READWRITE, &s);
        fits_write_comment(fp, "a commentary line", &s);
        fits_close_file(fp, &s);
        ASSERT_EQ(s, 0);
    }
    TFitHead head = lHeadInf(dir.file("big.fits"));
    ASSERT_EQ(head.Status, 0);
    // These fields are set to the new image's size, while the copied text cards in head.Records
    // are left as they were read from the big frame.
    head.NAXIS1 = 200;
    head.NAXIS2 = 100;
    // Rows come first: 100 rows of 200 columns, which is NAXIS2 = 100 and NAXIS1 = 200 in the
    // file.
    Matrix2D<double> m{100, 200};
    const std::string out = dir.file("out.fits");
    ASSERT_EQ(psFitDBL(out, m, FLOAT_IMG), 0);
    ASSERT_EQ(sHeadInf(out, head, true), 0);
    const auto cards = Cards(out);
    EXPECT_EQ(CountKey(cards, "NAXIS1"), 1u);
    EXPECT_EQ(CountKey(cards, "NAXIS2"), 1u);
    EXPECT_EQ(CountKey(cards, "BITPIX"), 1u);
    EXPECT_EQ(CountKey(cards, "SIMPLE"), 1u);
    EXPECT_EQ(ReadKeyDirect(out, "NAXIS1"), "200");
    EXPECT_EQ(ReadKeyDirect(out, "NAXIS2"), "100");
    EXPECT_EQ(TextKey(out, "DIREZOVE"), "'1.0'");
    EXPECT_EQ(TextKey(out, "QVTID"), "'F-0001'");
    EXPECT_EQ(CountKey(cards, "EXPTIME"), 1u);
    // CFITSIO puts COMMENT cards of its own into a new primary header, so the expected number is
    // worked out from a fresh image made the same way plus the comments carried over from the
    // source.
    ASSERT_EQ(psFitDBL(dir.file("fresh.fits"), m, FLOAT_IMG), 0);
    EXPECT_EQ(CountKey(cards, "COMMENT"), CountKey(Cards(dir.file("fresh.fits")), "COMMENT") +
                                               CountKey(head.Records, "COMMENT"));
    EXPECT_NE(std::find_if(cards.begin(), cards.end(),
                           [](const std::string& c) { return c.find("a commentary line") != std::string::npos; }),
              cards.end());
    const TFitHead back = lHeadInf(out);
    EXPECT_EQ(back.NAXIS1, 200);
    // -32 is the FITS code for 32-bit floats, from FLOAT_IMG; the source's 8 must not have
    // replaced it.
    EXPECT_EQ(back.BITPIX, -32);
    EXPECT_EQ(back.QVTID, "F-0001");
    EXPECT_EQ(back.ExposureTime, 30);
    ExpectVerified(out);
    EXPECT_NE(sHeadInf(dir.file("missing.fits"), head, true), 0);
}

TEST(FitsWrite, DateObsFromAFrameHeader) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    SynthFrame f = Small();
    // Without the default key, a DATE-OBS found later can only come from AddDateObs2. The two
    // cases that must write nothing run first, while the file still has none.
    f.RemoveKey("DATE-OBS");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);

    // Records that hold DATE-OBS: nothing is written.
    TFitHead withDate;
    withDate.Records = {"DATE-OBS= '2020-01-01T00:00:00' / start"};
    withDate.MJDDay = 60436;
    withDate.StartDayFraction = 0.5;
    AddDateObs2(path, withDate);
    bool found = true;
    ReadKeyDirect(path, "DATE-OBS", &found);
    EXPECT_FALSE(found);

    // Unknown start time (no time key): nothing is written.
    TFitHead unknown;
    unknown.MJDDay = 60436;
    // A start of -1 stands for an unknown time. The middle is a hair off -1, so a test of
    // DayFraction for exact equality with -1 would miss this case.
    unknown.StartDayFraction = -1;
    unknown.DayFraction = -1 + 1e-13;
    AddDateObs2(path, unknown);
    ReadKeyDirect(path, "DATE-OBS", &found);
    EXPECT_FALSE(found);

    // MJD 60436 is 2024-05-06 and a fraction of 0.5 is noon. DayFraction is the middle of a 30 s
    // exposure, 15 s later, and the expected text shows that the start is written, not the middle.
    TFitHead head;
    head.MJDDay = 60436;
    head.StartDayFraction = 0.5;
    head.DayFraction = 0.5 + 15.0 / 86400;
    AddDateObs2(path, head);
    EXPECT_EQ(TextKey(path, "DATE-OBS"), "'2024-05-06T12:00:00.000000'");
    ExpectVerified(path);

    // A start that rounds up to 24:00 in six decimals is written on the next day.
    TFitHead edge;
    edge.MJDDay = 60436;
    // 1e-12 of a day is about 0.09 microseconds, so the start is 23:59:59.99999991, which six
    // decimals turn into 24:00:00. The date has to move on with it, and the DATE-OBS from the case
    // before is replaced.
    edge.StartDayFraction = 1.0 - 1e-12;
    edge.DayFraction = edge.StartDayFraction;
    AddDateObs2(path, edge);
    EXPECT_EQ(TextKey(path, "DATE-OBS"), "'2024-05-07T00:00:00.000000'");

    // An exposure across midnight: the head's day is the day of the middle, the start
    // lies on the day before.
    SynthFrame late = Small();
    // Half of the 30 s exposure after 23:59:50 is 00:00:05 on the next day, which is why the day
    // read back is 60437 and not 60436.
    late.SetKey("DATE-OBS", "2024-05-06T23:59:50");
    late.RemoveKey("EXPTIME");
    late.SetKey("EXPOSURE", 30.0);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("late.fits"), late), 0);
    TFitHead lh = lHeadInf(dir.file("late.fits"));
    ASSERT_EQ(lh.MJDDay, 60437);
    // As the first case shows, AddDateObs2 writes nothing while the records hold a DATE-OBS, so
    // the card is taken out and the start must come from the numeric fields.
    lh.Records.erase(std::remove_if(lh.Records.begin(), lh.Records.end(),
                                    [](const std::string& r) { return r.rfind("DATE-OBS", 0) == 0; }),
                     lh.Records.end());
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("copy.fits"), f), 0);
    AddDateObs2(dir.file("copy.fits"), lh);
    EXPECT_EQ(TextKey(dir.file("copy.fits"), "DATE-OBS"), "'2024-05-06T23:59:50.000000'");
    // Read back, the written start gives the same middle.
    sDataDblFit(dir.file("copy.fits"), "EXPOSURE", 30.0, "");
    const TFitHead again = lHeadInf(dir.file("copy.fits"));
    EXPECT_EQ(again.MJDDay, lh.MJDDay);
    // 1e-9 of a day is about 86 microseconds, well above the one microsecond step of the written
    // text.
    EXPECT_NEAR(again.DayFraction, lh.DayFraction, 1e-9);

    // A head read through configured keyword lists gives the start as well, also from the
    // time inside the date when no time key is listed; a header with no time at all gives
    // no start, and nothing is written.
    const auto withoutDateObs = [](TFitHead h) {
        // The head is taken by value, so the cards are erased from a copy and the caller gets that
        // copy back.
        h.Records.erase(std::remove_if(h.Records.begin(), h.Records.end(),
                                       [](const std::string& r) { return r.rfind("DATE-OBS", 0) == 0; }),
                        h.Records.end());
        return h;
    };
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("obs.fits"), Small()), 0);  // 21:30:00, 30 s
    THeaderKeys keys;
    keys.ObservationDate = {"DATE-OBS"};
    keys.ObservationTime = {"DATE-OBS"};
    keys.ExposureTime = {"EXPTIME"};
    const TFitHead configured = withoutDateObs(lHeadInf(dir.file("obs.fits"), keys, TFiltersID{}, "R"));
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("c1.fits"), f), 0);
    AddDateObs2(dir.file("c1.fits"), configured);
    EXPECT_EQ(TextKey(dir.file("c1.fits"), "DATE-OBS"), "'2024-05-06T21:30:00.000000'");
    // With no time key listed, the time can still be taken from the part of DATE-OBS behind the T.
    keys.ObservationTime.clear();
    const TFitHead fromDate = withoutDateObs(lHeadInf(dir.file("obs.fits"), keys, TFiltersID{}, "R"));
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("c3.fits"), f), 0);
    AddDateObs2(dir.file("c3.fits"), fromDate);
    EXPECT_EQ(TextKey(dir.file("c3.fits"), "DATE-OBS"), "'2024-05-06T21:30:00.000000'");
    orvextest::SynthFrame dateOnly = Small();
    dateOnly.SetKey("DATE-OBS", "2024-05-06");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("obs2.fits"), dateOnly), 0);
    const TFitHead noTime = withoutDateObs(lHeadInf(dir.file("obs2.fits"), keys, TFiltersID{}, "R"));
    // The day is known here, so it is the missing time alone that keeps DATE-OBS from being
    // written.
    ASSERT_EQ(noTime.MJDDay, 60436);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("c2.fits"), f), 0);
    AddDateObs2(dir.file("c2.fits"), noTime);
    ReadKeyDirect(dir.file("c2.fits"), "DATE-OBS", &found);
    EXPECT_FALSE(found);
}

// ReplaceDateObs joins the date of DATE_OBS with the time of DATE-OBS. In the second case
// 2024-05-06T01:00:00 and 06/05/24T21:30:00 give 2024-05-06T21:30:00, so the 01:00:00 is dropped.
// Without DATE_OBS the old DATE-OBS stays, and having neither key is not an error.
TEST(FitsWrite, DateObsRepair) {
    struct Case {
        const char* what;
        const char* dateUnderscore;  // nullptr: missing
        const char* dateObs;
        std::string expected;  // value text of DATE-OBS afterwards; "" missing
    } cases[] = {
        {"date from DATE_OBS, time from DATE-OBS", "2024-05-06", "06/05/24T21:30:00", "'2024-05-06T21:30:00'"},
        {"DATE_OBS with a time of its own", "2024-05-06T01:00:00", "06/05/24T21:30:00", "'2024-05-06T21:30:00'"},
        {"no DATE_OBS: DATE-OBS kept", nullptr, "2024-05-06T21:30:00", "'2024-05-06T21:30:00'"},
        {"DATE-OBS without a time", "2024-05-06", "06/05/24", "'2024-05-06'"},
        {"DATE-OBS holding only a time keeps it", "2024-05-06", "21:30:00.5", "'2024-05-06T21:30:00.5'"},
        {"no DATE-OBS", "2024-05-06", nullptr, "'2024-05-06'"},
        {"neither", nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SynthFrame f = Small();
        // The default key has to go first, or a case with a null dateObs would still find one in
        // the file.
        f.RemoveKey("DATE-OBS");
        if (c.dateUnderscore) f.SetKey("DATE_OBS", c.dateUnderscore);
        if (c.dateObs) f.SetKey("DATE-OBS", c.dateObs);
        const std::string path = dir.file("f.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
        EXPECT_EQ(ReplaceDateObs(path), 0);
        bool found = false;
        const std::string v = ReadKeyDirect(path, "DATE-OBS", &found);
        EXPECT_EQ(found ? TextKey(path, "DATE-OBS") : "", c.expected);
        EXPECT_EQ(v.find("HeadNone"), std::string::npos);
        ExpectVerified(path);
    }
    TempDir dir;
    EXPECT_NE(ReplaceDateObs(dir.file("missing.fits")), 0);
}

TEST(FitsWrite, HeaderRepairTurnsValuesIntoTextsAndDropsForbiddenKeys) {
    TempDir dir;
    SynthFrame f = Small();
    f.SetRawKey("HIERARCH ESO DET TEMP", "12.5");
    f.SetRawKey("FLAG", "T");
    const std::string path = dir.file("f.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    {
        fitsfile* fp = nullptr;
        int s = 0;
        fits_open_diskfile(&fp, path.c_str(), READWRITE, &s);
        fits_write_comment(fp, "first comment", &s);
        fits_write_comment(fp, "second comment", &s);
        fits_write_history(fp, "some history", &s);
        fits_close_file(fp, &s);
        ASSERT_EQ(s, 0);
    }
    const auto before = Cards(path);
    ASSERT_EQ(FixHeader(path, {"HIERARCH"}), 0);
    const auto after = Cards(path);
    // One card fewer means that just the HIERARCH card went and that the values turned into texts
    // were rewritten in place, not added as new cards.
    EXPECT_EQ(after.size(), before.size() - 1);
    for (const auto& c : after) EXPECT_EQ(c.find("HIERARCH"), std::string::npos) << c;
    EXPECT_EQ(TextKey(path, "EXPTIME"), "'30.0'");
    EXPECT_EQ(TextKey(path, "FLAG"), "'T'");
    // This value was a text already and must not get a second pair of quotes.
    EXPECT_EQ(TextKey(path, "FILTER"), "'V'");
    // Structural and scaling keys keep their types.
    EXPECT_EQ(ReadKeyDirect(path, "BITPIX"), "16");
    // Readers apply BZERO to the stored pixels as a number, so a quoted value would change what
    // the image means.
    EXPECT_EQ(ReadKeyDirect(path, "BZERO").find('\''), std::string::npos);
    // Commentary cards stay as they were.
    EXPECT_EQ(CountKey(after, "COMMENT"), CountKey(before, "COMMENT"));
    EXPECT_EQ(CountKey(after, "HISTORY"), 1u);
    EXPECT_NE(std::find(after.begin(), after.end(), "COMMENT second comment"), after.end());
    // The pixels are untouched.
    const Matrix2D<double> px = orvextest::ReadImageDirect(path);
    const Matrix2D<double> want = orvextest::StoredFrame(f);
    ASSERT_EQ(px.size(), want.size());
    // ASSERT stops at the first pixel that differs, instead of reporting hundreds of them.
    for (uint64_t i = 0; i < px.size(); ++i) ASSERT_EQ(px.data[i], want.data[i]);
    ExpectVerified(path);

    // An empty list deletes nothing.
    const std::string p2 = dir.file("g.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(p2, f), 0);
    const size_t n = Cards(p2).size();
    ASSERT_EQ(FixHeader(p2, {}), 0);
    EXPECT_EQ(Cards(p2).size(), n);
    EXPECT_EQ(TextKey(p2, "XBINNING"), "'1'");
    // Several forbidden texts; records deleted from the right places.
    const std::string p3 = dir.file("h.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(p3, f), 0);
    // The texts match anywhere in a key name: BINNING and PIXSZ each hit an X and a Y key, which
    // makes the four cards missing below. Deleting a card moves the later ones up by one number,
    // so a loop that steps on regardless would skip the next card.
    ASSERT_EQ(FixHeader(p3, {"BINNING", "PIXSZ"}), 0);
    const auto c3 = Cards(p3);
    EXPECT_EQ(c3.size(), n - 4);
    for (const char* gone : {"XBINNING", "YBINNING", "XPIXSZ", "YPIXSZ"}) EXPECT_EQ(CountKey(c3, gone), 0u) << gone;
    EXPECT_EQ(CountKey(c3, "FOCALLEN"), 1u);
    EXPECT_NE(FixHeader(dir.file("missing.fits"), {}), 0);
}

namespace {

// A frame of `rows` x 1024 16-bit pixels whose primary header has `freeCards` blank cards
// left (0: full), optionally with an image extension behind it. Returns the CFITSIO status.
int FrameWithHeaderRoom(const std::string& path, long rows, int freeCards, bool extension) {
    fitsfile* fp = nullptr;
    int s = 0;
    long axes[2] = {1024, rows};
    fits_create_diskfile(&fp, path.c_str(), &s);
    fits_create_img(fp, SHORT_IMG, 2, axes, &s);
    int exist = 0, more = 0;
    fits_get_hdrspace(fp, &exist, &more, &s);
    // The header ends at the block its cards and END take.
    for (int i = 0; (exist + 1 + freeCards) % 36 != 0 && !s; ++i, ++exist) {
        const std::string key = "FILL" + std::to_string(i);
        fits_write_key_lng(fp, key.c_str(), i, "", &s);
    }
    std::vector<short> pixels(size_t(1024 * rows));
    // The values repeat from run to run, stay below 30011 and so fit a short, and differ between
    // neighbours, so pixels moved to a wrong place are noticed.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = short(i * 7919 % 30011);
    fits_write_img(fp, TSHORT, 1, LONGLONG(pixels.size()), pixels.data(), &s);
    if (extension) {
        // 16 x 8 gives the 128 floats written below.
        long small[2] = {16, 8};
        fits_create_img(fp, FLOAT_IMG, 2, small, &s);
        std::vector<float> values(128, 2.5f);
        fits_write_img(fp, TFLOAT, 1, 128, values.data(), &s);
    }
    fits_close_file(fp, &s);
    return s;
}

// The stream buffer iterator keeps white space bytes, which a formatted read would skip. A file
// that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // when the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

THeadBlob SomeStatistics() {
    THeadBlob b;
    b.SigFit = 1.5;
    b.FwhmMath = 3.5;
    b.StepMath = 1000;
    b.StepSTD = 33;
    b.TypeFrame = tfDiurnal;
    return b;
}

// The same keys written by CFITSIO alone, which grows a full header itself.
int PlainCfitsioHeadBlob(const std::string& path, const THeadBlob& b) {
    fitsfile* fp = nullptr;
    int s = 0;
    fits_open_diskfile(&fp, path.c_str(), READWRITE, &s);
    const std::pair<const char*, double> values[] = {
        {"MEAN-ADU", b.StepMath}, {"RMS-ADU", b.StepSTD}, {"SIGMBLOB", b.SigFit}, {"FWHMBLOB", b.FwhmMath},
        {"FwhmSTD", b.FwhmSTD},   {"Ecentric", b.Ecentricity}, {"MeanWid", b.Width}, {"MeanLen", b.Length},
        {"MeanFi", b.Angle},      {"RMSFit", b.RMSFit},        {"RMSFtSTD", b.RMSFitSTD}};
    for (const auto& [key, value] : values) {
        // fits_update_key takes a pointer to non-const data, hence the local copy.
        double v = value;
        fits_update_key(fp, TDOUBLE, key, &v, "", &s);
    }
    fits_update_key_str(fp, "TypeFram", TypeFrameToStr(b.TypeFrame).c_str(), "", &s);
    fits_close_file(fp, &s);
    return s;
}

// Write system calls this process has made so far.
long WriteCalls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long value = 0;
    while (io >> name >> value)
        if (name == "syscw:") return value;
    return -1;
}

}  // namespace

// The blob statistics go into a header with or without room for them, some of them there
// already, with an extension behind: the file is byte for byte what CFITSIO alone makes of
// it, and valid.
TEST(FitsWrite, HeaderGrowsAsCfitsioGrowsIt) {
    struct Case {
        int freeCards;
        bool extension;
        bool keysThere;
    };
    // Twelve cards are written. With 0 or 5 free the header needs another block, with 20 or 35
    // they fit. Where the keys are there already, the block was added by the earlier write and the
    // cards are just replaced.
    const Case cases[] = {{0, false, false}, {5, false, false}, {0, true, false},
                          {20, false, false}, {0, false, true}, {35, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("free cards " + std::to_string(c.freeCards) + (c.extension ? ", extension" : "") +
                     (c.keysThere ? ", keys there" : ""));
        TempDir dir;
        const std::string ours = dir.file("ours.fits"), plain = dir.file("plain.fits");
        ASSERT_EQ(FrameWithHeaderRoom(ours, 300, c.freeCards, c.extension), 0);
        if (c.keysThere) {
            THeadBlob old = SomeStatistics();
            // Differs from the 1.5 written later, so the value read back shows that the old card
            // was replaced.
            old.SigFit = 9;
            ASSERT_EQ(PlainCfitsioHeadBlob(ours, old), 0);
        }
        // The copy has to be taken after the old keys went in and before sHeadBlob runs, so that
        // both writers start from the same bytes.
        WriteBytes(plain, Bytes(ours));
        const THeadBlob b = SomeStatistics();
        ASSERT_EQ(sHeadBlob(ours, b), 0);
        ASSERT_EQ(PlainCfitsioHeadBlob(plain, b), 0);
        const std::string a = Bytes(ours), p = Bytes(plain);
        EXPECT_EQ(a.size(), p.size());
        // A plain comparison keeps a failure from printing two files of more than 600,000 bytes.
        EXPECT_TRUE(a == p);
        EXPECT_EQ(lHeadInf(ours).HeadBlob.SigFit, 1.5);
        ExpectVerified(ours);
    }
}

// A full header of a 16 MiB frame grows in a few large writes, not a few per 2880-byte
// record of the frame (CFITSIO alone: about 5,800), and so does one key's.
TEST(FitsWrite, FullHeaderOfALargeFrameGrowsInFewWrites) {
    TempDir dir;
    const std::string path = dir.file("large.fits");
    ASSERT_EQ(FrameWithHeaderRoom(path, 8192, 0, false), 0);
    long before = WriteCalls();
    ASSERT_GE(before, 0) << "no /proc/self/io";
    ASSERT_EQ(sHeadBlob(path, SomeStatistics()), 0);
    // 8192 rows of 1024 two-byte pixels are 16,777,216 bytes, or about 5,825 records, so moving
    // the data one record at a time cannot stay below 100 calls.
    EXPECT_LT(WriteCalls() - before, 100);
    const std::string again = dir.file("again.fits");
    ASSERT_EQ(FrameWithHeaderRoom(again, 8192, 0, false), 0);
    before = WriteCalls();
    // The frame has no OBSERVER and its header is full, so this single key needs a new block as
    // well.
    sDataStrFit(again, "OBSERVER", "someone", "");
    EXPECT_LT(WriteCalls() - before, 100);
    EXPECT_EQ(TextKey(again, "OBSERVER"), "'someone'");
    ExpectVerified(path);
    ExpectVerified(again);
}

// A disk that cannot take the grown header (here a file size limit) leaves the frame as it
// was, and the failure is reported.
TEST(FitsWrite, HeaderThatCannotGrowLeavesTheFrameAsItWas) {
    TempDir dir;
    const std::string path = dir.file("limited.fits");
    // The header is full and an extension follows the image, so growing it means moving both,
    // which makes the file longer.
    ASSERT_EQ(FrameWithHeaderRoom(path, 1000, 0, true), 0);
    const std::string before = Bytes(path);
    // The size limit holds for the process that sets it, so it is set in a child and the parent
    // can go on writing files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails
        // with an error that the library can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is the present size of the file: bytes inside it can still be rewritten, but
        // it cannot become longer.
        const rlimit limit{rlim_t(before.size()), rlim_t(before.size())};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        // Exit code 0 means that the failure was reported, 1 that success was claimed, and 3 that
        // the limit could not be set. _exit leaves at once, so the child neither continues the
        // test nor flushes output buffers copied from the parent.
        _exit(sHeadBlob(path, SomeStatistics()) != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a header that could not grow was reported written";
    EXPECT_TRUE(Bytes(path) == before);
}
