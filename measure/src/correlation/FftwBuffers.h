#pragma once
// fftw_malloc'ed arrays and plan pairs released on every way out of a routine.
#include <fftw3.h>

#include <cstddef>
#include <new>

#include "measure/correlation/ComplexArray.h"

namespace fftwbuf {

template <typename T>
struct Array {
    T* p = nullptr;
    explicit Array(std::size_t n) {
        p = static_cast<T*>(fftw_malloc(sizeof(T) * (n > 0 ? n : 1)));
        if (!p) throw std::bad_alloc();
    }
    ~Array() { fftw_free(p); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
};
using Complex = Array<fftw_complex>;

// A plan pair for `cols` columns and `rows` rows (setPlanForwardBackward), destroyed with
// the object; a pair that cannot be made is an allocation failure.
struct Plans {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    Plans(int cols, int rows) {
        if (setPlanForwardBackward(cols, rows, forward, backward).code != 0 || !forward || !backward) {
            Release();
            throw std::bad_alloc();
        }
    }
    // The same, but a pair that cannot be made leaves both null (see Made) instead.
    Plans(int cols, int rows, std::nothrow_t) {
        if (setPlanForwardBackward(cols, rows, forward, backward).code != 0 || !forward || !backward)
            Release();
    }
    bool Made() const { return forward && backward; }
    ~Plans() { Release(); }
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;

private:
    void Release() {
        if (forward) fftw_destroy_plan(forward);
        if (backward) fftw_destroy_plan(backward);
        forward = backward = nullptr;
    }
};

// One plan, destroyed with the object.
struct Plan {
    fftw_plan p = nullptr;
    explicit Plan(fftw_plan plan) : p(plan) {
        if (!p) throw std::bad_alloc();
    }
    ~Plan() { fftw_destroy_plan(p); }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
};

inline std::size_t Cells(int rows, int cols) {
    return (rows > 0 && cols > 0) ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) : 0;
}

}  // namespace fftwbuf
