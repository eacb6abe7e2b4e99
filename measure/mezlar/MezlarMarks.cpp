#include "Mezlar.h"

namespace vastrelUtils {

// The marks mode needs the hand fitting of a mark, which this build does not carry yet:
// say so through the result file instead of reporting success.
void pcMeasurmentBlob(TParamFittingHAND& task, const std::string&) {
    ThrowErrCode(402, "mode marks is not available in this build; frame " + task.FRAME);
}

}  // namespace vastrelUtils
