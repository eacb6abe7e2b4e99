// Fit-result, bad-pixel, contour-pixel and identification index files.
#include "vastrel/formats/BinaryFiles.h"

#include "BinaryFilesIO.h"
#include "vastrel/text/Enums.h"
#include "vastrel/records/Convert.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

using binio::ByteReader;
using binio::FileReplacer;
using binio::ReadWholeFile;

// ---- fit results ----

void SaveToFile(const std::string& path, const std::vector<VihodFullBranch_file>& records) {
    FileReplacer out(path);
    if (!out.opened()) ThrowErrCode(7, path);
    // Each record is taken by value, so clearing the reserved and padding fields leaves the
    // caller's list as it was while the file gets zeros there.
    for (VihodFullBranch_file r : records) {
        r.Reserved1 = 0;
        r.Reserved2 = 0;
        r.Pad1 = 0;
        r.Pad2 = 0;
        r.Pad3 = 0;
        out.value(r);
    }
    if (!out.commit()) ThrowErrCode(7, path);
}

void SaveToFile(const std::string& path, const std::vector<VihodExt>& results) {
    SaveToFile(path, Res_SavTOVihodFullBranch_file(results));
}

// An unreadable file gives an empty list. The file holds no count: the number of records is its
// size divided by the record size, so a partial record at the end is ignored.
std::vector<VihodFullBranch_file> lVihodFullBranch_file(const std::string& path) {
    std::vector<VihodFullBranch_file> out;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return out;
    ByteReader in(bytes);
    out.resize(bytes.size() / sizeof(VihodFullBranch_file));
    for (auto& r : out) in.get(r);
    return out;
}

std::vector<VihodExt> LoadFromFile(const std::string& path) {
    return VihodFullBranch_To_Res_Sav(lVihodFullBranch_file(path));
}

// Here n is the record's place in the list; it becomes both the result's index and its peak's Id,
// whatever numbering was in use when the file was saved.
VihodExt VihodFullBranch_To_VihodExt(const VihodFullBranch_file& f, int n) {
    VihodExt r;
    r.X = f.X;
    r.Y = f.Y;
    r.A = f.A;
    r.Asegm = f.Asegm;
    r.Apre = f.Apre;
    r.Peak.Brightness = f.Brightness;
    r.SNRafit = f.SNRafit;
    r.SNRasegm = f.SNRasegm;
    r.Peak.SN = f.SN;
    r.Radius = f.Radius;
    r.FWHM = f.FWHM;
    r.sig = f.sig;
    r.rms_A = f.rms_A;
    r.Peak.X = f.PeakX;
    r.Peak.Y = f.PeakY;
    r.Iterations = f.Iterations;
    r.Astrob = f.Astrob;
    r.Peak.Type = IntToPeakType(f.PeakType);
    r.Width = f.Width;
    r.Length = f.Length;
    r.Angle = f.Angle;
    r.Exc = f.Exc;
    r.Model = IntToTypeBlob(f.Model);
    r.Xw = f.Xw;
    r.Yw = f.Yw;
    r.Code = IntToBlobErrorCode(f.Code);
    r.FitExtra1 = f.FitExtra1;
    r.FitExtra2 = f.FitExtra2;
    // The fit statistics, id_stroke and the correlation responses are not carried back.
    r.Index = n;
    r.Peak.Id = n;
    r.PixelCount = 0;
    return r;
}

std::vector<VihodExt> VihodFullBranch_To_Res_Sav(const std::vector<VihodFullBranch_file>& records) {
    std::vector<VihodExt> out;
    out.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) out.push_back(VihodFullBranch_To_VihodExt(records[i], int(i)));
    return out;
}

// ---- bad pixels ----

int sBadPix(const std::string& path, const std::vector<pixel>& pixels) {
    // The pairs are written with no count in front, so the reader has to work out their number
    // from the file size.
    FileReplacer out(path);
    if (!out.opened()) return 1;
    for (const auto& p : pixels) {
        out.value(p.x);
        out.value(p.y);
    }
    return out.commit() ? 0 : 1;
}

int lBadPix(const std::string& path, std::vector<pixel>& pixels) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 1;
    ByteReader in(bytes);
    // A pixel takes 8 bytes, so a file of 20 bytes gives 2 pixels and its last 4 bytes are
    // ignored.
    pixels.resize(bytes.size() / 8);
    for (auto& p : pixels) {
        in.get(p.x);
        in.get(p.y);
    }
    return 0;
}

// ---- contour pixels ----

namespace {

// One contour block: pixel count, peak X, peak Y, then an x, y pair for each pixel. LoadPixelObj
// reads the same order, so the two must change together. The sink is a template parameter because
// both a ValueBlocks and a FileReplacer are passed in.
template <typename Values>
void PutContour(Values& out, const TObjKontur& k) {
    out.value(static_cast<int32_t>(k.Pixels.size()));
    out.value(k.Peak.X);
    out.value(k.Peak.Y);
    for (const auto& p : k.Pixels) {
        out.value(p.x);
        out.value(p.y);
    }
}

// Holds one contour as read, until the whole file has proved readable and the caller's list may be
// changed.
struct ContourBlock {
    int32_t X = 0;
    int32_t Y = 0;
    std::vector<std::pair<int32_t, int32_t>> xy;
};

}  // namespace

// Writes the contour count and the blocks into a file the caller has opened. The commit stays with
// the caller, and the values are flushed before returning so that they precede it.
void PutPixelObj(FileReplacement& file, const std::vector<TObjKontur>& kontur) {
    binio::ValueBlocks out(file);
    out.value(static_cast<int32_t>(kontur.size()));
    for (const auto& k : kontur) PutContour(out, k);
    out.flush();
}

void SavePixelObj(const std::string& path, const std::vector<TObjKontur>& kontur) {
    FileReplacement out(path);
    if (!out.opened()) ThrowErrCode(7, path);
    PutPixelObj(out, kontur);
    if (!out.commit()) ThrowErrCode(7, path);
}

// Writes one block per result, in the order of the results and not of the contours, so block i
// belongs to result i. Two results with the same KonturIndex each get a copy of that contour.
void SavePixelObj(const std::string& path, const std::vector<VihodExt>& results,
                  const std::vector<TObjKontur>& kontur) {
    FileReplacer out(path);
    if (!out.opened()) ThrowErrCode(7, path);
    out.value(static_cast<int32_t>(results.size()));
    for (const auto& r : results) {
        const int32_t k = r.KonturIndex;
        if (k >= 0 && static_cast<size_t>(k) < kontur.size()) {
            PutContour(out, kontur[static_cast<size_t>(k)]);
        } else {
            // A result without a contour, such as one with index -1, still gets a block: zero
            // pixels and its own peak. Leaving it out would shift the later blocks against their
            // results.
            out.value(int32_t{0});
            out.value(r.Peak.X);
            out.value(r.Peak.Y);
        }
    }
    if (!out.commit()) ThrowErrCode(7, path);
}

// A missing file counts as success and leaves the list untouched; 1 means the file could not be
// read or its counts do not agree with its length.
int LoadPixelObj(const std::string& path, std::vector<TObjKontur>& kontur) {
    if (!binio::PathExists(path)) return 0;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 1;
    // The whole file is checked first, so a broken one leaves the list as it was.
    ByteReader in(bytes);
    int32_t n = 0;
    // Even an empty contour takes 12 bytes, its count and two peak coordinates, so 100 contours
    // need at least 1200. The count is tested against this before memory is sized from it.
    if (!in.get(n) || !in.fits(n, 12)) return 1;
    std::vector<ContourBlock> blocks(static_cast<size_t>(n));
    for (auto& b : blocks) {
        int32_t m = 0;
        if (!in.get(m) || !in.get(b.X) || !in.get(b.Y) || !in.fits(m, 8)) return 1;
        b.xy.resize(static_cast<size_t>(m));
        // These reads go unchecked because the test above has already covered 8 bytes for each of
        // the m pixels.
        for (auto& p : b.xy) {
            in.get(p.first);
            in.get(p.second);
        }
    }
    // Contours already in the list are reused: their pixels and peak position are replaced, and
    // their other fields keep the values they had.
    kontur.resize(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        TObjKontur& k = kontur[i];
        const ContourBlock& b = blocks[i];
        k.Pixels.resize(b.xy.size());
        k.Peak.X = b.X;
        k.Peak.Y = b.Y;
        for (size_t j = 0; j < b.xy.size(); ++j) {
            k.Pixels[j].x = b.xy[j].first;
            k.Pixels[j].y = b.xy[j].second;
        }
    }
    return 0;
}

// The same layout as text, with tabs between coordinates. One contour of two pixels gives five
// lines: the contour count, the pixel count, the peak and the two pixels.
void SavePixelObjTXT(const std::string& path, const std::vector<TObjKontur>& kontur) {
    std::vector<std::string> lines;
    lines.push_back(IntToStr(static_cast<int>(kontur.size())));
    for (const auto& k : kontur) {
        lines.push_back(IntToStr(static_cast<int>(k.Pixels.size())));
        lines.push_back(IntToStr(k.Peak.X) + "\t" + IntToStr(k.Peak.Y));
        for (const auto& p : k.Pixels) lines.push_back(IntToStr(p.x) + "\t" + IntToStr(p.y));
    }
    Write(path, lines);
}

// ---- identification links and positions ----

int sIndVKBin(const std::string& path, int32_t v, const std::vector<TRepresent>& records) {
    FileReplacer out(path);
    if (!out.opened()) return 1;
    out.value(v);
    out.value(static_cast<int32_t>(records.size()));
    for (size_t r = 0; r < records.size(); ++r) {
        // The record's position is stored with its links, and lIndVKBin uses it to choose the
        // record they go to.
        out.value(static_cast<int32_t>(r));
        out.value(static_cast<int32_t>(records[r].Links.size()));
        for (const auto& l : records[r].Links) {
            out.value(l.frame);
            out.value(l.iblob);
        }
    }
    return out.commit() ? 0 : 1;
}

// Positions are written without a count or index, so they have meaning only beside the index file
// saved from the same list in the same order.
int sXYIndVKBin(const std::string& path, const std::vector<TRepresent>& records) {
    FileReplacer out(path);
    if (!out.opened()) return 1;
    for (const auto& r : records) {
        out.value(r.X);
        out.value(r.Y);
    }
    return out.commit() ? 0 : 1;
}

void psIndVKBin(const std::string& path, int32_t v, const std::vector<TRepresent>& records) {
    sIndVKBin(path, v, records);
    sXYIndVKBin(ChangeFileExt(path, ".XY"), records);
}

// Returns 0 for a missing file, with v and the records unchanged, and 1 for a file that fails a
// check. Everything is parsed into local blocks first, so a failure halfway changes nothing.
int lIndVKBin(const std::string& path, int32_t& v, std::vector<TRepresent>& records) {
    if (!binio::PathExists(path)) return 0;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 1;
    ByteReader in(bytes);
    int32_t fileV = 0;
    int32_t count = 0;
    if (!in.get(fileV) || !in.get(count) || !in.fits(count, 8)) return 1;
    struct Block {
        int32_t r = 0;
        std::vector<std::pair<int32_t, int32_t>> links;
    };
    std::vector<Block> blocks(static_cast<size_t>(count));
    for (auto& b : blocks) {
        int32_t m = 0;
        // The stored position later indexes the records, which are resized to count, so with count
        // 3 just 0, 1 and 2 are accepted.
        if (!in.get(b.r) || !in.get(m) || b.r < 0 || b.r >= count || !in.fits(m, 8)) return 1;
        b.links.resize(static_cast<size_t>(m));
        for (auto& l : b.links) {
            in.get(l.first);
            in.get(l.second);
        }
    }
    v = fileV;
    records.resize(blocks.size());
    // Blocks may come in any order. If two name the same record, the links of the later one
    // replace those of the earlier.
    for (const auto& b : blocks) {
        auto& links = records[static_cast<size_t>(b.r)].Links;
        links.resize(b.links.size());
        for (size_t j = 0; j < b.links.size(); ++j) {
            links[j].frame = b.links[j].first;
            links[j].iblob = b.links[j].second;
        }
    }
    return 0;
}

// The list must already have its final size, since the file does not give one: call this after
// lIndVKBin.
int lXYIndVKBin(const std::string& path, std::vector<TRepresent>& records) {
    if (!binio::PathExists(path)) return 0;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 1;
    ByteReader in(bytes);
    // Each position takes 16 bytes, so 10 records need 160. The test comes before the first
    // assignment, so a short file leaves the positions as they were.
    if (!in.fits(static_cast<int64_t>(records.size()), 16)) return 1;
    for (auto& r : records) {
        in.get(r.X);
        in.get(r.Y);
    }
    return 0;
}

// The index file goes first because it sets the number of records the .XY file is read into; if it
// is missing or broken, the positions are not read at all.
void plIndVKBin(const std::string& path, int32_t& v, std::vector<TRepresent>& records) {
    if (!FileExists(path)) return;
    if (lIndVKBin(path, v, records) != 0) return;
    lXYIndVKBin(ChangeFileExt(path, ".XY"), records);
}

}  // namespace vastrelUtils
