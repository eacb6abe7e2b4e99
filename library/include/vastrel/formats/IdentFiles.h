#pragma once
// Identification index files (one line per link of every identification record) and the
// reference-star list of one frame, written for inspection.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/Neighbours.h"

namespace vastrelUtils {

// Title "i\tIC\tj\tframe\tiblob\tkFstar\tpr\tX\tY\tmFcat", then per link of every record
// nine TAB-separated fields: record number i and link number j (both from 1; a record
// without links keeps its number), frame + 1 (frames are counted from 1 in the file, as
// LoadIndIC expects), iblob, kFstar, the text of pr, X and Y with 2 decimals and mFcat with
// 3. Returns 4 (nothing written) when the folder of the path does not exist, else 0;
// throws VastrelException (7, the path) when the file cannot be written.
int SaveIndIC(const std::string& path, const std::vector<TRepresent>& records);
// Reads an index file into the list: it is sized to the file's line count (records in it
// stay), each line of nine fields appends its link to the record it numbers and sets that
// record's kFstar and mFcat, and the list is then cut to the record number of the last
// line taken (0 when none). Lines of another field count, and lines whose record number
// lies outside 1 to the line count, are passed over. Returns 0; 4 for a missing file and
// 2 for an empty one, the list then unchanged.
int LoadIndIC(const std::string& path, std::vector<TRepresent>& records);

// Title "xBlob\tyBlob\tRACat\tDECat\txCat\tyCat\tmCat", then per record: the frame object
// of its first link (X_bf, Y_bf, 3 decimals) and the catalogue star of its second link
// (RA, DE with 6 decimals; X_bf, Y_bf, m with 3). A record with fewer than two links, or
// whose links point outside their lists, is passed over. Throws VastrelException (7, the
// path) when the file cannot be written.
void sRefStars(const std::string& path, const std::vector<TRepresent>& records,
               const std::vector<TRecLabelPervichka_File>& objects,
               const std::vector<TRecLabelPervichka_File>& catalogue);

}  // namespace vastrelUtils
