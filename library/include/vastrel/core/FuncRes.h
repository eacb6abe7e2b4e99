#pragma once
// Result codes of the whole system, the result record and the library's exception.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// Outcome of an operation: code 0 is success.
struct TFuncRes {
    int32_t code = 0;
    std::string text = "OK";
    std::string comment = "OK";
    std::vector<std::string> items;

    bool operator==(const TFuncRes&) const = default;
};

namespace vastrelUtils {

// Text of a code from the system-wide table; "UnknownErr" for a code without a row.
std::string GetTextCode(int code);

// Record for a code; an empty comment takes the code's text.
TFuncRes GetErrCode(int code, std::string comment);

// Every code that has a row, in ascending order (for tools and tests).
std::vector<int> AllResultCodes();

// Codes of failures that would otherwise pass for the -1000 of an unknown exception or
// for success:
// a measurement position that the frame's inverse plate equations do not solve;
inline constexpr int CodeUnsolvedPosition = 411;
// a frame whose header gives no date or no start time of the exposure;
inline constexpr int CodeNoObservationTime = 412;
// a measured object whose pixels reach the edge of the window it is measured in (a
// trail longer than the window), whose fit would be that of a piece;
inline constexpr int CodeObjectLeavesWindow = 413;
// a matrix that cannot be inverted (also a plate whose linear terms are singular).
inline constexpr int CodeSingularMatrix = 1006;

}  // namespace vastrelUtils

class VastrelException : public std::exception {
public:
    VastrelException(const std::string& message, const std::string& comment, int code);
    ~VastrelException() override = default;
    const char* what() const noexcept override;
    std::string getComment() const;
    int getCode() const;

private:
    int32_t code;
    std::string message;
    std::string comment;
};

namespace vastrelUtils {
// Throws the library's exception for a code and detail, as every routine raises errors:
// message = the code's text, comment = the detail (or the text when empty).
[[noreturn]] void ThrowErrCode(int code, const std::string& comment);
}  // namespace vastrelUtils
