// A test-data saver that records every call: one line per call, appended to the file
// named by NARSEN_RECORD, with the five arguments and the number of lines that the
// file named by NARSEN_WATCH holds at that moment (-1 when it cannot be read).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "narsen/TestDataSaver.h"

namespace nsIntgTestDataSaver {

void saveFrameData(std::string& outputPath, std::string& group, std::string& frameName, std::string& parameter,
                   std::string& value) {
    const char* record = std::getenv("NARSEN_RECORD");
    if (!record) return;
    long lines = -1;
    if (const char* watch = std::getenv("NARSEN_WATCH"))
        if (FILE* w = std::fopen(watch, "rb")) {
            lines = 0;
            for (int c = std::fgetc(w); c != EOF; c = std::fgetc(w)) lines += c == '\n';
            std::fclose(w);
        }
    if (FILE* out = std::fopen(record, "ab")) {
        std::fprintf(out, "%s|%s|%s|%s|%s|%ld\n", outputPath.c_str(), group.c_str(), frameName.c_str(),
                     parameter.c_str(), value.c_str(), lines);
        std::fclose(out);
    }
}

}  // namespace nsIntgTestDataSaver
