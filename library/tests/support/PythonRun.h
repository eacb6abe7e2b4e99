#pragma once
// Debian's /usr/bin/python3 as an independent judge (ERFA, numpy), and the raw number
// files that carry values to and from it bit for bit.
#include <cstdint>
#include <string>
#include <vector>

namespace orvextest {

// Runs /usr/bin/python3 with the arguments (an argument vector, no shell) and waits:
// its exit status, -1 when it could not be run or did not exit normally.
int RunPython(const std::vector<std::string>& args);

// Native-endian doubles and 32-bit integers, as numpy's tofile and fromfile read and
// write them; an unreadable file gives an empty list.
void WriteDoubles(const std::string& path, const std::vector<double>& values);
std::vector<double> ReadDoubles(const std::string& path);
std::vector<int32_t> ReadInts(const std::string& path);

}  // namespace orvextest
