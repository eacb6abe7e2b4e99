#pragma once
// Tile compression of FITS frames (GZIP through CFITSIO), its reverse, and the test
// for a tile-compressed frame. Statuses are CFITSIO's, 0 for success; -100 and -101
// are this library's own (see below). Targets are always created as new plain disk
// files: an existing target is never overwritten, and a target that could not be
// written completely is removed.
#include <cstddef>
#include <memory>
#include <string>

namespace vastrelUtils {

// The pixel buffer that pack and unpack copy through. One kept across the files of a
// task is allocated once, for the largest piece a file needs (at most 32 MiB), instead
// of anew for every file.
class TFitsCopyBuffer {
public:
    // At least `bytes` bytes; the block in hand when it is big enough. nullptr when no
    // memory can be had (the block in hand is kept).
    char* Reserve(std::size_t bytes);
    std::size_t Capacity() const { return capacity_; }
    // How many blocks were allocated so far.
    int Allocations() const { return allocations_; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    int allocations_ = 0;
};

// compressed = whether the first image of the file (the first image HDU with pixels)
// is tile-compressed. Returns the status; 0 also for a file without an image.
int isCompressFit_v2(const std::string& path, bool& compressed);
// Whether the file holds an image with pixels that the copies below can take: 0 when it
// does, END_OF_FILE when it holds none, otherwise CFITSIO's status (ARRAY_TOO_BIG when
// the axis lengths multiply past 64 bits, READ_ERROR for a plain image whose header
// declares more data than the file holds).
int FirstImageStatus(const std::string& path);
// Copies the first image of source, with its header keys, into a new GZIP
// tile-compressed file (lossless; raw stored values). -100: no memory for a buffer.
void ToCompressFit_v2(const std::string& source, const std::string& target, int& status);
void ToCompressFit_v2(const std::string& source, const std::string& target, int& status, TFitsCopyBuffer& buffer);
// Copies the first image of source into a new plain primary image.
void UncompressFit_v2(const std::string& source, const std::string& target, int& status);
void UncompressFit_v2(const std::string& source, const std::string& target, int& status, TFitsCopyBuffer& buffer);

// Older generation, judged by the XTENSION key of the primary HDU.
int isCompressFit(const std::string& path, bool& compressed);
// -101 when the primary HDU already is a binary table.
void ToCompressFit(const std::string& source, const std::string& target, int& status);
// -100 when the primary HDU is not a binary table.
void UnCompressFit(const std::string& source, const std::string& target, int& status);

}  // namespace vastrelUtils
