#pragma once
// The binding of the outside orbit library: loaded from the program folder on first use
// (after the Java runtime it may need), each call with floating-point exceptions masked.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of the orbit library or of the satellite merge's own checks.
class EVastrelOrbit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TVastrelOrbit {
public:
    static constexpr const char* LibraryName = "libvastrelorbit.so";

    // EVastrelOrbit with the library's text when it gives no ephemeris.
    static void* CreateEphems1();
    static void* CreateEphems2(const std::string& text, const std::string& norad);
    // Frees a set handle and clears it.
    static void DeleteEphems(void*& ephems);
    // counts per group; the other arrays per mark; rmsRa, rmsDe one more than the groups.
    static void MergeInfo(const std::vector<int32_t>& counts, const std::vector<int32_t>& years,
                          const std::vector<int32_t>& months, const std::vector<int32_t>& days,
                          const std::vector<int32_t>& hours, double latitude, double longitude, double altitude,
                          const std::vector<int32_t>& minutes, const std::vector<double>& seconds,
                          const std::vector<double>& ra, const std::vector<double>& de, void* ephems,
                          std::vector<double>& rmsRa, std::vector<double>& rmsDe);

    // The folder of the Java runtime: JAVA_HOME, else the one of "java" found on PATH
    // (links followed); empty when there is none. No shell is asked.
    static std::string JavaHome();
    // Forgets the loaded library (the next call loads it again).
    static void Unload();
};
