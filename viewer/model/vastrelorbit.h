#pragma once
// The four calls of the outside orbit library ("libvastrelorbit.so" in the program
// folder). A call that fails returns no ephemeris or a non-zero result and writes its
// text, ended by NUL and at most errorSize bytes long, into error.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* VastrelOrbitEphems;

// An ephemeris without initial approximation.
VastrelOrbitEphems vastrelorbit_create_ephems1(char* error, int errorSize);
// An ephemeris from the text of an initial-approximation file and a NORAD number (may be
// empty).
VastrelOrbitEphems vastrelorbit_create_ephems2(const char* text, const char* norad, char* error, int errorSize);
void vastrelorbit_delete_ephems(VastrelOrbitEphems ephems);
// Solves all marks together and each group alone: groupCount groups of counts[g] marks,
// the marks group after group (angles in radians); fills rmsRa and rmsDe (groupCount + 1
// entries): index 0 the joint solution, index g + 1 group g.
int vastrelorbit_merge_info(int groupCount, const int32_t* counts, const int32_t* years, const int32_t* months,
                            const int32_t* days, const int32_t* hours, double latitude, double longitude,
                            double altitude, const int32_t* minutes, const double* seconds, const double* ra,
                            const double* de, VastrelOrbitEphems ephems, double* rmsRa, double* rmsDe, char* error,
                            int errorSize);

#ifdef __cplusplus
}
#endif
