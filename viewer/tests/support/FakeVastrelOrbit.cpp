// A stand-in for the outside orbit library with fixed residuals, for the tests only. It
// writes what it was given to "<itself>.log" and fails on request: the file
// "<itself>.fail" holds the name of the call that is to fail.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "vastrelorbit.h"

namespace {

// Plays the orbit library for the tests: every exported call writes a line to a log, checks
// whether it has been told to fail, and otherwise returns fixed results. The handle given out by
// the two create calls is this struct, whose source text says which of them made it; merge and
// delete write that text to the log, and delete frees the struct.
struct Ephems {
    std::string source;
};

// Asks the loader which file holds one of this library's own functions, so the log and the fail
// file lie beside the copy that was actually loaded.
std::string Self() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&vastrelorbit_create_ephems1), &info) || !info.dli_fname) return "fakeorbit";
    return info.dli_fname;
}

// The stream is a temporary, closed at the end of the statement, so the line can be read as soon
// as the call returns.
void Log(const std::string& line) {
    std::ofstream(Self() + ".log", std::ios::app) << line << "\n";
}

// Read anew on each call. A missing or empty file fails nothing, and only the first word counts.
bool Fails(const char* call) {
    std::ifstream in(Self() + ".fail");
    std::string name;
    return in >> name && name == call;
}

// Cuts the text to the buffer and always ends it with a zero; without a buffer it does nothing.
void Error(char* error, int size, const char* text) {
    if (error && size > 0) std::snprintf(error, static_cast<std::size_t>(size), "%s", text);
}

}  // namespace

extern "C" {

VastrelOrbitEphems vastrelorbit_create_ephems1(char* error, int errorSize) {
    Log("create1");
    if (Fails("create1")) {
        Error(error, errorSize, "fake orbit: no ephemeris");
        return nullptr;
    }
    return new Ephems{"none"};
}

VastrelOrbitEphems vastrelorbit_create_ephems2(const char* text, const char* norad, char* error, int errorSize) {
    // Without a newline find() gives npos and the whole text is taken. An empty first line is
    // refused below, even when no failure is asked for.
    const std::string first = std::string(text).substr(0, std::string(text).find('\n'));
    Log("create2 norad=<" + std::string(norad) + "> first=<" + first + ">");
    if (Fails("create2") || first.empty()) {
        Error(error, errorSize, "fake orbit: unreadable approximation");
        return nullptr;
    }
    return new Ephems{"file"};
}

void vastrelorbit_delete_ephems(VastrelOrbitEphems ephems) {
    // Logged first, because the text is read from the object about to be freed.
    Log("delete " + static_cast<Ephems*>(ephems)->source);
    delete static_cast<Ephems*>(ephems);
}

int vastrelorbit_merge_info(int groupCount, const int32_t* counts, const int32_t* years, const int32_t* months,
                            const int32_t* days, const int32_t* hours, double latitude, double longitude,
                            double altitude, const int32_t* minutes, const double* seconds, const double* ra,
                            const double* de, VastrelOrbitEphems ephems, double* rmsRa, double* rmsDe, char* error,
                            int errorSize) {
    std::ostringstream line;
    line.precision(10);
    line << "merge ephems=" << static_cast<Ephems*>(ephems)->source << " site=" << latitude << "," << longitude << ","
         << altitude << " groups=";
    int marks = 0;
    for (int g = 0; g < groupCount; ++g) {
        line << (g ? "," : "") << counts[g];
        // The mark arrays are flat, group after group: counts of 2 and 3 mean five entries in
        // each.
        marks += counts[g];
    }
    for (int k = 0; k < marks; ++k) {
        char mark[160];
        // Angles come in radians and are logged in degrees.
        std::snprintf(mark, sizeof mark, " %04d-%02d-%02dT%02d:%02d:%06.3f/%.6f/%.6f", years[k], months[k], days[k],
                      hours[k], minutes[k], seconds[k], ra[k] * 180 / M_PI, de[k] * 180 / M_PI);
        line << mark;
    }
    Log(line.str());
    // On failure the log line is already written and the residual arrays stay untouched.
    if (Fails("merge")) {
        Error(error, errorSize, "fake orbit: the solution diverged");
        return 1;
    }
    // Joint 0.5 / 0.25; group g (g + 1) + 0.125 in RA, the second group no DE residual.
    rmsRa[0] = 0.5;
    rmsDe[0] = 0.25;
    // Both arrays need groupCount + 1 places, since index 0 is the joint value. The third group (g
    // = 2) gets 3.125 and 0.1875.
    for (int g = 0; g < groupCount; ++g) {
        rmsRa[g + 1] = g + 1.125;
        rmsDe[g + 1] = g == 1 ? std::nan("") : 0.0625 * (g + 1);
    }
    return 0;
}

}  // extern "C"
