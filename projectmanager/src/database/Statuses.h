#pragma once
// The status codes that the queries select and count by.
#include <cstdint>

namespace wul::status {

// Frames ("fitsfile_status").
constexpr int32_t FrameSearchSuccess = 0;
constexpr int32_t FrameRegisterSuccess = 2;
constexpr int32_t FrameRegisterFailed = 3;
constexpr int32_t FrameExecute = 4;
constexpr int32_t FrameSuccess = 5;
constexpr int32_t FrameFailed = 6;
constexpr int32_t FrameStatusCount = 7;

// Series ("series_status").
constexpr int32_t SeriesSuccess = 2;
constexpr int32_t SeriesFailed = 3;

// Downloads of frames and series ("download_status"; null when there is none).
constexpr int32_t DownloadExecute = 1;
constexpr int32_t DownloadSuccess = 2;
constexpr int32_t DownloadFailed = 3;

}  // namespace wul::status
