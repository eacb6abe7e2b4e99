#include "vastrel/core/Matrix2D.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <string_view>

namespace vastrelMath {

void AdviseHugePages(void* block, std::size_t bytes) noexcept {
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    // Below a few huge pages the faults saved are not worth the call.
    if (block == nullptr || bytes < 4 * kHugePage) return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    // A refusal (no such pages here) leaves ordinary pages, which work as well.
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

namespace {

// What is kept at most: the frame-sized arrays of one 4096 x 4096 frame's processing that
// are dropped and made again (correlation frames, masks, label maps).
constexpr std::size_t kKeptBytes = std::size_t(512) << 20;

struct KeptBlock {
    void* block;
    std::size_t bytes;
};

struct KeptBlocks {
    std::mutex lock;
    std::deque<KeptBlock> blocks;  // oldest first
    std::size_t bytes = 0;
};

KeptBlocks& Kept() {
    // Never destroyed: matrices of static objects may give blocks back after exit starts.
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

}  // namespace

void* TakeLargeBlock(std::size_t bytes) {
    KeptBlocks& kept = Kept();
    {
        const std::lock_guard<std::mutex> guard(kept.lock);
        for (auto it = kept.blocks.rbegin(); it != kept.blocks.rend(); ++it) {
            if (it->bytes != bytes) continue;
            void* block = it->block;
            kept.bytes -= bytes;
            kept.blocks.erase(std::next(it).base());
            return block;
        }
        // None of this size: the fresh block takes the place of kept ones of other sizes
        // (oldest first), so that what the process holds grows by no more than the excess.
        // Kept blocks are the last stage's arrays, which the next stage seldom needs all of.
        for (std::size_t freed = 0; freed < bytes && !kept.blocks.empty();) {
            freed += kept.blocks.front().bytes;
            kept.bytes -= kept.blocks.front().bytes;
            FreeLargeBlock(kept.blocks.front().block);
            kept.blocks.pop_front();
        }
    }
    // Aligned, every 2 MiB of the block can be a huge page (the allocator's own blocks
    // start 16 bytes into a page, losing a huge page at each end). Advised before anything
    // touches the block.
    void* block = ::operator new(bytes, std::align_val_t(kLargeBlockAlignment));
    AdviseHugePages(block, bytes);
    return block;
}

void FreeLargeBlock(void* block) noexcept {
    if (block) ::operator delete(block, std::align_val_t(kLargeBlockAlignment));
}

void GiveLargeBlock(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes > kKeptBytes) {
        FreeLargeBlock(block);
        return;
    }
    KeptBlocks& kept = Kept();
    {
        const std::lock_guard<std::mutex> guard(kept.lock);
        try {
            kept.blocks.push_back({block, bytes});
        } catch (...) {
            FreeLargeBlock(block);
            return;
        }
        kept.bytes += bytes;
        while (kept.bytes > kKeptBytes) {
            kept.bytes -= kept.blocks.front().bytes;
            FreeLargeBlock(kept.blocks.front().block);
            kept.blocks.pop_front();
        }
    }
}

std::size_t KeptLargeBytes() noexcept {
    KeptBlocks& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.lock);
    return kept.bytes;
}

void ReleaseLargeBlocks() noexcept {
    KeptBlocks& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.lock);
    for (const KeptBlock& k : kept.blocks) FreeLargeBlock(k.block);
    kept.blocks.clear();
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
