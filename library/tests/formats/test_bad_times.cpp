// Dates and times that no calendar or clock has, read from a frame header, a TDM epoch,
// a telegram and a MEA file: each reader refuses them, naming the key or line and what
// is wrong, instead of counting them on into another day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/formats/Mea.h"
#include "vastrel/formats/Tdm.h"
#include "vastrel/formats/Telegram.h"

using namespace vastrelUtils;

namespace {

// The parts are kept as text, so that they can hold what no number type would, such as "nan",
// "3e300" or a year of ten digits. Both reasons are looked for as part of a longer message.
struct Case {
    const char* what;
    std::string year, month, day, hour, minute, second;
    const char* textWhy;   // from the header and the TDM
    const char* groupWhy;  // from the telegram and MEA digit groups; nullptr: they cannot hold it
};

// Where several parts are wrong the largest unit is the one expected in the message: 25:61:99 is
// refused for its hour. The two February rows need the leap-year rule, with day 29 allowed in 2024
// but not in 2023, and 23:59:60 is refused even though leap seconds are written that way.
const Case kCases[] = {
    {"month 0", "2024", "00", "06", "22", "14", "31", "month 0 is not 1 to 12", "month 0 is not 1 to 12"},
    {"month 13", "2024", "13", "06", "22", "14", "31", "month 13 is not 1 to 12", "month 13 is not 1 to 12"},
    {"30 February", "2024", "02", "30", "22", "14", "31", "day 30 is not a day of 2024-02 (1 to 29)",
     "day 30 is not a day of 2024-02 (1 to 29)"},
    {"29 February of a common year", "2023", "02", "29", "22", "14", "31", "day 29 is not a day of 2023-02",
     "day 29 is not a day of 2023-02"},
    {"day 0", "2024", "04", "00", "22", "14", "31", "day 0 is not a day of 2024-04", "day 0 is not a day of"},
    {"hour 24", "2024", "04", "06", "24", "00", "00", "hour 24 is not 0 to 23", "hour 24 is not 0 to 23"},
    {"hour 25", "2024", "04", "06", "25", "61", "99", "hour 25 is not 0 to 23", "hour 25 is not 0 to 23"},
    {"minute 60", "2024", "04", "06", "22", "60", "00", "minute 60 is not 0 to 59", "minute 60 is not 0 to 59"},
    {"second 60", "2024", "04", "06", "23", "59", "60", "second 60 is not below 60", "second 60 is not below 60"},
    {"second NaN", "2024", "04", "06", "22", "14", "nan", "second 'nan' is not a number", nullptr},
    {"a negative second", "2024", "04", "06", "22", "14", "-1", "second '-1' is not a number", nullptr},
    {"an hour of 3e300", "2024", "04", "06", "3e300", "00", "00", "hour '3e300' is not a whole number", nullptr},
    {"a year past what the date holds", "1111111111", "01", "01", "22", "14", "31",
     "year '1111111111' is not a whole number of up to 9 digits", nullptr},
    {"year 10000", "10000", "01", "01", "22", "14", "31", "year 10000 is not 1 to 9999", nullptr},
};

// The parts are joined as they stand, with no padding or check, so that the bad value reaches the
// reader unchanged: day 0 gives 2024-04-00T22:14:31.
std::string Iso(const Case& c) {
    return c.year + "-" + c.month + "-" + c.day + "T" + c.hour + ":" + c.minute + ":" + c.second;
}

}  // namespace

TEST(BadTimes, EveryReaderRefusesThemNamingWhere) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        orvextest::TempDir dir;

        // A frame: the configured reader gives no instant and says which key holds what.
        orvextest::SynthFrame frame;
        // A small picture is enough, since only the header matters here.
        frame.width = 16;
        frame.height = 16;
        frame.SetKey("DATE-OBS", Iso(c));
        const std::string fits = dir.file("f.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(fits, frame), 0);
        THeaderKeys keys;
        keys.ObservationDate = {"DATE-OBS"};
        keys.ExposureTime = {"EXPTIME"};
        // The header reader does not throw on a bad date. It returns a head without a known time,
        // and MissingObservationTime then works out the reason from that head and the same keys.
        const TFitHead head = lHeadInf(fits, keys, TFiltersID{}, "V");
        EXPECT_FALSE(ObservationTimeKnown(head));
        const std::string reason = MissingObservationTime(head, keys);
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the message begins with the text; the same form is used for the other readers
        // below.
        EXPECT_EQ(reason.rfind("DATE-OBS = '" + Iso(c) + "' in " + fits + ": ", 0), 0u) << reason;
        EXPECT_NE(reason.find(c.textWhy), std::string::npos) << reason;

        // A TDM epoch.
        const std::string tdm = dir.file("t.tdm");
        orvextest::WriteAll(tdm, "META_START\nMETA_STOP\nDATA_START\nANGLE_1 = " + Iso(c) +
                                     " 187.4\nANGLE_2 = " + Iso(c) + " -3.4\nDATA_STOP\n");
        try {
            lTDM(tdm);
            ADD_FAILURE() << "TDM read";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_EQ(e.getComment().rfind(tdm + ": line 4: ANGLE_1 epoch '" + Iso(c) + "': ", 0), 0u)
                << e.getComment();
            EXPECT_NE(e.getComment().find(c.textWhy), std::string::npos) << e.getComment();
        }

        // This has to come before the digit groups are built: year 10000 would be cut to "00" and
        // "3e300" would shift all the digits after it, so the records would no longer hold the
        // case being tested.
        if (c.groupWhy == nullptr) continue;
        // Both formats write the day first and two digits of the year: 2024-04-06 becomes 060424.
        const std::string date = c.day + c.month + c.year.substr(2, 2);
        const std::string time = c.hour + c.minute + c.second;

        // A telegram and a MEA file.
        TFuncRes r;
        lTelegramma({"O T N", date + " " + time + "00 08134963 -05300000 001123", "END"}, r);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.comment.rfind("line 2: ", 0), 0u) << r.comment;
        EXPECT_NE(r.comment.find(c.groupWhy), std::string::npos) << r.comment;

        // The MEA time has four digits after the whole seconds, two more than the telegram:
        // 22:14:31 is written 2214310000.
        lMEATrack({"T 2000.0 UTC", "AAA     " + date + " " + time + "0000 0813496294 -0530000000 001 12.34"}, "O", r);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.comment.rfind("line 2: ", 0), 0u) << r.comment;
        EXPECT_NE(r.comment.find(c.groupWhy), std::string::npos) << r.comment;
    }
}

// The last moments of a day and a leap day still read, in every reader.
TEST(BadTimes, EdgesOfTheCalendarAndTheClockRead) {
    orvextest::TempDir dir;
    const std::string tdm = dir.file("t.tdm");
    orvextest::WriteAll(tdm,
                        "META_START\nMETA_STOP\nDATA_START\n"
                        "ANGLE_1 = 2024-02-29T23:59:59.99999 0\nANGLE_2 = 2024-02-29T23:59:59.99999 -90\n"
                        "ANGLE_1 = 2024-12-31T00:00:00 359.9999999\nANGLE_2 = 2024-12-31T00:00:00 90\n"
                        "DATA_STOP\n");
    const auto t = lTDM(tdm);
    ASSERT_EQ(t.size(), 1u);
    // Each ANGLE_1 line and the ANGLE_2 line of the same epoch make one blob, so the four data
    // lines give two.
    ASSERT_EQ(t[0].Blobs.size(), 2u);
    // Day 60369 is 29 February 2024 and day 60675 is 31 December, 306 days later.
    EXPECT_EQ(t[0].Blobs[0].date, 60369);
    // The time is a fraction of a day, turned back into seconds here. The tolerance of 1e-6 s is
    // smaller than the 1e-5 s left until midnight, so a time rounded up to the next day would
    // fail.
    EXPECT_NEAR(t[0].Blobs[0].time * 86400, 86399.99999, 1e-6);
    EXPECT_EQ(t[0].Blobs[1].date, 60675);
    EXPECT_EQ(t[0].Blobs[1].time, 0);

    TFuncRes r;
    // The first group is the date, the second 23:59:59.99, the third a right ascension of 23h 59m
    // 59.99s and the fourth a declination of exactly -90 degrees, so each value lies at or just
    // before its limit.
    const auto tel = lTelegramma({"O T N", "290224 23595999 23595999 -90000000 001123", "END"}, r);
    EXPECT_EQ(r.code, 0) << r.comment;
    ASSERT_EQ(tel.size(), 1u);
    ASSERT_EQ(tel[0].Blobs.size(), 1u);
    EXPECT_EQ(tel[0].Blobs[0].date, 60369);
    EXPECT_NEAR(tel[0].Blobs[0].DE, -90, 1e-12);
    const auto mea = lMEATrack({"T 2000.0 UTC", "AAA     290224 2359599990 2359599999 +9000000000 001 -1.5"}, "O", r);
    EXPECT_EQ(r.code, 0) << r.comment;
    ASSERT_EQ(mea.size(), 1u);
    // 23h 59m 59.9999s is 0.0001 s short of a full turn, or about 4.2e-7 degrees, which gives
    // 359.99999958; this lies within the tolerance, whereas a value wrapped round to 0 would not.
    EXPECT_NEAR(mea[0].Blobs[0].RA, 359.99999999, 1e-6);
    EXPECT_DOUBLE_EQ(mea[0].Blobs[0].m, -1.5);
}
