#pragma once
// The statistics report of one series. Only its title-page record lives here so far.
#include <cstdint>
#include <string>
#include <vector>

class report {
public:
    // Title, subtitle and the lines under them on the first page.
    struct SeriesInfo {
        std::string title;
        std::string subtitle;
        int32_t framesCount = 0;
        int32_t frameWidth = 0;
        int32_t frameHeight = 0;
        std::string startDate;
        std::vector<std::string> infoLines;
    };
};
