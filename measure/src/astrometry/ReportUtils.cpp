/*
 * Turns a solver's termination code and iteration count into an error text, or an empty one when
 * nothing is wrong, and prints the outcome. The equation solver and the least-squares fit share
 * the logic and differ in the codes that count as errors.
 */
#include "measure/astrometry/ReportUtils.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>

#include "vastrel/numerics/AlglibAdapter.h"

namespace ReportUtils {

namespace {

std::string Check(std::initializer_list<int> errorCodes, int code, int iterations, int maxIterations) {
    const std::string head = "ERROR: TerminationType:" + std::to_string(code) + " Iterations : ";
    // An error code is reported as such even when the count is also over the limit.
    if (std::find(errorCodes.begin(), errorCodes.end(), code) != errorCodes.end()) {
        return head + std::to_string(iterations) + "\n";
    }
    // A limit of 0 switches this test off. Reaching the limit is still accepted: 50 of 50 passes,
    // 51 is reported as 51/50.
    if (maxIterations != 0 && iterations > maxIterations) {
        return head + std::to_string(iterations) + "/" + std::to_string(maxIterations) + "\n";
    }
    return {};
}

void Print(const std::string& error, int code, int iterations) {
    if (!error.empty()) {
        // The error text already ends in a line break, so an error is followed by a blank line.
        std::cout << error << std::endl;
    } else {
        std::cout << "TerminationType:" << std::to_string(code) << " Iterations : " << std::to_string(iterations)
                  << std::endl;
    }
}

}  // namespace

std::string CheckAlglibEQSolverResult(int code, int iterations, int maxIterations) {
    return Check({-4, 5, 7}, code, iterations, maxIterations);
}

// Codes -4 and 7 are errors for the equation solver but pass here.
std::string CheckAlglibMNKResult(int code, int iterations, int maxIterations) {
    constexpr int kNaN = static_cast<int>(vastrelMath::alglibAdapter::kNaNTermination);
    return Check({-9, 5, kNaN}, code, iterations, maxIterations);
}

void PrintAlglibMNKResult(int code, int iterations, int maxIterations) {
    Print(CheckAlglibMNKResult(code, iterations, maxIterations), code, iterations);
}

void PrintAlglibEQSolverResult(int code, int iterations, int maxIterations) {
    Print(CheckAlglibEQSolverResult(code, iterations, maxIterations), code, iterations);
}

}  // namespace ReportUtils
