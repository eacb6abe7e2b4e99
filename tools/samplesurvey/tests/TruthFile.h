#pragma once
// The sample survey's truth.txt as the tests read it: its rows by column name, and the
// sky and time arithmetic to compare measurements with it. Kept apart from the
// generator's own code, so that a fault there cannot hide in the check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace truthtest {

struct Row {
    int frame = 0;
    std::string file, midTime, object, id;
    double ra = 0, de = 0, x = 0, y = 0, clickX = 0, clickY = 0;
};

inline std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, sep)) cells.push_back(cell);
    return cells;
}

inline std::vector<Row> ReadTruth(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> header;
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> cells = Split(line, '\t');
        if (header.empty()) {
            header = cells;
            continue;
        }
        EXPECT_EQ(cells.size(), header.size()) << line;
        std::map<std::string, std::string> c;
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i) c[header[i]] = cells[i];
        Row r;
        r.frame = std::stoi(c["frame"]);
        r.file = c["file"];
        r.midTime = c["mid_exposure"];
        r.object = c["object"];
        r.id = c["id"];
        r.ra = std::stod(c["ra"]);
        r.de = std::stod(c["de"]);
        r.x = std::stod(c["x"]);
        r.y = std::stod(c["y"]);
        r.clickX = std::stod(c["click_x"]);
        r.clickY = std::stod(c["click_y"]);
        rows.push_back(r);
    }
    return rows;
}

inline std::vector<Row> RowsOf(const std::vector<Row>& rows, const std::string& object) {
    std::vector<Row> out;
    for (const Row& r : rows)
        if (r.object == object) out.push_back(r);
    return out;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
inline long DaysFromCivil(long y, long m, long d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Seconds from 1970 of "YYYY-MM-DDThh:mm:ss.sss".
inline double IsoSeconds(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s), 6) << text;
    return double(DaysFromCivil(y, mo, d)) * 86400 + h * 3600 + mi * 60 + s;
}

constexpr double kDeg = std::numbers::pi / 180;

// Offsets of b from a, in arcseconds: right ascension times cos(declination), declination.
inline void Offsets(double raA, double deA, double raB, double deB, double& dra, double& dde) {
    double d = raB - raA;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    dra = d * std::cos(deA * kDeg) * 3600;
    dde = (deB - deA) * 3600;
}

// Great-circle distance (arcseconds) and position angle of b seen from a (degrees from
// north through east).
inline double Separation(double raA, double deA, double raB, double deB) {
    const double sd = std::sin((deB - deA) * kDeg / 2), sa = std::sin((raB - raA) * kDeg / 2);
    return 2 * std::asin(std::sqrt(sd * sd + std::cos(deA * kDeg) * std::cos(deB * kDeg) * sa * sa)) / kDeg * 3600;
}

inline double PositionAngle(double raA, double deA, double raB, double deB) {
    const double d = (raB - raA) * kDeg;
    double pa = std::atan2(std::sin(d) * std::cos(deB * kDeg), std::cos(deA * kDeg) * std::sin(deB * kDeg) -
                                                                   std::sin(deA * kDeg) * std::cos(deB * kDeg) * std::cos(d)) /
                kDeg;
    return pa < 0 ? pa + 360 : pa;
}

}  // namespace truthtest
