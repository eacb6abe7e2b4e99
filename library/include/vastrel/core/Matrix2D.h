#pragma once
// Row-major two-dimensional array used for frames, crops, masks and label maps,
// the pixel sample records and the small scalar helpers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace vastrelMath {
// Blocks of this many bytes and more (frame-sized arrays) come from TakeLargeBlock and go
// back through GiveLargeBlock.
inline constexpr std::size_t kLargeBlockBytes = std::size_t(8) << 20;
// Fresh large blocks start on a 2 MiB boundary: where the system backs every mapping with
// huge pages, their first page can be one too. They are not advised to have huge pages:
// on a virtual machine that hands freed memory back to its host, a huge page's first touch
// costs several times what its 512 small pages do.
inline constexpr std::size_t kLargeBlockAlignment = std::size_t(2) << 20;
// A block of the given size, all zero bytes if `zero` (else its contents left as they are):
// the front of the smallest piece of memory given back before that holds it (the rest of
// the piece stays kept), else one aligned to kLargeBlockAlignment, made of the kept pieces
// (largest first) moved side by side with their pages and fresh pages (zero already) beyond
// them. The fresh pages of a block left as it is (every cell of which is written next) and
// with `readFirst` of a zero one (whose cells are mostly read before they are written:
// masks swept whole, then marked here and there) are made writable at once rather than at
// first touch; a zero block used sparsely costs only what it touches. Throws
// std::bad_alloc.
void* TakeLargeBlock(std::size_t bytes, bool zero, bool readFirst = false);
// Keeps the block, joined to kept pieces next to it, for the next TakeLargeBlock that it
// can hold, up to a bound on what is kept; beyond it the oldest pieces are freed. A frame's
// processing makes and drops frame-sized arrays over and over, and a fresh block costs the
// kernel's zeroing of every page at its first touch, which is more than a pass of
// arithmetic over it.
void GiveLargeBlock(void* block, std::size_t bytes) noexcept;
// Frees a block of the given size from TakeLargeBlock at once, keeping nothing: for an
// array whose pages no later array will need before the memory is wanted for others.
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;
// Bytes of the blocks kept.
std::size_t KeptLargeBytes() noexcept;
// Bytes of the fresh blocks made since the process started: the pages whose first touch
// the kernel zeroes.
std::size_t MappedLargeBytes() noexcept;
// Frees every kept block: when the arrays to come are not frame-sized ones.
void ReleaseLargeBlocks() noexcept;
// Smaller arrays of this many bytes and more (from the heap) get their pages at once too:
// every cell of a matrix is written when it is made or next.
inline constexpr std::size_t kWritableAtOnceBytes = std::size_t(1) << 20;
// Makes the whole pages of the range writable at once, where they are not yet.
void MakeWritable(void* at, std::size_t bytes) noexcept;
}  // namespace vastrelMath

template <typename T>
class Matrix2D {
public:
    uint64_t rows = 0;
    uint64_t cols = 0;
    int64_t id = 0;
    T* data = nullptr;

    // Every element type counts its own matrices; copies keep the id of their source.
    // Matrices are made on several threads at once.
    static inline std::atomic<int64_t> idCounter{0};

    Matrix2D() : id(idCounter++) {}
    Matrix2D(uint64_t rows_, uint64_t cols_)
        : rows(rows_), cols(cols_), id(idCounter++), data(Allocate(rows_, cols_, true)) {}
    Matrix2D(const Matrix2D& o) : rows(o.rows), cols(o.cols), id(o.id) {
        if (rows != 0 && cols != 0 && o.data) {
            data = Allocate(rows, cols, false);
            for (uint64_t i = 0; i < rows * cols; ++i) data[i] = o.data[i];
        }
    }
    Matrix2D(Matrix2D&& o) noexcept : rows(o.rows), cols(o.cols), id(o.id), data(o.data) {
        o.data = nullptr;
        o.rows = o.cols = 0;
    }
    Matrix2D& operator=(const Matrix2D& o) {
        if (this == &o) return *this;
        // A target of the same size keeps its storage (callers pre-size their outputs).
        if (data && o.data && rows == o.rows && cols == o.cols && rows != 0 && cols != 0) {
            for (uint64_t i = 0; i < rows * cols; ++i) data[i] = o.data[i];
            id = o.id;
            return *this;
        }
        T* fresh = nullptr;
        if (o.rows != 0 && o.cols != 0 && o.data) {
            fresh = Allocate(o.rows, o.cols, false);
            for (uint64_t i = 0; i < o.rows * o.cols; ++i) fresh[i] = o.data[i];
        }
        Free(data, rows * cols);
        data = fresh;
        rows = o.rows;
        cols = o.cols;
        id = o.id;
        return *this;
    }
    Matrix2D& operator=(Matrix2D&& o) noexcept {
        if (this == &o) return *this;
        Free(data, rows * cols);
        data = o.data;
        rows = o.rows;
        cols = o.cols;
        id = o.id;
        o.data = nullptr;
        o.rows = o.cols = 0;
        return *this;
    }
    ~Matrix2D() { Free(data, rows * cols); }

    // Empties the matrix and gives its storage back to the system, where the destructor
    // keeps a large block for the next large matrices: for an array that dies while the
    // memory is wanted for other things.
    void FreeToSystem() noexcept {
        if constexpr (Plain) {
            if (data && size() * sizeof(T) >= vastrelMath::kLargeBlockBytes) {
                vastrelMath::FreeLargeBlock(data, size() * sizeof(T));
                data = nullptr;
            }
        }
        Free(data, rows * cols);
        data = nullptr;
        rows = cols = 0;
    }

    uint64_t size() const { return rows * cols; }
    bool empty() const { return rows == 0 || cols == 0 || data == nullptr; }
    // (row, column); no bounds check, as everywhere in the library.
    T& operator()(uint64_t r, uint64_t c) { return data[r * cols + c]; }
    const T& operator()(uint64_t r, uint64_t c) const { return data[r * cols + c]; }

    // rows x cols cells left unset, carrying the given identifier without drawing one from
    // the counter: for results every cell of which is written next.
    static Matrix2D Uninitialised(uint64_t rows_, uint64_t cols_, int64_t id_) {
        return Matrix2D(rows_, cols_, id_, Allocate(rows_, cols_, false));
    }

private:
    Matrix2D(uint64_t rows_, uint64_t cols_, int64_t id_, T* data_)
        : rows(rows_), cols(cols_), id(id_), data(data_) {}

    static T* Allocate(uint64_t r, uint64_t c, bool zero) {
        const uint64_t n = r * c;
        if (r != 0 && n / r != c) throw std::bad_array_new_length();
        if constexpr (sizeof(T) >= 8) {
            if (n > (uint64_t(1) << 60) - 1) throw std::bad_array_new_length();
        }
        if (n == 0) return nullptr;
        if constexpr (Plain) {
            // Plain cells are zero bytes when value-initialised. Large zero masks are swept
            // by the statistics before they are marked.
            if (n * sizeof(T) >= vastrelMath::kLargeBlockBytes)
                return static_cast<T*>(
                    vastrelMath::TakeLargeBlock(n * sizeof(T), zero, std::is_same_v<T, bool>));
            T* block = new T[n];
            if (n * sizeof(T) >= vastrelMath::kWritableAtOnceBytes) vastrelMath::MakeWritable(block, n * sizeof(T));
            if (zero)
                for (uint64_t i = 0; i < n; ++i) block[i] = T();
            return block;
        } else {
            return zero ? new T[n]() : new T[n];
        }
    }

    // Cells that need no construction live in large blocks when they are many.
    static constexpr bool Plain = std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>;

    static void Free(T* block, uint64_t n) noexcept {
        if (!block) return;
        if constexpr (Plain) {
            if (n * sizeof(T) >= vastrelMath::kLargeBlockBytes) {
                vastrelMath::GiveLargeBlock(block, n * sizeof(T));
                return;
            }
        }
        delete[] block;
    }
};

// One frame sample at a whole pixel: x column, y row, A value, bad anomalous flag.
// The fitting code also uses bad as the object tag within a fitting group, and mark2 as
// the tag of pixels merged in from a neighbour (1); both are free for other users.
struct pixel {
    int32_t x = 0;
    int32_t y = 0;
    double A = 0;
    int32_t bad = 0;
    int32_t mark2 = 0;
    bool operator==(const pixel&) const = default;
};

// The same at a real-valued position; mark2 is free for the user of the list, as in pixel.
struct pixelD {
    double x = 0;
    double y = 0;
    double A = 0;
    int32_t bad = 0;
    int32_t mark2 = 0;
    bool operator==(const pixelD&) const = default;
};

// Background statistics parameters: edge left out, clipping passes, clipping factor.
struct TStatThresh {
    int32_t border = 0;
    int32_t iterations = 0;
    double sigma = 0;
    bool operator==(const TStatThresh&) const = default;
};

// One histogram bin [low, high).
struct THisto {
    double low = 0;
    double high = 0;
    int32_t count = 0;
    std::vector<int32_t> items;
    bool operator==(const THisto&) const = default;
};

namespace vastrelMath {

int Ind2DTo1D(const int& a, const int& b, const int& na, const int& nb);
void Ind1DTo2D(const int& index, const int& na, int& a, int& b);
int Ind2DTo1D_(const int& a, const int& b, const int& na, const int& nb);
void Ind1DTo2D_(const int& index, const int& nb, int& a, int& b);
int Ind3DTo1D_(const int& i, const int& j, const int& k, const int& ni, const int& nj, const int& nk);
void Ind1DTo3D_(const int& index, const int& nj, const int& nk, int& i, int& j, int& k);

bool IsEquals(double a, double b, double eps);
bool IsEquals(double a, double b);
bool IsEven(int v);
bool IsEven(unsigned long v);
bool IsNumber(const std::string& text);
double ToRadian(double x);
double ToDegree(double x);
int RoundInt(double x);
double RoundDouble(double x);
double Frac(const double& x);
double cInstrumentMag(double F);
double cInstrumentMag_addbyrange(double r, double R);
int GetCountData(int n, int minimum, double fraction);

}  // namespace vastrelMath
