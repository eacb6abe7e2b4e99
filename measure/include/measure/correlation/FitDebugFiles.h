#pragma once
// Text files a developer can ask the point fit to leave behind: the pixels of each
// object (".pixlist") and the start, bound and fitted parameter vectors with the
// optimiser's report (".datafit"). Numbers go through FloatToStr / IntToStr; fields are
// separated by tabs, every field of a ".datafit" line followed by one.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "vastrel/numerics/AlglibTypes.h"
#include "vastrel/records/FitResult.h"

namespace FittingNeighbours {

// "0" characters that pad a number of the given length to six characters.
std::string calcStringZeros(int32_t length);

// Folder text of group index: the index padded to six digits, then "/".
std::string DebugFolderName(int32_t index);

// One line per pixel of every object: x, y, value (each with a tab), object index.
void WritePixList(std::ofstream& out, const std::vector<TFittObject>& group);

// One ".datafit" line: per object the values at 3i, 3i + 1, 3i + 2 that the vector has,
// then sigma.
void WriteDataFitVector(std::ofstream& out, const alglib::real_1d_array& x, int32_t objects,
                        double sigma);

// Termination type, iterations, function and Jacobian evaluations.
void WriteDataFitReport(std::ofstream& out, const alglib::minlmreport& report);

}  // namespace FittingNeighbours
