#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "SampleSurvey.h"

// samplesurvey FOLDER: writes the sample survey into FOLDER. Exit status 0 when written,
// 1 when not (the reason on standard error), 2 for a wrong command line.
int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: samplesurvey FOLDER\n");
        return 2;
    }
    try {
        // The programs the sample runs are the ones built beside this one.
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::string programs = ec ? std::filesystem::absolute(argv[0]).parent_path().string()
                                        : self.parent_path().string();
        std::vector<samplesurvey::TruthRow> truth;
        std::string error;
        if (!samplesurvey::WriteSampleSurvey(argv[1], programs, truth, error)) {
            std::fprintf(stderr, "samplesurvey: %s\n", error.c_str());
            return 1;
        }
        const std::string folder = std::filesystem::absolute(argv[1]).string();
        std::printf("frames:        %s/%s/STEP-0001.fits ... STEP-%04d.fits\n", folder.c_str(),
                    samplesurvey::kSeriesFolder.c_str(), samplesurvey::kFrames);
        std::printf("configuration: %s/%s/vastrel/%s\n", folder.c_str(), samplesurvey::kSeriesFolder.c_str(),
                    samplesurvey::kConfName.c_str());
        std::printf("programs:      %s/bin\n", folder.c_str());
        std::printf("truth:         %s/%s\n", folder.c_str(), samplesurvey::kTruthName.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "samplesurvey: %s\n", e.what());
        return 1;
    }
    return 0;
}
