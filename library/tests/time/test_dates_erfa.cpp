// Calendar dates and MEA times of MJDs judged by ERFA through python3-erfa: instants
// within 20 microseconds of midnight, whole-millisecond times that arrive as an MJD, and
// random instants, each sent to Python bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "vastrel/time/Dates.h"

using namespace vastrelUtils;

namespace {

// For every MJD of the input: the date ERFA gives it from the two-part JD, and the date
// that names its night with the offset (hours) given: the day before for an instant
// between midnight and noon after the offset.
const char* kCalendar = R"PY(
import sys, numpy as np, erfa
mjd = np.fromfile(sys.argv[1])
offset = float(sys.argv[3])
y, m, d, f = erfa.jd2cal(2400000.5, mjd)
t = (mjd - np.floor(mjd)) + offset / 24
night = np.where((t >= 0) & (t < 0.5), mjd - 1, mjd)
ny, nm, nd, nf = erfa.jd2cal(2400000.5, night)
np.array([y, m, d, ny, nm, nd], dtype=np.int32).T.tofile(sys.argv[2])
)PY";

// For every MJD: ERFA's split of its fraction into hours, minutes, seconds and
// milliseconds, rounded to the millisecond.
const char* kTimes = R"PY(
import sys, numpy as np, erfa
mjd = np.fromfile(sys.argv[1])
sign, hmsf = erfa.d2tf(3, mjd - np.floor(mjd))
np.array([hmsf['h'], hmsf['m'], hmsf['s'], hmsf['f']], dtype=np.int32).T.tofile(sys.argv[2])
)PY";

std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Every digit a double needs to come back as itself.
std::string Exact(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string Date(int y, int m, int d) { return std::to_string(y) + "-" + Two(m) + "-" + Two(d); }

// Instants from 0.2 to 20 microseconds before midnight, the last few doubles before it,
// midnight itself and random instants, over MJDs from 1950 to 2200.
std::vector<double> NearMidnight(std::size_t days, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> day(33282, 124000);
    std::uniform_real_distribution<double> logMicro(std::log(0.2), std::log(20.0)), any(0, 1);
    std::vector<double> out;
    out.push_back(80524.999999999767);  // 2079-05-06, the first case found
    for (std::size_t i = 0; i < days; ++i) {
        const double next = day(gen) + 1.0;
        for (int k = 0; k < 8; ++k) out.push_back(next - std::exp(logMicro(gen)) / 86400e6);
        double below = next;
        for (int k = 0; k < 4; ++k) out.push_back(below = std::nextafter(below, 0.0));
        out.push_back(next);
        out.push_back(next - 1 + any(gen));
    }
    return out;
}

}  // namespace

TEST(DatesAgainstErfa, CalendarDateAndNightNearMidnight) {
    const std::vector<double> mjds = NearMidnight(4000, 17);
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("mjd.bin"), mjds);
    for (double offset : {0.0, 3.0, -5.5}) {
        SCOPED_TRACE(testing::Message() << "night offset " << offset);
        ASSERT_EQ(orvextest::RunPython({"-c", kCalendar, dir.file("mjd.bin"), dir.file("ymd.bin"),
                                        std::to_string(offset)}),
                  0);
        const std::vector<int32_t> ymd = orvextest::ReadInts(dir.file("ymd.bin"));
        ASSERT_EQ(ymd.size(), mjds.size() * 6);
        int wrong = 0;
        for (std::size_t i = 0; i < mjds.size() && wrong < 10; ++i) {
            const int32_t* e = &ymd[i * 6];
            int y = 0, m = 0, d = 0;
            MJDToYMD(mjds[i], y, m, d);
            const std::string date = Date(y, m, d);
            const std::string night = DateOfNight(mjds[i], offset, "-");
            const bool ok = date == Date(e[0], e[1], e[2]) && MJDToDate(mjds[i], "-") == date &&
                            night == Date(e[3], e[4], e[5]);
            if (!ok) {
                ++wrong;
                ADD_FAILURE() << Exact(mjds[i]) << ": " << date
                              << " night " << night << ", ERFA " << Date(e[0], e[1], e[2]) << " night "
                              << Date(e[3], e[4], e[5]);
            }
        }
    }
}

// MEA times cut to 3 decimals: a time of whole milliseconds written as that time,
// however it became an MJD (a fraction added to the day, or DateTimeToMJD).
TEST(DatesAgainstErfa, MeaTimesOfWholeMilliseconds) {
    std::mt19937 gen(23);
    std::uniform_int_distribution<int> day(33282, 124000);
    std::uniform_int_distribution<long> ms(0, 86400000L - 1);
    std::vector<double> mjds;
    mjds.push_back(60436 + (19 * 3600 + 45 * 60 + 31.054) / 86400);  // written 194531053 before
    for (int i = 0; i < 30000; ++i) {
        const int d = day(gen);
        const long t = ms(gen);
        mjds.push_back(d + static_cast<double>(t) / 86400000.0);
        const int h = static_cast<int>(t / 3600000), mi = static_cast<int>(t / 60000 % 60);
        int y = 0, mo = 0, dd = 0;
        MJDToYMD(d, y, mo, dd);
        mjds.push_back(DateTimeToMJD(y, mo, dd, h, mi, static_cast<double>(t % 60000) / 1000));
    }
    mjds.push_back(60000 + 86399.999 / 86400);  // the last millisecond of a day
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("mjd.bin"), mjds);
    ASSERT_EQ(orvextest::RunPython({"-c", kTimes, dir.file("mjd.bin"), dir.file("hms.bin")}), 0);
    const std::vector<int32_t> hmsf = orvextest::ReadInts(dir.file("hms.bin"));
    ASSERT_EQ(hmsf.size(), mjds.size() * 4);
    int wrong = 0;
    for (std::size_t i = 0; i < mjds.size() && wrong < 10; ++i) {
        const int32_t* e = &hmsf[i * 4];
        char want[16];
        std::snprintf(want, sizeof want, "%02d%02d%02d%03d", e[0], e[1], e[2], e[3]);
        const std::string got = DayToTimeMEA(mjds[i], 3, false);
        if (got != want) {
            ++wrong;
            ADD_FAILURE() << Exact(mjds[i]) << ": " << got << ", ERFA " << want;
        }
    }
}

// Cutting still cuts: random instants are written at or below their time, by less than
// the last decimal, and never at second 60.
TEST(DatesAgainstErfa, MeaCutStaysBelowTheInstant) {
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> mjd(40000, 90000);
    for (int i = 0; i < 20000; ++i) {
        const double m = mjd(gen);
        const std::string t = DayToTimeMEA(m, 3, false);
        ASSERT_EQ(t.size(), 9u) << t;
        const double written = (std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(2, 2)) * 60 +
                                std::stoi(t.substr(4, 2)) + std::stoi(t.substr(6, 3)) / 1000.0);
        const double seconds = (m - std::floor(m)) * 86400;
        ASSERT_LT(std::stoi(t.substr(4, 2)), 60) << t;
        // 3 us covers the MJD's own resolution and the allowance above it.
        ASSERT_LE(written, seconds + 3e-6) << Exact(m) << " " << t;
        ASSERT_GT(written, seconds - 1e-3) << Exact(m) << " " << t;
    }
}
