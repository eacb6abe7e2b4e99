#include "TestDataSaver.h"

namespace nsIntgTestDataSaver {

// Stand-in: the figures are already in the statistic data file.
void saveFrameData(std::string&, std::string&, std::string&, std::string&, std::string&) {}

}  // namespace nsIntgTestDataSaver
