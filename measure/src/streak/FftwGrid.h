#pragma once
// fftw_malloc'd complex grids owned by a unique_ptr, for the transforms of the irregular
// super-object and its numerical fit.
#include <fftw3.h>

#include <cstdint>
#include <memory>
#include <new>

namespace streakfit {

struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree>;

// n elements (at least one); throws std::bad_alloc when FFTW has no memory.
inline ComplexBuffer NewGrid(int64_t n) {
    auto* p = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * size_t(n > 0 ? n : 1)));
    if (!p) throw std::bad_alloc();
    return ComplexBuffer(p);
}

}  // namespace streakfit
