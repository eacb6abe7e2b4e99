// Raw record files of the detection and track-search modules.
#include <cfloat>
#include <cmath>
#include <limits>

#include "BinaryFilesIO.h"
#include "vastrel/formats/BinaryFiles.h"

namespace vastrelUtils {

using binio::ByteReader;
using binio::FileReplacer;
using binio::ReadWholeFile;

namespace {

// Records go out back to back as they lie in memory, with no count or header before them. The size
// and layout of T are therefore the file format, and ReadRecords has to be used with the same
// type.
template <typename T>
void WriteRecords(const std::string& path, const std::vector<T>& records) {
    FileReplacer out(path);
    if (!out.opened()) return;
    for (const auto& r : records) out.value(r);
    out.commit();
}

// Fixed-size records; a trailing partial record is ignored.
template <typename T>
std::vector<T> ReadRecords(const std::string& path) {
    std::vector<T> out;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return out;
    ByteReader in(bytes);
    // The count comes from the file size alone: with 24-byte records, 100 bytes give 4 records and
    // the last 4 bytes stay unread. For the same reason get cannot run short in the loop below, so
    // its result is not looked at.
    out.resize(bytes.size() / sizeof(T));
    for (auto& r : out) in.get(r);
    return out;
}

// Nearest float; values beyond the float range become infinities, as the IEEE
// conversion gives, rather than an undefined conversion.
float Narrow(double v) {
    // A finite 1e39 turns into positive infinity here, since casting it would be undefined. NaN
    // and the infinities fail isfinite and go through the plain cast, which keeps them.
    if (std::isfinite(v) && std::fabs(v) > double(FLT_MAX))
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace

void sRecCatLight(const std::string& path, const std::vector<TRecCatLight>& stars) { WriteRecords(path, stars); }

std::vector<TRecCatLight> lRecCatLight(const std::string& path) { return ReadRecords<TRecCatLight>(path); }

void sBlobFastVO(const std::string& path, const std::vector<TVOBlobFile>& blobs) {
    std::vector<TVOBlobFile> clean(blobs);
    // Pad is zeroed on a copy because the caller's list is const; equal blobs then give equal
    // bytes whatever their Pad held.
    for (auto& b : clean) b.Pad = 0;
    WriteRecords(path, clean);
}

std::vector<TVOBlobFile> lBlobFastVO(const std::string& path) { return ReadRecords<TVOBlobFile>(path); }

std::vector<TVOBlobFile> TRecLabelPervichkaToTVOBlob(const std::vector<TRecLabelPervichka_File>& blobs) {
    std::vector<TVOBlobFile> out;
    out.reserve(blobs.size());
    for (const auto& b : blobs) {
        TVOBlobFile f{};
        // The measured values pass through Narrow to float; the day and its fraction are assigned
        // directly further down.
        f.X = Narrow(b.X_bf);
        f.Y = Narrow(b.Y_bf);
        f.RA = Narrow(b.RA);
        f.DE = Narrow(b.DE);
        f.Length = Narrow(b.Length);
        f.Width = Narrow(b.Width);
        f.Angle = Narrow(b.Angle);
        f.Exc = Narrow(b.Exc);
        f.SNRasegm = Narrow(b.SNRasegm);
        f.m = Narrow(b.m);
        f.MJDDay = b.date;
        f.MJDFrac = b.time;
        out.push_back(f);
    }
    return out;
}

// Gives one output list per frame in the same order. A frame without blobs still gets an empty
// list, so an index keeps meaning the same frame.
std::vector<std::vector<TVOBlobFile>> TRecLabelPervichka_FileToTVOBlobFile(const std::vector<THeadBlobs>& frames) {
    std::vector<std::vector<TVOBlobFile>> out;
    out.reserve(frames.size());
    for (const auto& f : frames) out.push_back(TRecLabelPervichkaToTVOBlob(f.Blobs));
    return out;
}

std::vector<std::vector<TVOBlobFile>> TRecLabelPervichka_FileToTVOBlobFile(
    const std::vector<std::vector<TRecLabelPervichka_File>>& frames) {
    std::vector<std::vector<TVOBlobFile>> out;
    out.reserve(frames.size());
    for (const auto& f : frames) out.push_back(TRecLabelPervichkaToTVOBlob(f));
    return out;
}

// Writes an int32 track count, then for each track an int32 entry count followed by its entries.
// Returns 1 when the file cannot be opened or committed, otherwise 0.
int SaveFastObj(const std::string& path, const std::vector<TBranch>& tracks) {
    FileReplacer out(path);
    if (!out.opened()) return 1;
    out.value(static_cast<int32_t>(tracks.size()));
    for (const auto& t : tracks) {
        out.value(static_cast<int32_t>(t.entries.size()));
        for (const auto& e : t.entries) out.value(e);
    }
    return out.commit() ? 0 : 1;
}

// Returns 2 for an unreadable or inconsistent file. The tracks are built in a local list and moved
// out only once all of them are read, so a failure leaves the caller's list empty, not half
// filled.
int LoadObjects(const std::string& path, std::vector<std::vector<TIndFrBl>>& tracks) {
    tracks.clear();
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 2;
    ByteReader in(bytes);
    int32_t n = 0;
    // Each track takes at least the 4 bytes of its own count, which bounds n before anything is
    // allocated. A 12-byte file has 8 bytes left after n, so n may be 2 at most.
    if (!in.get(n) || !in.fits(n, 4)) return 2;
    std::vector<std::vector<TIndFrBl>> read(static_cast<size_t>(n));
    for (auto& t : read) {
        int32_t k = 0;
        // Once fits has accepted k, the reads of the k entries below cannot run out of bytes.
        if (!in.get(k) || !in.fits(k, sizeof(TIndFrBl))) return 2;
        t.resize(static_cast<size_t>(k));
        for (auto& e : t) in.get(e);
    }
    tracks = std::move(read);
    return 0;
}

void sXYAdbl(const std::string& path, const std::vector<TXYAdbl>& pixels) { WriteRecords(path, pixels); }

int sHoughtInd(const std::string& path, const std::vector<THOKTrack>& tracks) {
    FileReplacer out(path);
    if (!out.opened()) return 1;
    out.value(static_cast<int32_t>(tracks.size()));
    for (const auto& t : tracks) {
        out.value(static_cast<int32_t>(t.Entries.size()));
        for (const auto& e : t.Entries) out.value(e);
    }
    return out.commit() ? 0 : 1;
}

// Strobes are written without a count, one per track in list order, so a strobe belongs to its
// track by position only.
int sHoughtStrob(const std::string& path, const std::vector<THOKTrack>& tracks) {
    FileReplacer out(path);
    if (!out.opened()) return 1;
    for (const auto& t : tracks) out.value(t.Strobe);
    return out.commit() ? 0 : 1;
}

// The order is a contract with LoadSegment: segment count, then per segment the pixel count, X, Y,
// RefValue and the pixels.
void SaveSegment(const std::string& path, const std::vector<DTSegment>& segments) {
    FileReplacer out(path);
    if (!out.opened()) return;
    out.value(static_cast<int32_t>(segments.size()));
    for (const auto& s : segments) {
        out.value(static_cast<int32_t>(s.Pixels.size()));
        out.value(s.X);
        out.value(s.Y);
        out.value(s.RefValue);
        for (const auto& p : s.Pixels) out.value(p);
    }
    out.commit();
}

int LoadSegment(const std::string& path, std::vector<DTSegment>& segments) {
    segments.clear();
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 2;
    ByteReader in(bytes);
    int32_t n = 0;
    // Refuses a count the file could not hold at 20 bytes a segment: with 40 bytes left, 2 passes
    // and 3 does not.
    if (!in.get(n) || !in.fits(n, 20)) return 2;
    std::vector<DTSegment> read(static_cast<size_t>(n));
    for (auto& s : read) {
        int32_t k = 0;
        // The fits test has to come last, as it measures the pixels against what is left after the
        // segment's own values have been taken.
        if (!in.get(k) || !in.get(s.X) || !in.get(s.Y) || !in.get(s.RefValue) || !in.fits(k, sizeof(DTSegmentPixel)))
            return 2;
        s.Pixels.resize(static_cast<size_t>(k));
        for (auto& p : s.Pixels) in.get(p);
    }
    segments = std::move(read);
    return 0;
}

}  // namespace vastrelUtils
