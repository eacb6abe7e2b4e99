/*
 * Checks the readers that turn date and time texts into day numbers and calendar records. Times
 * become fractions of a day and dates become Modified Julian Dates (MJD), first from separated
 * fields, then from telegram digits. The last two tests combine both: one reader adds them into a
 * single instant, the other handles date and time apart, which shows at 24:00:00 and with
 * malformed times.
 */
#include "vastrel/time/Dates.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace vastrelUtils;

namespace {

// Packs a date into one number, such as 20240506, so that one comparison covers three fields.
int Ymd(const TDateTime& t) { return t.year * 10000 + t.month * 100 + t.day; }
// Seconds are left out because they come from floating-point arithmetic and are compared with a
// tolerance.
int Hms(const TDateTime& t) { return t.hour * 100 + t.minute; }

}  // namespace

// The number of fields is checked, their range is not: 25:70:80 is simply added up. "12:34:"
// passes since its third field is present but empty and counts as zero, while a fourth field gives
// -1. Letters behind the digits are ignored.
TEST(TimeText, ThreeFieldsOrMinusOne) {
    struct Case {
        const char* text;
        const char* sep;
        double expected;
    };
    const Case cases[] = {
        {"18:00:00", ":", 0.75},
        {"6:30:15.25", ":", (15.25 / 3600 + (30 / 60.0 + 6)) / 24},
        {" 12:00:00", ":", 0.5},
        {"12:34:56.789", ":", (56.789 / 3600 + (34 / 60.0 + 12)) / 24},
        {"12:34:", ":", (34 / 60.0 + 12) / 24},
        {"25:70:80", ":", (80.0 / 3600 + (70 / 60.0 + 25)) / 24},
        {"12-00-00", "-", 0.5},
        {"12x:30y:00z", ":", (30 / 60.0 + 12) / 24},
        {"12:34", ":", -1},
        {"12:34:56:", ":", -1},
        {"", ":", -1},
        {"12::34::56", "::", -1},
        {"12:00:00", "", -1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(TimeToDay(c.text, c.sep), c.expected) << c.text;
}

// Zero reports a malformed date but is also the true number of 17 November 1858, so the result
// alone cannot tell them apart. A day beyond the month's end counts on: 30 February 2023 is 60005,
// the same as 2 March.
TEST(DateText, ThreeFieldsOrZero) {
    struct Case {
        const char* text;
        const char* sep;
        int expected;
    };
    const Case cases[] = {
        {"2024-05-06", "-", 60436}, {"2024-5-6", "-", 60436},  {"2024-05", "-", 0},
        {"2023-02-30", "-", 60005}, {"2024-05-06T12:00:00", "-", 60436}, {"2000/01/01", "/", 51544},
        {"", "-", 0},               {"2024-05-06-", "-", 0},   {"2024-13-01", "-", 0},
        {"2024-05-06", "", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DateToMJD(c.text, c.sep), c.expected) << c.text;
    EXPECT_EQ(DateToMJD("2024", "05", "06"), 60436);
    EXPECT_EQ(DateToMJD(" 2024", "5 ", "6abc"), 60436);
    // A negative number is a valid date before the epoch, not an error code.
    EXPECT_EQ(DateToMJD("1858", "11", "16"), -1);
}

TEST(TelegramDateTime, FixedPositions) {
    EXPECT_DOUBLE_EQ(StrTELToTime("123456"), TimeToDay(12, 34, 56));
    EXPECT_DOUBLE_EQ(StrTELToTime("1234567"), TimeToDay(12, 34, 56.7));
    EXPECT_DOUBLE_EQ(StrTELToTime("12345678"), TimeToDay(12, 34, 56.78));
    EXPECT_DOUBLE_EQ(StrTELToTime("090507250"), TimeToDay(9, 5, 7.25));
    EXPECT_THROW(StrTELToTime("12345"), std::out_of_range);
    EXPECT_THROW(StrTELToTime(""), std::out_of_range);

    // The order is day, month, year, and the year is completed with 20 in front: "060524" is 6 May
    // 2024. With no year digits, as in "0605", only that 20 is left and the date falls in the year
    // 20.
    EXPECT_EQ(StrTELToDate("060524"), 60436);
    EXPECT_EQ(StrTELToDate("010224"), 60341);
    EXPECT_EQ(StrTELToDate("06052499"), 60436);
    EXPECT_EQ(StrTELToDate("0605"), static_cast<int>(YMDToMJD(20, 5, 6)));
    EXPECT_THROW(StrTELToDate("060"), std::out_of_range);
}

TEST(DateTimeText, JoinedIntoOneInstant) {
    TDateTime t = StrToDateTime("2024-05-06T09:05:07.25", "-", "T", ":");
    EXPECT_EQ(Ymd(t), 20240506);
    EXPECT_EQ(Hms(t), 905);
    // Near 60000 a double resolves about 0.6 microseconds of a day, hence the tolerance.
    EXPECT_NEAR(t.second, 7.25, 1e-6);
    // The joining separator has to occur exactly once; none, or two as in the last of these
    // checks, gives an empty record.
    EXPECT_EQ(StrToDateTime("2024-05-06T09:05:07.25", "-", " ", ":"), TDateTime{});
    EXPECT_EQ(StrToDateTime("2024-05-06 09:05:07", "-", " ", ":").hour, 9);
    EXPECT_EQ(StrToDateTime("2024-05-06T09:05T07", "-", "T", ":"), TDateTime{});

    // 24:00:00 is one whole day, and adding it to the date moves on to the next midnight.
    t = StrToDateTime("2024-05-06T24:00:00", "-", "T", ":");
    EXPECT_EQ(Ymd(t), 20240507);
    EXPECT_EQ(Hms(t), 0);
    EXPECT_NEAR(t.second, 0, 1e-6);
    t = StrToDateTime("2024-12-31T23:59:59.99999", "-", "T", ":");
    EXPECT_EQ(Ymd(t), 20241231);
    EXPECT_EQ(Hms(t), 2359);
    EXPECT_NEAR(t.second, 59.99999, 1e-5);
    // A malformed time is -1: midnight of the day before.
    t = StrToDateTime("2024-05-06T09:05", "-", "T", ":");
    EXPECT_EQ(Ymd(t), 20240505);
    EXPECT_EQ(Hms(t), 0);
    // A malformed date is MJD 0.
    t = StrToDateTime("2024-05T06:00:00", "-", "T", ":");
    EXPECT_EQ(Ymd(t), 18581117);
    EXPECT_EQ(Hms(t), 600);
}

// Here the time does not touch the date: 24:00:00 and the malformed "09:05" both give hour 0 on
// the same 6 May, where StrToDateTime would move a day forward or back.
TEST(DateTimeText, DateAndTimeApart) {
    TDateTime t = StrDateTimeToDTCode("2024-05-06", "24:00:00");
    EXPECT_EQ(Ymd(t), 20240506);
    EXPECT_EQ(Hms(t), 0);
    t = StrDateTimeToDTCode("2024-05-06", "09:05");
    EXPECT_EQ(Ymd(t), 20240506);
    EXPECT_EQ(Hms(t), 0);
    t = StrDateTimeToDTCode("2023-02-30", "18:30:15.5");
    EXPECT_EQ(Ymd(t), 20230302);
    EXPECT_EQ(Hms(t), 1830);
    EXPECT_NEAR(t.second, 15.5, 1e-6);
}
