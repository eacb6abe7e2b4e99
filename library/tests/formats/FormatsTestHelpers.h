#pragma once
// Helpers shared by the format tests: measurement records and the python3 struct judge
// of binary layouts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/records/Blob.h"

namespace formatstest {

inline TRecLabelPervichka_File Meas(int day, double frac, double ra, double de, double m) {
    TRecLabelPervichka_File b;
    b.date = day;
    b.time = frac;
    b.RA = ra;
    b.DE = de;
    b.m = m;
    return b;
}

// Runs a python3 check over a file: `d` holds its bytes, i32/f32/f64 read little-endian
// values at a byte offset, near32 rounds a number to float; exit status 0 when it passes.
inline int PyCheck(const orvextest::TempDir& dir, const std::string& file, const std::string& body) {
    const std::string script = dir.file("check.py");
    orvextest::WriteAll(script,
                        "import struct, sys\n"
                        "d = open(sys.argv[1], 'rb').read()\n"
                        "i32 = lambda o: struct.unpack_from('<i', d, o)[0]\n"
                        "f32 = lambda o: struct.unpack_from('<f', d, o)[0]\n"
                        "f64 = lambda o: struct.unpack_from('<d', d, o)[0]\n"
                        "near32 = lambda v: struct.unpack('<f', struct.pack('<f', v))[0]\n" +
                            body + "\n");
    return std::system(
        ("/usr/bin/python3 " + orvextest::ShellQuote(script) + " " + orvextest::ShellQuote(file)).c_str());
}

// The integers' bytes in this machine's (little-endian) order.
inline std::string Bytes(const std::vector<int32_t>& ints) {
    std::string s(ints.size() * 4, '\0');
    std::memcpy(s.data(), ints.data(), s.size());
    return s;
}

}  // namespace formatstest
