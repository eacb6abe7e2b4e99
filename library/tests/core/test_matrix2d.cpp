#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/core/Parallel.h"

using namespace vastrelMath;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ORVEX_ADDRESS_SANITIZER
#define ORVEX_ADDRESS_SANITIZER 0
#endif

TEST(Matrix2D, NewMatrixIsZeroAndTakesTheNextIdOfItsType) {
    const int64_t first = Matrix2D<double>::idCounter;
    Matrix2D<double> m(3, 4);
    EXPECT_EQ(m.rows, 3u);
    EXPECT_EQ(m.cols, 4u);
    EXPECT_EQ(m.id, first);
    ASSERT_NE(m.data, nullptr);
    for (uint64_t i = 0; i < 12; ++i) EXPECT_EQ(m.data[i], 0.0);

    const int64_t boolBefore = Matrix2D<bool>::idCounter;
    Matrix2D<bool> mask(2, 2);
    EXPECT_EQ(mask.id, boolBefore);
    for (uint64_t i = 0; i < 4; ++i) EXPECT_FALSE(mask.data[i]);
    EXPECT_EQ(Matrix2D<bool>::idCounter, boolBefore + 1);

    Matrix2D<double> next(1, 1);
    EXPECT_EQ(next.id, first + 1) << "a bool matrix must not move the double counter";
    EXPECT_EQ(Matrix2D<double>::idCounter, first + 2);

    Matrix2D<int> labels(2, 3);
    EXPECT_EQ(labels(1, 2), 0);
    labels(1, 2) = -1;
    EXPECT_EQ(labels.data[1 * 3 + 2], -1) << "row-major storage";
}

TEST(Matrix2D, CopiesKeepTheIdAndOwnTheirElements) {
    Matrix2D<double> src(2, 3);
    for (uint64_t i = 0; i < 6; ++i) src.data[i] = static_cast<double>(i) + 0.5;
    const int64_t counter = Matrix2D<double>::idCounter;

    Matrix2D<double> copy(src);
    EXPECT_EQ(Matrix2D<double>::idCounter, counter) << "a copy takes no new id";
    EXPECT_EQ(copy.id, src.id);
    EXPECT_EQ(copy.rows, 2u);
    EXPECT_EQ(copy.cols, 3u);
    EXPECT_NE(copy.data, src.data);
    copy.data[4] = 99;
    EXPECT_EQ(src.data[4], 4.5);

    Matrix2D<double> assigned(5, 5);
    assigned = src;
    EXPECT_EQ(assigned.id, src.id);
    EXPECT_EQ(assigned.rows, 2u);
    EXPECT_EQ(assigned.cols, 3u);
    for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(assigned.data[i], src.data[i]);
    assigned.data[0] = -7;
    EXPECT_EQ(src.data[0], 0.5);

    // Self-assignment leaves everything in place.
    Matrix2D<double>& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.rows, 2u);
    EXPECT_EQ(assigned.data[0], -7);
    EXPECT_EQ(assigned.data[5], 5.5);

    Matrix2D<double> moved(std::move(copy));
    EXPECT_EQ(moved.id, src.id);
    EXPECT_EQ(moved.data[4], 99);
}

TEST(Matrix2D, EmptyMatricesHoldNoArray) {
    Matrix2D<double> noRows(0, 5);
    EXPECT_EQ(noRows.data, nullptr);
    {
        Matrix2D<double> copy(noRows);
        EXPECT_EQ(copy.data, nullptr);
        EXPECT_EQ(copy.cols, 5u);
        EXPECT_EQ(copy.id, noRows.id);
    }  // destroying it is harmless
    Matrix2D<double> filled(2, 2);
    filled = noRows;
    EXPECT_EQ(filled.data, nullptr);
    EXPECT_EQ(filled.rows, 0u);
}

// Assigning a matrix of the target's own size reuses the target's storage; any other
// size gets storage of its own. Either way the values and identifier are the source's.
TEST(Matrix2D, AssignmentOfTheSameSizeKeepsTheStorage) {
    Matrix2D<double> src(3, 4);
    for (uint64_t i = 0; i < src.size(); ++i) src.data[i] = 0.25 * double(i);
    struct Case {
        const char* name;
        uint64_t rows, cols;
        bool keeps;
    };
    const Case cases[] = {{"same size", 3, 4, true},
                          {"transposed", 4, 3, false},
                          {"larger", 6, 4, false},
                          {"empty", 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> target(c.rows, c.cols);
        const double* before = target.data;
        target = src;
        EXPECT_EQ(target.data == before, c.keeps);
        EXPECT_NE(target.data, src.data);
        EXPECT_EQ(target.id, src.id);
        ASSERT_EQ(target.rows, 3u);
        ASSERT_EQ(target.cols, 4u);
        for (uint64_t i = 0; i < src.size(); ++i) ASSERT_EQ(target.data[i], src.data[i]);
        target.data[0] = -1;
        EXPECT_EQ(src.data[0], 0);
    }
}

TEST(Matrix2D, UninitialisedStorageCarriesTheGivenId) {
    const int64_t counter = Matrix2D<double>::idCounter;
    Matrix2D<double> m = Matrix2D<double>::Uninitialised(5, 7, 4242);
    EXPECT_EQ(Matrix2D<double>::idCounter, counter) << "no identifier is drawn";
    EXPECT_EQ(m.id, 4242);
    EXPECT_EQ(m.rows, 5u);
    EXPECT_EQ(m.cols, 7u);
    ASSERT_NE(m.data, nullptr);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = double(i);
    EXPECT_EQ(m(4, 6), 34.0);
    const Matrix2D<double> none = Matrix2D<double>::Uninitialised(0, 7, 1);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_THROW(Matrix2D<double>::Uninitialised(~uint64_t(0), 2, 0), std::bad_array_new_length);
}

TEST(Matrix2D, ImpossibleSizeFailsWithStandardError) {
    const uint64_t huge = uint64_t(1) << 31;
    EXPECT_THROW(Matrix2D<double>(huge, huge), std::bad_array_new_length);  // 2^62 elements
    EXPECT_THROW(Matrix2D<double>(~uint64_t(0), 2), std::bad_array_new_length);  // product overflows
}

// Frame-sized arrays hand their blocks on to the next of the same size: a new matrix on a
// block given back is zero all the same, copies and moves give theirs back once, and a
// block of another size is not taken.
TEST(Matrix2D, LargeBlocksAreTakenAgainAndStillZeroed) {
    const uint64_t side = 2048;  // 32 MiB of doubles, 4 MiB of bools
    const double* first = nullptr;
    {
        Matrix2D<double> m(side, side);
        first = m.data;
        std::fill(m.data, m.data + m.size(), 7.0);
        Matrix2D<double> copy(m);
        Matrix2D<double> moved(std::move(copy));
        EXPECT_EQ(moved(side - 1, side - 1), 7.0);
    }
    Matrix2D<double> again(side, side);
    Matrix2D<double> second(side, side);
    EXPECT_TRUE(again.data == first || second.data == first);
    for (const Matrix2D<double>* m : {&again, &second})
        EXPECT_TRUE(std::all_of(m->data, m->data + m->size(), [](double v) { return v == 0.0; }));
    Matrix2D<double> wider(side, side + 1);
    EXPECT_NE(wider.data, first);
    EXPECT_EQ(wider(side - 1, side), 0.0);

    Matrix2D<bool> small(side, side);  // below the size of a large block
    small(0, 0) = true;
    small = Matrix2D<bool>();
    Matrix2D<bool> fresh(side, side);
    EXPECT_FALSE(fresh(0, 0));
    vastrelMath::ReleaseLargeBlocks();
}

// The smaps entry (VmFlags line) of the mapping that holds the address.
std::string MappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find('-') < line.find(' ')) {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}

// What the store holds for a block of `bytes`: whole pages, and under the address checker
// a page of red zone after it.
bool HoldsAbout(std::size_t held, std::size_t bytes) { return held >= bytes && held <= bytes + 2 * 4096; }

// A fresh frame-sized block starts on a 2 MiB boundary and is not advised for huge pages:
// on a virtual machine that hands freed memory back to its host, the first touch of a huge
// page costs several times that of its 512 small pages (0.8 s against 0.2 s for 400 MB
// after a pause), which made the whole processing of a frame a sixth slower. Advising only
// the blocks written whole saved 4 % of the CPU time on a 4096 px frame, but where the page
// cache fills the memory each huge page costs a direct compaction: on a 8192 px frame 68 to
// 129 stalls a call, system time 1.0-2.2 s against 0.5, the call an eighth dearer. One freed to
// the system leaves the process at once, while one the destructor gives back is kept for
// the next matrix it can hold.
TEST(Matrix2D, LargeBlocksAreAlignedNotAdvisedAndFreedToTheSystemOnRequest) {
    const uint64_t side = 2048;  // 32 MiB of doubles
    ReleaseLargeBlocks();
    for (uint64_t cols : {side, side + 3, uint64_t(9000)}) {
        Matrix2D<double> m(side, cols);
        const auto start = reinterpret_cast<std::uintptr_t>(m.data);
        EXPECT_EQ(start % kLargeBlockAlignment, 0u) << cols;
        const std::size_t pages = m.size() * sizeof(double) / kLargeBlockAlignment;
        for (std::uintptr_t page : {start, start + (pages - 1) * kLargeBlockAlignment}) {
            const std::string flags = MappingFlags(reinterpret_cast<const void*>(page));
            EXPECT_NE(flags, "") << cols;
            EXPECT_EQ(flags.find(" hg"), std::string::npos) << cols << ": " << flags;
        }
    }
    // Each fresh block larger than all kept freed them.
    EXPECT_TRUE(HoldsAbout(KeptLargeBytes(), side * 9000 * sizeof(double))) << KeptLargeBytes();

    const double* first = nullptr;
    {
        Matrix2D<double> m(side, side);
        first = m.data;
    }
    Matrix2D<double> kept(side, side);
    EXPECT_EQ(kept.data, first);
    kept.FreeToSystem();
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(kept.size(), 0u);
    EXPECT_EQ(MappingFlags(first), "");
    // The rest of the piece it came from stays.
    EXPECT_TRUE(HoldsAbout(KeptLargeBytes(), side * (9000 - side) * sizeof(double))) << KeptLargeBytes();

    Matrix2D<bool> mask(side, side * 4);  // 16 MiB: a large block too
    mask(side - 1, side * 4 - 1) = true;
    mask.FreeToSystem();
    Matrix2D<bool> again(side, side * 4);
    EXPECT_FALSE(again(side - 1, side * 4 - 1));
    Matrix2D<int> small(16, 16);  // a plain array
    small.FreeToSystem();
    EXPECT_TRUE(small.empty());
    ReleaseLargeBlocks();
}

// Pages of the range present in memory (mapped, not just reserved).
std::size_t ResidentPages(const void* at, std::size_t bytes) {
    const std::size_t page = 4096, pages = (bytes + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(const_cast<void*>(at), bytes, resident.data()) != 0) return 0;
    return std::size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// Whether the library's request for writable pages (built only where the headers name
// it) is granted by this kernel.
bool KernelPopulatesForWriting() {
#ifdef MADV_POPULATE_WRITE
    void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    const bool done = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(probe, 4096);
    return done;
#else
    return false;
#endif
}

// A fresh zero mask (swept whole by the statistics before it is marked) and a fresh block
// whose cells are all written next come with their pages writable: no page is first the
// shared zero page and then replaced, with every processor's address translations flushed,
// at its first write, and no page costs a fault of its own. A zero matrix does not (its
// pages come at first touch: used sparsely, it costs only what it touches). The same for
// the fresh part of a block made of kept pieces.
TEST(Matrix2D, FreshMasksAndBlocksWrittenWholeComeWithTheirPagesZerosAtFirstTouch) {
    const uint64_t side = 2048;
    const std::size_t mib = std::size_t(1) << 20, pages = 16 * mib / 4096;
    const bool populates = KernelPopulatesForWriting();
    ReleaseLargeBlocks();
    {
        Matrix2D<bool> mask(side, side * 8);  // 16 MiB
        EXPECT_EQ(ResidentPages(mask.data, 16 * mib), populates ? pages : 0u);
        const Matrix2D<double> frame = Matrix2D<double>::Uninitialised(side, side / 2, 0);  // 16 MiB
        EXPECT_EQ(ResidentPages(frame.data, 16 * mib), populates ? pages : 0u);
        const Matrix2D<double> zeros(side, side / 2);
        EXPECT_EQ(ResidentPages(zeros.data, 16 * mib), 0u);
    }
    const auto keptHalf = [&] {
        ReleaseLargeBlocks();
        Matrix2D<bool> half(side, side * 4);  // 16 MiB, marked, given back and kept
        std::fill(half.data, half.data + half.size(), true);
    };
    const std::pair<const char*, std::function<Matrix2D<bool>()>> glued[] = {
        {"zero mask", [&] { return Matrix2D<bool>(side, side * 8); }},
        {"written whole", [&] { return Matrix2D<bool>::Uninitialised(side, side * 8, 0); }},
    };
    for (const auto& [name, make] : glued) {
        SCOPED_TRACE(name);
        keptHalf();
        // 32 MiB: the kept piece moved to its front, the rest fresh.
        const Matrix2D<bool> block = make();
        if (populates) {
            EXPECT_EQ(ResidentPages(block.data, 32 * mib), 2 * pages);
        } else {
            EXPECT_GE(ResidentPages(block.data, 32 * mib), pages);
            EXPECT_LT(ResidentPages(block.data, 32 * mib), 2 * pages);
        }
        if (std::string(name) == "zero mask") {
            EXPECT_FALSE(block(side - 1, side * 8 - 1));
        }
    }
    keptHalf();
    {
        // The kept piece moved and zeroed, the rest of the 32 MiB fresh.
        const Matrix2D<double> zeros(side, side);
        EXPECT_GE(ResidentPages(zeros.data, 32 * mib), pages);
        EXPECT_LT(ResidentPages(zeros.data, 32 * mib), 2 * pages);
        EXPECT_EQ(zeros(side - 1, side - 1), 0.0);
        EXPECT_EQ(zeros(0, 0), 0.0);
    }
    ReleaseLargeBlocks();
}

// A smaller array from the heap (a megabyte or more) gets its pages at once as well, fresh
// or not: one request rather than a fault at each page's first touch.
TEST(Matrix2D, HeapArraysOfAMegabyteComeWithTheirPages) {
    const bool populates = KernelPopulatesForWriting();
    // Fresh memory for each: every heap block this large is a mapping of its own.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    const std::size_t mib = std::size_t(1) << 20;
    for (const std::size_t bytes : {mib, 3 * mib + 5 * 4096, 7 * mib}) {
        SCOPED_TRACE(bytes);
        const auto m = Matrix2D<float>::Uninitialised(1, bytes / sizeof(float), 0);
        // The pages wholly inside the array.
        const auto from = (reinterpret_cast<std::uintptr_t>(m.data) + 4095) & ~std::uintptr_t(4095);
        const auto to = (reinterpret_cast<std::uintptr_t>(m.data) + bytes) & ~std::uintptr_t(4095);
        EXPECT_EQ(ResidentPages(reinterpret_cast<const void*>(from), to - from), populates ? (to - from) / 4096 : 0u);
        const Matrix2D<int16_t> zeros(1, bytes / sizeof(int16_t));
        EXPECT_TRUE(std::all_of(zeros.data, zeros.data + zeros.size(), [](int16_t v) { return v == 0; }));
    }
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

// Large ranges get their pages in pieces on the threads free: whatever the threads, every
// page of the array is there, the last piece (shorter than the others) too, in fresh large
// blocks, in the fresh part of a block glued from a kept piece, and in heap arrays.
TEST(Matrix2D, PagesAskedForInPiecesOnAnyNumberOfThreadsAreAllThere) {
    const bool populates = KernelPopulatesForWriting();
    const std::size_t mib = std::size_t(1) << 20, page = 4096;
    struct Forced {
        explicit Forced(int threads) { ForceWorkerThreads(threads); }
        ~Forced() { ForceWorkerThreads(0); }
    };
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    for (const int threads : {1, 4}) {
        const Forced forced(threads);
        for (const std::size_t bytes : {8 * mib + 3 * page, 13 * mib + page, 16 * mib, 33 * mib - page}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(bytes) + " bytes");
            ReleaseLargeBlocks();
            {
                const auto fresh = Matrix2D<float>::Uninitialised(1, bytes / sizeof(float), 0);
                EXPECT_EQ(ResidentPages(fresh.data, bytes), populates ? bytes / page : 0u);
            }
            {
                // The block given back above is kept: half as much again is glued to it, fresh.
                const auto glued = Matrix2D<float>::Uninitialised(1, (bytes + bytes / 2) / sizeof(float), 0);
                EXPECT_EQ(ResidentPages(glued.data, bytes + bytes / 2),
                          populates ? (bytes + bytes / 2 + page - 1) / page : (bytes + page - 1) / page);
            }
            // Below the large blocks' size: a heap array of its own mapping.
            const std::size_t small = std::min(bytes / 4, 7 * mib) - 5 * page;
            const auto heap = Matrix2D<float>::Uninitialised(1, small / sizeof(float), 0);
            const auto from = (reinterpret_cast<std::uintptr_t>(heap.data) + page - 1) & ~std::uintptr_t(page - 1);
            const auto to = (reinterpret_cast<std::uintptr_t>(heap.data) + small) & ~std::uintptr_t(page - 1);
            EXPECT_EQ(ResidentPages(reinterpret_cast<const void*>(from), to - from), populates ? (to - from) / page : 0u);
        }
    }
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    ReleaseLargeBlocks();
}

// A block given back holds smaller ones after it (the smallest kept piece that holds a
// block gives it its front), pieces given back beside each other join, and a block no
// piece holds is made of the kept pieces moved side by side, fresh only beyond them. The
// frame's processing relies on it: the masks and the label map of the segments are made in
// the third correlation frame's pages, so that no fresh page is touched for them.
TEST(Matrix2D, KeptPiecesHoldSmallerBlocksAndJoinAgain) {
    const uint64_t side = 2048;
    const std::size_t mib = std::size_t(1) << 20;
    const uint64_t wholeCols = side * 3 / 2 + 8;  // 48 MiB and a little, room for red zones
    const auto at = [](const auto& m) { return reinterpret_cast<const char*>(m.data); };
    ReleaseLargeBlocks();
    const char* whole = nullptr;
    {
        Matrix2D<double> m(side, wholeCols);
        whole = at(m);
    }
    const std::size_t mapped = MappedLargeBytes();
    {
        // Three 16 MiB blocks from the piece, in turn from its front.
        Matrix2D<bool> a(side, side * 4), b(side, side * 4), c(side, side * 4);
        EXPECT_EQ(at(a), whole);
        EXPECT_GE(at(b), at(a) + 16 * mib);
        EXPECT_GE(at(c), at(b) + 16 * mib);
        EXPECT_LT(at(c), whole + 33 * mib);
        EXPECT_FALSE(a(side - 1, side * 4 - 1));  // zeroed all the same
        EXPECT_EQ(MappedLargeBytes(), mapped);

        // a and c given back with b between them: two pieces; a block takes the one that
        // fits it best, not the first.
        a = Matrix2D<bool>();
        Matrix2D<bool> d(side, side * 2);  // 8 MiB, from a's piece: c's is not back yet
        EXPECT_EQ(at(d), whole);
        const char* wasC = at(c);
        c = Matrix2D<bool>();
        Matrix2D<bool> e(side, side * 3);  // 12 MiB: from c's piece, not the 8 left of a's
        EXPECT_EQ(at(e), wasC);
        EXPECT_EQ(MappedLargeBytes(), mapped);
    }
    // Everything back and joined: the whole block again, at the same place.
    EXPECT_TRUE(HoldsAbout(KeptLargeBytes(), side * wholeCols * sizeof(double))) << KeptLargeBytes();
    {
        Matrix2D<double> m(side, wholeCols);
        EXPECT_EQ(at(m), whole);
        EXPECT_EQ(MappedLargeBytes(), mapped);
    }
    {
        // Pieces of about 8 MiB: what is left behind e, then a's and c's, with b and d held
        // between them. A block of 12 MiB that none holds is made of them moved side by side,
        // with their pages: no page of it is fresh, what the last piece leaves stays kept,
        // and the old contents are zero when the block is to be.
        Matrix2D<bool> a(side, side * 2), b(side, side * 2), c(side, side * 2), d(side, side * 2);
        Matrix2D<bool> e(side, side * 2);
        std::fill(a.data, a.data + a.size(), true);
        std::fill(c.data, c.data + c.size(), true);
        a = Matrix2D<bool>();
        c = Matrix2D<bool>();
        const std::size_t kept = KeptLargeBytes();
        Matrix2D<bool> f(side, side * 3);
        EXPECT_EQ(MappedLargeBytes(), mapped);
        EXPECT_TRUE(HoldsAbout(kept - KeptLargeBytes(), 12 * mib)) << kept - KeptLargeBytes();
        EXPECT_EQ(std::count(f.data, f.data + f.size(), true), 0);
        // More than all that is kept: every piece, and fresh pages for the rest only.
        const std::size_t left = KeptLargeBytes();
        Matrix2D<bool> g(side, side * 6);
        EXPECT_EQ(KeptLargeBytes(), 0u);
        EXPECT_TRUE(HoldsAbout(MappedLargeBytes() - mapped + left, 24 * mib)) << MappedLargeBytes() - mapped;
        EXPECT_EQ(std::count(g.data, g.data + g.size(), true), 0);
        g(side - 1, side * 6 - 1) = true;  // the fresh end is the block's as well
        f(side - 1, side * 3 - 1) = true;
    }
    ReleaseLargeBlocks();
    EXPECT_EQ(KeptLargeBytes(), 0u);
}

// Resident bytes of the process.
std::size_t ResidentBytes() {
    std::size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4096;
}

// A fresh frame-sized matrix is zero as the kernel gives it: no pass writes its zeros, so
// that its pages are first touched by what fills it.
TEST(Matrix2D, FreshLargeMatricesAreNotWrittenToBeZero) {
    ReleaseLargeBlocks();
    const std::size_t before = ResidentBytes();
    Matrix2D<double> m(2048, 4096);  // 64 MiB
    EXPECT_LT(ResidentBytes(), before + (std::size_t(8) << 20)) << ResidentBytes() - before;
    EXPECT_EQ(m(2047, 4095), 0.0);
    m(0, 0) = 5;
    m = Matrix2D<double>();
    Matrix2D<double> again(2048, 4096);  // the same block, given back: cleared
    EXPECT_EQ(again(0, 0), 0.0);
    ReleaseLargeBlocks();
}

#if ORVEX_ADDRESS_SANITIZER
// The store's blocks have no allocator around them: the address checker is told where a
// block ends and which pieces are kept, so that an overrun and a use after the matrix is
// gone are reported as the allocator's red zones would have them.
TEST(Matrix2DDeathTest, OverrunsAndUsesOfKeptBlocksAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint64_t side = 2048;
    EXPECT_DEATH(
        {
            Matrix2D<double> m(side, side);
            m.data[m.size()] = 1.0;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            double* gone = nullptr;
            {
                Matrix2D<double> m(side, side);
                gone = m.data;
            }
            gone[side] = 1.0;
        },
        "use-after-poison");
    ReleaseLargeBlocks();
}
#endif

TEST(IndexConversions, TwoDimensional) {
    struct Fwd {
        int a, b, na, nb, want;
    };
    const Fwd cases[] = {
        {2, 1, 5, 3, 7},  // column 2, row 1 of a 5-column matrix
        {0, 0, 5, 3, 0},   {4, 2, 5, 3, 14},  {5, 0, 5, 3, -1},
        {-1, 0, 5, 3, -1}, {0, 3, 5, 3, -1},  {0, -1, 5, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.na << "," << c.nb);
        EXPECT_EQ(Ind2DTo1D(c.a, c.b, c.na, c.nb), c.want);
    }
    EXPECT_EQ(Ind2DTo1D_(1, 2, 3, 5), 7);
    EXPECT_EQ(Ind2DTo1D_(3, 0, 3, 5), -1);
    EXPECT_EQ(Ind2DTo1D_(0, 5, 3, 5), -1);
    EXPECT_EQ(Ind2DTo1D_(2, 4, 3, 5), 14);

    // Both forms give the same row-major position with their arguments swapped.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c) EXPECT_EQ(Ind2DTo1D(c, r, 5, 3), Ind2DTo1D_(r, c, 3, 5));
    }

    int a = -9, b = -9;
    Ind1DTo2D(7, 5, a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    Ind1DTo2D_(7, 5, a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    // Round trips over a whole 4 x 6 grid.
    for (int idx = 0; idx < 24; ++idx) {
        Ind1DTo2D(idx, 6, a, b);
        EXPECT_EQ(Ind2DTo1D(a, b, 6, 4), idx);
        Ind1DTo2D_(idx, 6, a, b);
        EXPECT_EQ(Ind2DTo1D_(a, b, 4, 6), idx);
    }
}

TEST(IndexConversions, ThreeDimensional) {
    EXPECT_EQ(Ind3DTo1D_(1, 2, 3, 2, 3, 4), 23);
    EXPECT_EQ(Ind3DTo1D_(0, 0, 0, 2, 3, 4), 0);
    int i = -1, j = -1, k = -1;
    Ind1DTo3D_(23, 3, 4, i, j, k);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 2);
    EXPECT_EQ(k, 3);
    // Any index equal to its size, or negative, is outside.
    EXPECT_EQ(Ind3DTo1D_(2, 0, 0, 2, 3, 4), -1);
    EXPECT_EQ(Ind3DTo1D_(0, 3, 0, 2, 3, 4), -1);
    EXPECT_EQ(Ind3DTo1D_(0, 0, 4, 2, 3, 4), -1);
    EXPECT_EQ(Ind3DTo1D_(0, -1, 0, 2, 3, 4), -1);
    for (int idx = 0; idx < 24; ++idx) {
        Ind1DTo3D_(idx, 3, 4, i, j, k);
        EXPECT_EQ(Ind3DTo1D_(i, j, k, 2, 3, 4), idx);
    }
}

TEST(ScalarHelpers, Comparisons) {
    EXPECT_FALSE(IsEquals(1.0, 1.1, 0.1));  // 0.10000000000000009 > 0.1
    EXPECT_TRUE(IsEquals(1.0, 1.25, 0.25));  // inclusive
    EXPECT_TRUE(IsEquals(1.0, 1.0 + 1e-16));
    EXPECT_FALSE(IsEquals(1e10, 1e10 + 1e-5));  // absolute, not relative
    EXPECT_FALSE(IsEquals(0.0, 2.220446049250313e-16));  // exclusive bound
    EXPECT_TRUE(IsEquals(0.0, 2.2e-16));

    EXPECT_TRUE(IsEven(0));
    EXPECT_TRUE(IsEven(-4));
    EXPECT_FALSE(IsEven(-3));
    EXPECT_FALSE(IsEven(7));
    EXPECT_TRUE(IsEven(10UL));
    EXPECT_FALSE(IsEven(11UL));
}

TEST(ScalarHelpers, IsNumber) {
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"-", true},    {"+", true},    {"12", true},    {"1-2", true},  {"1,2.3", true},
        {"12a", false}, {" 12", false}, {"1e5", false}, {"-10.5", true}, {"12 ", false},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(IsNumber(text), want) << '"' << text << '"';
}

TEST(ScalarHelpers, Rounding) {
    struct Case {
        double x;
        int roundInt;
        double roundDouble;
    };
    const Case cases[] = {
        {2.5, 3, 3},  {-2.5, -2, -3}, {-0.5, 0, -1}, {0.5, 1, 1},  {0.0, 0, 0},
        {1.49, 1, 1}, {-1.49, -1, -1}, {-1.51, -2, -2}, {7.0, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(RoundInt(c.x), c.roundInt);
        EXPECT_EQ(RoundDouble(c.x), c.roundDouble);
    }
    EXPECT_EQ(RoundDouble(0.0), 0.0);

    EXPECT_DOUBLE_EQ(Frac(1.25), 0.25);
    EXPECT_DOUBLE_EQ(Frac(-1.25), 0.75);
    EXPECT_EQ(Frac(3.0), 0.0);
    EXPECT_EQ(Frac(-3.0), 0.0);
}

TEST(ScalarHelpers, AnglesAndMagnitudes) {
    EXPECT_DOUBLE_EQ(ToRadian(180), 3.141592653589793);
    EXPECT_DOUBLE_EQ(ToDegree(3.141592653589793 / 2), 90);
    EXPECT_DOUBLE_EQ(ToDegree(ToRadian(-37.25)), -37.25);

    EXPECT_EQ(cInstrumentMag(1e10), 0.0);
    EXPECT_DOUBLE_EQ(cInstrumentMag(1e12), -5.0);
    EXPECT_EQ(cInstrumentMag(0), 0.0);
    EXPECT_DOUBLE_EQ(cInstrumentMag(1e8), 5.0);
    EXPECT_TRUE(std::isnan(cInstrumentMag(-1)));

    EXPECT_NEAR(cInstrumentMag_addbyrange(2000, 1000), -1.50515, 1e-5);
    EXPECT_EQ(cInstrumentMag_addbyrange(2000, 0), 0.0);
    EXPECT_EQ(cInstrumentMag_addbyrange(1000, 1000), 0.0);
}

TEST(ScalarHelpers, GetCountData) {
    struct Case {
        int n, minimum;
        double fraction;
        int want;
    };
    const Case cases[] = {
        {5, 10, 0.5, 5}, {100, 10, 0.05, 10}, {100, 10, 0.5, 50}, {10, 10, 0.5, 10}, {99, 10, 0.333, 32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCountData(c.n, c.minimum, c.fraction), c.want) << c.n << " " << c.minimum << " " << c.fraction;
    }
}

TEST(PixelRecords, DefaultsAndFieldOrder) {
    const pixel p;
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.A, 0.0);
    EXPECT_EQ(p.bad, 0);
    const pixelD d{1.5, 2.5, 3.5, 1};
    EXPECT_EQ(d.x, 1.5);
    EXPECT_EQ(d.y, 2.5);
    EXPECT_EQ(d.A, 3.5);
    EXPECT_EQ(d.bad, 1);
    const TStatThresh t{3, 5, 2.5};
    EXPECT_EQ(t.border, 3);
    EXPECT_EQ(t.iterations, 5);
    EXPECT_EQ(t.sigma, 2.5);
    const THisto h{0.0, 1.0, 2, {4, 7}};
    EXPECT_EQ(h.items.size(), 2u);
    EXPECT_EQ(h.count, 2);
}

// Frame-sized matrices (whose pages may be huge ones) start zeroed and copy whole.
TEST(Matrix2D, LargeMatricesStartZeroAndCopyWhole) {
    Matrix2D<double> m(2100, 2000);
    for (uint64_t i = 0; i < m.size(); i += 997) ASSERT_EQ(m.data[i], 0.0) << i;
    ASSERT_EQ(m.data[m.size() - 1], 0.0);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = double(i % 1013);
    const Matrix2D<double> copy = m;
    Matrix2D<double> assigned(3, 3);
    assigned = m;
    for (const Matrix2D<double>* c : {&copy, static_cast<const Matrix2D<double>*>(&assigned)}) {
        ASSERT_EQ(c->rows, 2100u);
        ASSERT_EQ(c->cols, 2000u);
        for (uint64_t i = 0; i < c->size(); ++i) ASSERT_EQ(c->data[i], double(i % 1013)) << i;
    }
    Matrix2D<bool> mask(4000, 4000);
    for (uint64_t i = 0; i < mask.size(); i += 4093) ASSERT_FALSE(mask.data[i]) << i;
}
