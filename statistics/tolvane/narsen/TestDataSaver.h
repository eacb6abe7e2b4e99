#pragma once
// The outside test-data saver (libnarsen.so) that tolvane hands each frame's figures to.
// The build carries a stand-in of that library which keeps nothing; an installation
// puts the real one in its place.
#include <string>

namespace nsIntgTestDataSaver {

// Output folder, group (empty), frame name, parameter name, value text.
void saveFrameData(std::string& outputPath, std::string& group, std::string& frameName, std::string& parameter,
                   std::string& value);

}  // namespace nsIntgTestDataSaver
