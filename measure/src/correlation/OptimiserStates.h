#pragma once
// ALGLIB Levenberg-Marquardt states kept for a thread's next fits of the same shape
// (parameters, pixels, Jacobian or differences): making and freeing one costs as much as
// a small fit itself. A state is restarted from the new start, and the caller sets its
// conditions, scales and bounds again, which leaves nothing of its earlier run; the least
// recently used one makes room for a new shape.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "ap.h"
#include "optimization.h"

namespace FittingNeighbours {

class OptimiserStates {
public:
    explicit OptimiserStates(size_t capacity) : capacity_(capacity) {}

    // A state for m residuals over x's parameters, started at x: with the Jacobian
    // (analytic) or with differences of step diffStep.
    alglib::minlmstate& Get(const alglib::real_1d_array& x, alglib::ae_int_t m, bool analytic, double diffStep) {
        ++clock_;
        for (Entry& e : entries_)
            if (e.n == x.length() && e.m == m && e.analytic == analytic) {
                e.used = clock_;
                alglib::minlmrestartfrom(*e.state, x);
                return *e.state;
            }
        if (entries_.size() >= capacity_ && !entries_.empty())
            entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                            [](const Entry& a, const Entry& b) { return a.used < b.used; }));
        Entry e{x.length(), m, analytic, clock_, std::make_unique<alglib::minlmstate>()};
        if (analytic)
            alglib::minlmcreatevj(m, x, *e.state);
        else
            alglib::minlmcreatev(m, x, diffStep, *e.state);
        entries_.push_back(std::move(e));
        return *entries_.back().state;
    }

    // A state whose run was cut short is not kept.
    void Drop(const alglib::minlmstate& state) {
        std::erase_if(entries_, [&](const Entry& e) { return e.state.get() == &state; });
    }

private:
    struct Entry {
        alglib::ae_int_t n = 0;
        alglib::ae_int_t m = 0;
        bool analytic = false;
        uint64_t used = 0;
        std::unique_ptr<alglib::minlmstate> state;
    };
    size_t capacity_;
    std::vector<Entry> entries_;
    uint64_t clock_ = 0;
};

}  // namespace FittingNeighbours
