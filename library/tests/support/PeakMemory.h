#pragma once
// How much memory a piece of code asks the system for, seen from outside it.
#include <functional>

namespace orvextest {

// How far the peak of the address space (VmPeak) rises while `body` runs, in KiB. It runs
// in a child process of its own, so that nothing the test did before hides the rise;
// what it throws is caught there. -1 when the child could not be run or measured.
long PeakAddressSpaceGrowthKb(const std::function<void()>& body);

}  // namespace orvextest
