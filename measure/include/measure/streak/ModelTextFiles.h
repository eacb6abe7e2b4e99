#pragma once
// Super-objects and uniform path models as small tab-separated text files, so a model
// built once (a stroke's, say) can be reused or inspected. None of these report errors:
// a missing file reads as nothing, a file that cannot be created stays unwritten.
#include <string>
#include <vector>

#include "measure/correlation/SuperObject.h"
#include "measure/streak/StreakCentre.h"

namespace vastrelMath {

// Line 1: Xc, Yc, 1; then x, y, value per pixel. Written at folder + name.
void superObjToTxt(const std::string& folder, const std::string& name,
                   const TParamNumericallyModel& model);
// Line 1: sigma three times; then X, Y, A per spot. Written at folder + name.
void IrregModelToTxt(const std::string& folder, const std::string& name,
                     const TParamUniformModel& model);
// Reads a super-object file; with fewer than two lines the model is left as it was.
// Pixel coordinates are truncated toward zero.
void TxtTosuperObj(const std::string& path, TParamNumericallyModel& model);
// One model per path: the ".strokemodel" file beside it, or an empty model.
std::vector<TParamNumericallyModel> plStrokeModel(const std::vector<std::string>& paths);
// Drops the spots whose amplitude is exactly 0, keeping the order.
void deleteZeroElements(TParamUniformModel& model);
// One spot per section at (X - dx, Y - dy) with amplitude A - dA; sigma s.
TParamUniformModel convertSectionParametrToUniformModelParametr(
    const std::vector<TSectParam>& sections, double dx, double dy, double s, double dA);

}  // namespace vastrelMath
