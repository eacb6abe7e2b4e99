// Judgements of ALGLIB runs and their printed form.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "measure/astrometry/ReportUtils.h"
#include "vastrel/numerics/AlglibAdapter.h"

namespace {

// Runs the two ALGLIB result checks over one table of termination codes, iteration counts and
// limits, then captures stdout to pin what the print functions make of the same judgements. Each
// row carries the expected text of both variants because they disagree on which codes are errors.
// An empty text means the run is accepted.
struct CheckCase {
    const char* name;
    int code, iterations, limit;
    const char* eqSolver;   // expected text of the equation-solver variant
    const char* mnk;        // of the least-squares variant
};

// The code is judged before the count, and an error code prints the bare count. Only an accepted
// code is compared with the limit, strictly above it, and then prints count/limit. So -4 with 300
// of 100 gives "300" for the solver, where it is an error, and "300/100" for least squares.
const CheckCase kChecks[] = {
    {"code 5 at the limit", 5, 100, 100, "ERROR: TerminationType:5 Iterations : 100\n",
     "ERROR: TerminationType:5 Iterations : 100\n"},
    {"code 2 over the limit", 2, 101, 100, "ERROR: TerminationType:2 Iterations : 101/100\n",
     "ERROR: TerminationType:2 Iterations : 101/100\n"},
    {"limit 0 compares nothing", 2, 101, 0, "", ""},
    {"exactly at the limit", 2, 100, 100, "", ""},
    {"error code wins over the limit", 5, 250, 100, "ERROR: TerminationType:5 Iterations : 250\n",
     "ERROR: TerminationType:5 Iterations : 250\n"},
    {"-4 only for the solver", -4, 3, 100, "ERROR: TerminationType:-4 Iterations : 3\n", ""},
    {"-4 over the limit", -4, 300, 100, "ERROR: TerminationType:-4 Iterations : 300\n",
     "ERROR: TerminationType:-4 Iterations : 300/100\n"},
    {"-9 only for least squares", -9, 3, 100, "", "ERROR: TerminationType:-9 Iterations : 3\n"},
    {"7 only for the solver", 7, 12, 1000, "ERROR: TerminationType:7 Iterations : 12\n", ""},
    {"NaN stop only for least squares", -8, 4, 100, "", "ERROR: TerminationType:-8 Iterations : 4\n"},
    {"success", 1, 7, 1000, "", ""},
    {"success with an unknown count", 2, -1, 1000, "", ""},
};

TEST(SolverReports, ChecksFollowEachVariantsCodes) {
    for (const CheckCase& c : kChecks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportUtils::CheckAlglibEQSolverResult(c.code, c.iterations, c.limit), c.eqSolver);
        EXPECT_EQ(ReportUtils::CheckAlglibMNKResult(c.code, c.iterations, c.limit), c.mnk);
    }
}

TEST(SolverReports, LeastSquaresNaNCodeIsTheAdapters) {
    // Limit 0 switches the count comparison off, so a non-empty text can come only from the code.
    const int code = static_cast<int>(vastrelMath::alglibAdapter::kNaNTermination);
    EXPECT_FALSE(ReportUtils::CheckAlglibMNKResult(code, 1, 0).empty());
}

TEST(SolverReports, PrintWritesOneLineOrTheErrorAndAnEmptyLine) {
    testing::internal::CaptureStdout();
    ReportUtils::PrintAlglibMNKResult(2, 7, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TerminationType:2 Iterations : 7\n");

    testing::internal::CaptureStdout();
    // The error text already ends in a newline; the second one is added by the print.
    ReportUtils::PrintAlglibMNKResult(5, 100, 100);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: TerminationType:5 Iterations : 100\n\n");

    testing::internal::CaptureStdout();
    ReportUtils::PrintAlglibMNKResult(-4, 100, 100);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TerminationType:-4 Iterations : 100\n");

    testing::internal::CaptureStdout();
    ReportUtils::PrintAlglibEQSolverResult(-4, 100, 100);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: TerminationType:-4 Iterations : 100\n\n");
}

TEST(SolverReports, PrintIgnoresTheStreamsNumberSettings) {
    const auto flags = std::cout.flags();
    // If the print used these settings, 12 and 31 would appear as c and 1f.
    std::cout << std::showpos << std::hex;
    testing::internal::CaptureStdout();
    ReportUtils::PrintAlglibMNKResult(12, 31, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Restored before the check, since std::cout is shared with the tests that run later in this
    // process.
    std::cout.flags(flags);
    EXPECT_EQ(out, "TerminationType:12 Iterations : 31\n");
}

}  // namespace
