#pragma once
// FITS binary tables of processing results (".tableblob" files): one row per detected
// object, in the layout of a record type whose bytes are the row's bytes.
//
// A layout is a declaration text, one line per field: "TYPE NAME; //COMMENT\n" (the
// comment is optional). Its TYPE gives the column's TFORM and width, NAME the TTYPE and
// COMMENT the TUNIT. Rows are moved as raw bytes and turned from FITS big-endian into
// host order by one pass over all records. Results are CFITSIO statuses (0 = success).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/records/Neighbours.h"

// The columns of TBlobTable that the reports use, taken by name from a larger table.
#pragma pack(push, 1)
struct TTableReport {
    double x = 0;
    double y = 0;
    double ra = 0;
    double de = 0;
    double m = 0;
    double ra_ref = -1;
    double de_ref = -1;
    double m_ref = -1;
    double ra_photocat = -1;
    double de_photocat = -1;
    double m_photocat = -1;
    double snr_peak = 0;
    double fwhm = 0;
    int32_t astrometric_star = 0;
};
#pragma pack(pop)
static_assert(sizeof(TTableReport) == 108);
static_assert(offsetof(TTableReport, y) == 8);
static_assert(offsetof(TTableReport, m) == 32);
static_assert(offsetof(TTableReport, ra_ref) == 40);
static_assert(offsetof(TTableReport, m_ref) == 56);
static_assert(offsetof(TTableReport, ra_photocat) == 64);
static_assert(offsetof(TTableReport, m_photocat) == 80);
static_assert(offsetof(TTableReport, snr_peak) == 88);
static_assert(offsetof(TTableReport, fwhm) == 96);
static_assert(offsetof(TTableReport, astrometric_star) == 104);

// The declarations of the two records (43 lines, 1997 characters; 14 lines, 343).
extern const char text_TBlobTable[];
extern const char text_TableReport[];

// Every row of the second HDU, whatever its EXTNAME. On failure `records` is unchanged.
int readFITSTable(std::vector<TBlobTable>& records, const std::string& fileName, const std::string& logPath);
// The 14 columns of TTableReport, found by name in any letter case and order, copied
// through the temporary file fileName + ".tmp", which is deleted afterwards.
int readFITSTable(std::vector<TTableReport>& records, const std::string& fileName);
// A new table (EXTNAME "TBlobTable"), written beside the file and renamed over it, so a
// failed write leaves the old file. -1 and nothing touched for an empty vector.
int writeFITSTable(const std::vector<TBlobTable>& records, const std::string& fileName, const std::string& logPath);

// One read or one write of a table of T. Instantiated for TBlobTable and TTableReport.
template <typename T>
class fittable {
public:
    fittable();
    ~fittable();
    fittable(const fittable&) = delete;
    fittable& operator=(const fittable&) = delete;

    // Parses `lines` declaration lines into the column arrays; `status` becomes 0, or
    // 262 (BAD_TFORM_DTYPE) when a type word is unknown. Returns 0.
    int read_struct_data(const std::string& declaration, int64_t lines, std::vector<std::string>& names,
                         std::vector<std::string>& forms, std::vector<int>& types,
                         std::vector<std::string>& units, std::vector<int>& widths, int& status);
    int fill_HDU(const std::string& declaration);
    // Rows first to min(last, row count), 1-based, of HDU 2 into `records`.
    int readFitsTable(const std::string& fileName, const std::string& declaration, int64_t firstRow,
                      int64_t lastRow);
    int cutFitsTable_by_name(const std::string& sourceFile, const std::string& tmpFile,
                             const std::string& declaration, const char* table, int64_t firstRow, int64_t lastRow);
    int push_data(const std::vector<T>& data, const std::string& declaration, const char* table);
    // Writes `records` as a new file; -1 when there is none. The records are left in
    // file byte order.
    int writeFitsTable(const std::string& fileName);
    int swap_all_bytes(int64_t count);

    std::vector<std::string> columnNames;
    std::vector<std::string> columnForms;
    std::vector<std::string> columnUnits;
    std::vector<int> columnWidths;
    std::vector<int> columnTypes;
    const char* tableName = nullptr;
    std::string declaration;
    int rowSize = 0;
    std::vector<T> records;
    int64_t columnCount = 0;
    int64_t rowCount = 0;
    std::string logPath;
};
