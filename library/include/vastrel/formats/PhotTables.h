#pragma once
// Tab-separated local-photometry tables in the layout of the Muniwin photometry program:
// magnitudes of the investigated star and its comparison stars per frame, or the
// differences of every pair of them. The reports are replaced whole; a file that cannot
// be written throws VastrelException (code 7, path as comment).
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"

namespace vastrelUtils {

// Title from the first object and the first comparison list, then per object its date,
// its local magnitude and those of its comparison list.
void sFormatMuniwin(const std::string& path, const std::vector<TLocPhotoBlob>& objects,
                    const std::vector<std::vector<TLocPhotoBlob>>& comparisons);
// Pair labels, the "Aperture" line with the filter, then per object the pair differences.
void sV_C_FormatMuniwin(const std::string& path, const std::string& filter, const std::vector<TLocPhotoBlob>& objects,
                        const std::vector<std::vector<TLocPhotoBlob>>& comparisons);

// Labels of the pairs of n stars (V, C, K1, K2 ...), each "a-b" followed by a TAB.
std::string setHeadV_C(int n);
// Differences of the local magnitudes of every pair, 5 decimals, each followed by a TAB.
std::string GetDataV_C(const TLocPhotoBlob& object, const std::vector<TLocPhotoBlob>& comparisons);

}  // namespace vastrelUtils
