#pragma once
// Texts that judge one ALGLIB run from its completion code and iteration count, for the
// plate reports. A limit of 0 means the count is not compared with any limit.
#include <string>

namespace ReportUtils {

// Nonlinear equation solver: codes -4, 5 and 7 are errors.
std::string CheckAlglibEQSolverResult(int code, int iterations, int maxIterations);
// Least-squares fit: codes -9, 5 and -8 are errors; -8 is how ALGLIB 3.19 reports a
// run stopped by infinite or NaN values.
std::string CheckAlglibMNKResult(int code, int iterations, int maxIterations);

// The least-squares judgement on standard output: the error text and an empty line, or
// the single line "TerminationType:<code> Iterations : <count>".
void PrintAlglibMNKResult(int code, int iterations, int maxIterations);
// The same for the equation solver, judged by its own codes.
void PrintAlglibEQSolverResult(int code, int iterations, int maxIterations);

}  // namespace ReportUtils
