#pragma once
// Binary record files exchanged with the processing modules: fit results, contour and
// bad pixels, identification links and positions, light catalogues, compact blobs,
// fast-search and Hough tracks, fitted pixels and segments. Files are little-endian,
// without header or version; counts are int32. Every writer builds the new file beside
// the old one and renames it into place, so a failed write leaves the old file whole.
// Readers check every count and index taken from a file against the file's size and the
// lists they index before they change anything: a short or inconsistent file is
// reported by the reader's failure code (or an empty result) and never read past its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/text/Text.h"

// One blob of a series: its frame's position in the frame list, its own in that
// frame's blob list.
struct TIndFrBl {
    int32_t FrameIndex = 0;
    int32_t BlobIndex = 0;
    bool operator==(const TIndFrBl&) const = default;
};
static_assert(sizeof(TIndFrBl) == 8);
static_assert(offsetof(TIndFrBl, BlobIndex) == 4);

// A candidate track of the fast search; only its blobs go into files.
struct TBranch {
    std::vector<TIndFrBl> entries;
    bool operator==(const TBranch&) const = default;
};

// A blob in the compact form of the fast search: 56 bytes, padding zero.
struct TVOBlobFile {
    float X = 0;  // pixels
    float Y = 0;
    float RA = 0;  // degrees
    float DE = 0;
    float Length = 0;
    float Width = 0;
    float Angle = 0;
    float Exc = 0;
    float SNRasegm = 0;
    float m = 0;
    int32_t MJDDay = 0;
    int32_t Pad = 0;
    double MJDFrac = 0;
    bool operator==(const TVOBlobFile&) const = default;
};
static_assert(sizeof(TVOBlobFile) == 56);
static_assert(offsetof(TVOBlobFile, m) == 36);
static_assert(offsetof(TVOBlobFile, MJDDay) == 40);
static_assert(offsetof(TVOBlobFile, Pad) == 44);
static_assert(offsetof(TVOBlobFile, MJDFrac) == 48);

// A fitted pixel at a real-valued position: 24 bytes.
struct TXYAdbl {
    double X = 0;
    double Y = 0;
    double A = 0;
    bool operator==(const TXYAdbl&) const = default;
};
static_assert(sizeof(TXYAdbl) == 24);

// The strobe of a Hough track as the strobe file holds it: 40 bytes.
struct THOKStrobe {
    TStrobe Box;  // pixel box around the track's blobs
    double Vx = 0;
    double Vy = 0;
    double Score = 0;
    bool operator==(const THOKStrobe&) const = default;
};
static_assert(sizeof(THOKStrobe) == 40);
static_assert(offsetof(THOKStrobe, Vx) == 16);

// A candidate track of the Hough search: its strobe and the blobs it collects.
struct THOKTrack {
    THOKStrobe Strobe;
    std::vector<TIndFrBl> Entries;
    bool operator==(const THOKTrack&) const = default;
};

namespace vastrelUtils {

class FileReplacement;

// ---- fit results (272-byte records; count = file size / 272) ----

// Both throw VastrelException (code 7, path as comment) when the file cannot be written.
// Reserved and padding bytes are written as zero.
void SaveToFile(const std::string& path, const std::vector<VihodFullBranch_file>& records);
void SaveToFile(const std::string& path, const std::vector<VihodExt>& results);
// Empty when the file cannot be opened; a trailing partial record is ignored.
std::vector<VihodFullBranch_file> lVihodFullBranch_file(const std::string& path);
std::vector<VihodExt> LoadFromFile(const std::string& path);
// A default result filled from the record and numbered n (Index and Peak.Id).
VihodExt VihodFullBranch_To_VihodExt(const VihodFullBranch_file& record, int n);
std::vector<VihodExt> VihodFullBranch_To_Res_Sav(const std::vector<VihodFullBranch_file>& records);

// ---- bad pixels (x, y int32 pairs) ----

// 0, or 1 when the file cannot be written.
int sBadPix(const std::string& path, const std::vector<pixel>& pixels);
// 0, or 1 when the file cannot be opened (the list untouched). Pixels kept by the
// resize keep their other members; added ones are zero.
int lBadPix(const std::string& path, std::vector<pixel>& pixels);

// ---- contour pixels: count, then per contour: m, X, Y, m pairs x, y ----

// Both throw VastrelException (code 7, path as comment) when the file cannot be written.
void SavePixelObj(const std::string& path, const std::vector<TObjKontur>& kontur);
// The same bytes into a replacement of the file that the caller commits (after the files
// it must follow); a failed write shows in its commit.
void PutPixelObj(FileReplacement& file, const std::vector<TObjKontur>& kontur);
// One block per result, describing the contour its KonturIndex names; a result that
// names no contour of the list gets an empty block at its peak pixel, so blocks stay
// in step with the results.
void SavePixelObj(const std::string& path, const std::vector<VihodExt>& results,
                  const std::vector<TObjKontur>& kontur);
// 0 (also for a missing file, list unchanged); 1 when the file cannot be opened or
// its counts do not match its size (list unchanged).
int LoadPixelObj(const std::string& path, std::vector<TObjKontur>& kontur);
// Text form; throws VastrelException (code 7) when the file cannot be written.
void SavePixelObjTXT(const std::string& path, const std::vector<TObjKontur>& kontur);

// ---- identification links and positions ----

// Link file: v, R, then per record: its position r, m, m pairs frame, iblob.
int sIndVKBin(const std::string& path, int32_t v, const std::vector<TRepresent>& records);
// Position file: X, Y (doubles) of every record.
int sXYIndVKBin(const std::string& path, const std::vector<TRepresent>& records);
// The link file at path and the position file beside it (extension ".XY").
void psIndVKBin(const std::string& path, int32_t v, const std::vector<TRepresent>& records);
// 0 (also for a missing file, nothing changed); 1 when the file cannot be opened or is
// inconsistent (short, negative counts, a record position outside the list): v and the
// list are then unchanged.
int lIndVKBin(const std::string& path, int32_t& v, std::vector<TRepresent>& records);
// Reads X, Y of every record already in the list; 1 (nothing changed) when the file
// cannot be opened or holds fewer entries than the list.
int lXYIndVKBin(const std::string& path, std::vector<TRepresent>& records);
void plIndVKBin(const std::string& path, int32_t& v, std::vector<TRepresent>& records);

// ---- raw record files ----

void sRecCatLight(const std::string& path, const std::vector<TRecCatLight>& stars);
std::vector<TRecCatLight> lRecCatLight(const std::string& path);
void sBlobFastVO(const std::string& path, const std::vector<TVOBlobFile>& blobs);
std::vector<TVOBlobFile> lBlobFastVO(const std::string& path);

std::vector<TVOBlobFile> TRecLabelPervichkaToTVOBlob(const std::vector<TRecLabelPervichka_File>& blobs);
std::vector<std::vector<TVOBlobFile>> TRecLabelPervichka_FileToTVOBlobFile(const std::vector<THeadBlobs>& frames);
std::vector<std::vector<TVOBlobFile>> TRecLabelPervichka_FileToTVOBlobFile(
    const std::vector<std::vector<TRecLabelPervichka_File>>& frames);

// Fast-search tracks: n, then per track: k, k entries. 0, or 1 when not written.
int SaveFastObj(const std::string& path, const std::vector<TBranch>& tracks);
// Empties the list first; 0, or 2 when the file is missing, unreadable or inconsistent.
int LoadObjects(const std::string& path, std::vector<std::vector<TIndFrBl>>& tracks);

void sXYAdbl(const std::string& path, const std::vector<TXYAdbl>& pixels);
// Per track: k, then its k entries. 0, or 1 when not written.
int sHoughtInd(const std::string& path, const std::vector<THOKTrack>& tracks);
// The strobe of every track, no count. 0, or 1 when not written.
int sHoughtStrob(const std::string& path, const std::vector<THOKTrack>& tracks);

// Segments: n, then per segment: k, X, Y, RefValue, k pixels (x, y int32, v double).
void SaveSegment(const std::string& path, const std::vector<DTSegment>& segments);
// Empties the list first; 0, or 2 (list empty) when the file is missing, unreadable or
// inconsistent.
int LoadSegment(const std::string& path, std::vector<DTSegment>& segments);

}  // namespace vastrelUtils
