#include "vastrel/core/Matrix2D.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "vastrel/core/Parallel.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vastrelMath {

namespace {

// What is kept at most: the frame-sized arrays of one 4096 x 4096 frame's processing that
// are dropped and made again (correlation frames, masks, label maps).
constexpr std::size_t kKeptBytes = std::size_t(512) << 20;
constexpr std::size_t kPage = 4096;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_BLOCKS_POISONED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_BLOCKS_POISONED 1
#endif

#ifdef ORVEX_BLOCKS_POISONED
// Under the address checker a kept piece may not be read or written, and every block
// ends in a page that may not either: what the allocator's red zones would catch.
constexpr std::size_t kRedZone = kPage;
void Poison(const void* at, std::size_t bytes) { __asan_poison_memory_region(at, bytes); }
void Unpoison(const void* at, std::size_t bytes) { __asan_unpoison_memory_region(at, bytes); }
#else
constexpr std::size_t kRedZone = 0;
void Poison(const void*, std::size_t) {}
void Unpoison(const void*, std::size_t) {}
#endif

// What a block of the given size takes of a mapping.
std::size_t Extent(std::size_t bytes) { return (bytes + kRedZone + kPage - 1) & ~(kPage - 1); }

struct Piece {
    char* at;
    std::size_t bytes;
    std::uint64_t age;  // when it was given back: the oldest go first
};

struct KeptBlocks {
    std::mutex lock;
    std::vector<Piece> pieces;
    std::size_t bytes = 0;
    std::uint64_t clock = 0;
    std::size_t mapped = 0;  // fresh, since the start
};

KeptBlocks& Kept() {
    // Never destroyed: matrices of static objects may give blocks back after exit starts.
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

void Unmap(void* at, std::size_t bytes) noexcept {
    Unpoison(at, bytes);  // the next mapping at these addresses starts clean
    (void)munmap(at, bytes);
}

// Frees the oldest kept pieces until `wanted` bytes are freed or none is left.
void FreeOldest(KeptBlocks& kept, std::size_t wanted) noexcept {
    for (std::size_t freed = 0; freed < wanted && !kept.pieces.empty();) {
        const auto oldest = std::min_element(kept.pieces.begin(), kept.pieces.end(),
                                             [](const Piece& a, const Piece& b) { return a.age < b.age; });
        freed += oldest->bytes;
        kept.bytes -= oldest->bytes;
        Unmap(oldest->at, oldest->bytes);
        kept.pieces.erase(oldest);
    }
}

// A fresh mapping of `extent` bytes starting on a 2 MiB boundary: mapped with room to spare
// and its ends cut off.
char* MapFresh(std::size_t extent) {
    const std::size_t span = extent + kLargeBlockAlignment;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto from = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (from + kLargeBlockAlignment - 1) & ~(kLargeBlockAlignment - 1);
    if (start > from) (void)munmap(raw, start - from);
    if (const std::size_t tail = from + span - (start + extent); tail > 0)
        (void)munmap(reinterpret_cast<void*>(start + extent), tail);
    return reinterpret_cast<char*>(start);
}

// The kernel zeroes each page on the processor that asks for it, so a large range is asked
// for in pieces on the threads free (a frame's fresh blocks otherwise keep one processor
// alone in the kernel while the others wait for it).
constexpr std::size_t kPopulatePiece = std::size_t(4) << 20;

// Fresh pages that will all be written, made writable at once: one request maps them in
// about two thirds of the time that a fault at each first touch takes (on a virtual
// machine), and a page read first would map the shared zero page, then be replaced at its
// first write, which flushes the address translations of every processor the process runs
// on. Kernels without the request give the pages at first touch.
void PopulateForWriting(char* at, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (bytes == 0) return;
    const std::size_t pieces = (bytes + kPopulatePiece - 1) / kPopulatePiece;
    const auto piece = [&](uint64_t k) {
        const std::size_t from = std::size_t(k) * kPopulatePiece;
        (void)madvise(at + from, std::min(kPopulatePiece, bytes - from), MADV_POPULATE_WRITE);
    };
    try {
        ParallelFor(pieces, pieces >= 2 ? WorkerThreads() : 1, piece);
    } catch (...) {
        // Without a thread to be had the pages come at first touch instead.
    }
#else
    (void)at;
    (void)bytes;
#endif
}

// A block of `extent` bytes made of kept pieces, largest first, moved side by side with
// their pages (no page is copied or zeroed anew), the rest of it fresh; null when nothing is
// kept. What a piece leaves stays kept. `reused` gets the bytes that were kept pieces, `used`
// the end of the last of them in the block (beyond it the block is zero).
char* GluePieces(KeptBlocks& kept, std::size_t extent, std::size_t& reused, std::size_t& used) {
    reused = used = 0;
    if (kept.pieces.empty()) return nullptr;
    char* block = MapFresh(extent);
    std::sort(kept.pieces.begin(), kept.pieces.end(),
              [](const Piece& a, const Piece& b) { return a.bytes > b.bytes; });
    std::size_t at = 0;
    while (at < extent && !kept.pieces.empty()) {
        Piece& piece = kept.pieces.front();
        const std::size_t part = std::min(piece.bytes, extent - at);
        Unpoison(piece.at, part);  // its addresses may serve another mapping later
        void* moved = mremap(piece.at, part, part, MREMAP_MAYMOVE | MREMAP_FIXED, block + at);
        if (moved == MAP_FAILED) {
            // The piece is not to be had (mappings at the system's limit): it is freed, and
            // the block's range is mapped anew where the move may have left a hole.
            (void)munmap(piece.at, part);
            if (mmap(block + at, part, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
                MAP_FAILED) {
                Unmap(block, extent);
                throw std::bad_alloc();
            }
        } else {
            reused += part;
            used = at + part;
        }
        at += part;
        kept.bytes -= part;
        if (part == piece.bytes) {
            kept.pieces.erase(kept.pieces.begin());
        } else {
            piece.at += part;
            piece.bytes -= part;
        }
    }
    return block;
}

}  // namespace

void* TakeLargeBlock(std::size_t bytes, bool zero, bool readFirst) {
    const std::size_t extent = Extent(bytes);
    KeptBlocks& kept = Kept();
    char* block = nullptr;
    bool glued = false;
    std::size_t used = 0;  // of a block made of kept pieces: the end of the last of them
    {
        const std::lock_guard<std::mutex> guard(kept.lock);
        // The smallest kept piece that holds the block, the latest given back of those: its
        // pages are already the process's, where a fresh block's cost the kernel's zeroing
        // of each at its first touch. What the block leaves of a larger piece stays kept.
        auto best = kept.pieces.end();
        for (auto it = kept.pieces.begin(); it != kept.pieces.end(); ++it)
            if (it->bytes >= extent &&
                (best == kept.pieces.end() || it->bytes < best->bytes ||
                 (it->bytes == best->bytes && it->age > best->age)))
                best = it;
        if (best != kept.pieces.end()) {
            block = best->at;
            kept.bytes -= extent;
            if (best->bytes == extent) {
                kept.pieces.erase(best);
            } else {
                best->at += extent;
                best->bytes -= extent;
            }
        } else {
            // None holds it: the kept pieces make what they can of it, the rest is fresh.
            // A fresh page costs the kernel's zeroing at its first touch; a moved one
            // costs nothing.
            std::size_t reused = 0;
            block = GluePieces(kept, extent, reused, used);
            glued = block != nullptr;
            if (glued) kept.mapped += extent - reused;
        }
    }
    const bool fresh = block == nullptr;
    if (fresh) {
        block = MapFresh(extent);
        const std::lock_guard<std::mutex> guard(kept.lock);
        kept.mapped += extent;
    }
    Unpoison(block, bytes);
    Poison(block + bytes, extent - bytes);
    // Old contents lie in a kept piece taken whole and in the moved pieces of a glued
    // block; the pages beyond them are fresh, zero already.
    const std::size_t freshFrom = fresh ? 0 : glued ? used : extent;
    if (zero) std::memset(block, 0, std::min(freshFrom, bytes));
    if (!zero || readFirst) PopulateForWriting(block + freshFrom, extent - freshFrom);
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (block) Unmap(block, Extent(bytes));
}

void GiveLargeBlock(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    const std::size_t extent = Extent(bytes);
    if (extent > kKeptBytes) {
        Unmap(block, extent);
        return;
    }
    KeptBlocks& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.lock);
    Piece piece{static_cast<char*>(block), extent, ++kept.clock};
    Poison(piece.at, piece.bytes);
    // Joined to the kept pieces on either side, a piece can hold a larger block later.
    for (auto it = kept.pieces.begin(); it != kept.pieces.end();) {
        if (it->at + it->bytes == piece.at || piece.at + piece.bytes == it->at) {
            piece.at = std::min(piece.at, it->at);
            piece.bytes += it->bytes;
            kept.bytes -= it->bytes;
            it = kept.pieces.erase(it);
        } else {
            ++it;
        }
    }
    try {
        kept.pieces.push_back(piece);
    } catch (...) {
        Unmap(piece.at, piece.bytes);
        return;
    }
    kept.bytes += piece.bytes;
    if (kept.bytes > kKeptBytes) FreeOldest(kept, kept.bytes - kKeptBytes);
}

std::size_t MappedLargeBytes() noexcept {
    KeptBlocks& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.lock);
    return kept.mapped;
}

std::size_t KeptLargeBytes() noexcept {
    KeptBlocks& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.lock);
    return kept.bytes;
}

void MakeWritable(void* at, std::size_t bytes) noexcept {
    const auto from = (reinterpret_cast<std::uintptr_t>(at) + kPage - 1) & ~(kPage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(at) + bytes) & ~(kPage - 1);
    if (to > from) PopulateForWriting(reinterpret_cast<char*>(from), to - from);
}

void ReleaseLargeBlocks() noexcept {
    KeptBlocks& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.lock);
    for (const Piece& p : kept.pieces) Unmap(p.at, p.bytes);
    kept.pieces.clear();
    kept.bytes = 0;
}

int Ind2DTo1D(const int& a, const int& b, const int& na, const int& nb) {
    if (a < 0 || a >= na || b < 0 || b >= nb) return -1;
    return a + na * b;
}

void Ind1DTo2D(const int& index, const int& na, int& a, int& b) {
    b = index / na;
    a = index % na;
}

int Ind2DTo1D_(const int& a, const int& b, const int& na, const int& nb) {
    if (a < 0 || a >= na || b < 0 || b >= nb) return -1;
    return b + a * nb;
}

void Ind1DTo2D_(const int& index, const int& nb, int& a, int& b) {
    a = index / nb;
    b = index % nb;
}

int Ind3DTo1D_(const int& i, const int& j, const int& k, const int& ni, const int& nj, const int& nk) {
    if (i < 0 || i >= ni || j < 0 || j >= nj || k < 0 || k >= nk) return -1;
    return k + nk * (j + nj * i);
}

void Ind1DTo3D_(const int& index, const int& nj, const int& nk, int& i, int& j, int& k) {
    k = index % nk;
    j = (index / nk) % nj;
    i = index / (nj * nk);
}

bool IsEquals(double a, double b, double eps) { return std::fabs(a - b) <= eps; }
bool IsEquals(double a, double b) { return std::fabs(a - b) < 2.220446049250313e-16; }
bool IsEven(int v) { return (v & 1) == 0; }
bool IsEven(unsigned long v) { return (v & 1UL) == 0; }

bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    constexpr std::string_view kNumberChars = "-+.,0123456789";
    for (char c : text) {
        if (kNumberChars.find(c) == std::string_view::npos) return false;
    }
    return true;
}

double ToRadian(double x) { return x * 3.141592653589793 / 180; }
double ToDegree(double x) { return x * 180 / 3.141592653589793; }
int RoundInt(double x) { return static_cast<int>(std::floor(x + 0.5)); }
double RoundDouble(double x) { return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }
double Frac(const double& x) { return x - std::floor(x); }

double cInstrumentMag(double F) {
    if (F == 0) return 0;
    return -2.5 * std::log10(F / 1e10);
}

double cInstrumentMag_addbyrange(double r, double R) {
    if (R == 0) return 0;
    return -5 * std::log10(r / R);
}

int GetCountData(int n, int minimum, double fraction) {
    if (n < minimum) return n;
    int k = static_cast<int>(fraction * n);
    return k > minimum ? k : minimum;
}

}  // namespace vastrelMath
