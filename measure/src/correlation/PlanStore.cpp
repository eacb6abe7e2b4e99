#include "measure/correlation/PlanStore.h"

#include <fftw3.h>
#include <unistd.h>

#include <cstdio>

#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {
namespace {

// Planner flags of every plan the correlation code makes. Estimate plans never measure;
// wisdom imported from the store (or gathered earlier in the process) still lets FFTW pick
// the better plans it records.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

// Writes the wisdom beside its final name and renames it into place, so that an
// interrupted run or a second process never leaves half a file under that name.
void ExportWisdom(const std::string& folder, const std::string& name) {
    const std::string target = folder + name;
    const std::string temp =
        folder + "." + name + "." + vastrelUtils::IntToStr(static_cast<int>(::getpid())) + ".tmp";
    std::remove(temp.c_str());
    FILE* f = std::fopen(temp.c_str(), "wbx");
    if (!f) return;
    fftw_export_wisdom_to_file(f);
    const bool written = std::fflush(f) == 0 && !std::ferror(f);
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), target.c_str()) != 0)
        std::remove(temp.c_str());
}

}  // namespace

std::string checkDirPlan(const std::string& baseFolder, bool& usable) {
    usable = false;
    if (!vastrelUtils::DirectoryExists(baseFolder)) return std::string();
    const std::string folder =
        vastrelUtils::DeleteLastSlash(baseFolder) + vastrelUtils::Slash + "planfftw" + vastrelUtils::Slash;
    usable = vastrelUtils::DirectoryExists(folder) || vastrelUtils::CreateDir(folder, true);
    return folder;
}

namespace {

// Makes the plans (makePlans) with the wisdom file of the size: imported when present,
// exported after planning when not.
template <typename MakePlans>
void PlanWithStore(const std::string& baseFolder, const int Fx, const int Fy, fftw_plan& forward,
                   fftw_plan& backward, MakePlans makePlans) {
    // No grid, no plan (FFTW's destroy accepts the null plans).
    if (Fx < 1 || Fy < 1) {
        forward = nullptr;
        backward = nullptr;
        return;
    }
    bool usable = false;
    const std::string folder = checkDirPlan(baseFolder, usable);
    if (!usable) {
        makePlans();
        return;
    }
    const std::string name = vastrelUtils::IntToStr(Fx) + "x" + vastrelUtils::IntToStr(Fy) + ".wp";
    const std::string path = folder + name;
    if (vastrelUtils::get_file_size(path) == 0) vastrelUtils::deletefile(path);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // Wisdom FFTW cannot parse is ignored, and the file kept.
        fftw_import_wisdom_from_file(f);
        std::fclose(f);
        makePlans();
        return;
    }
    makePlans();
    ExportWisdom(folder, name);
}

}  // namespace

void setPlanFFTW(const std::string& baseFolder, const int Fx, const int Fy, fftw_complex* in,
                 fftw_complex* out, fftw_plan& forward, fftw_plan& backward) {
    PlanWithStore(baseFolder, Fx, Fy, forward, backward, [&] {
        forward = fftw_plan_dft_2d(Fy, Fx, in, out, FFTW_FORWARD, kPlanFlags);
        backward = fftw_plan_dft_2d(Fy, Fx, out, in, FFTW_BACKWARD, kPlanFlags);
    });
}

void setPlanFFTWReal(const std::string& baseFolder, const int Fx, const int Fy, double* real,
                     fftw_complex* spectrum, fftw_plan& forward, fftw_plan& backward) {
    PlanWithStore(baseFolder, Fx, Fy, forward, backward, [&] {
        forward = fftw_plan_dft_r2c_2d(Fy, Fx, real, spectrum, kPlanFlags);
        backward = fftw_plan_dft_c2r_2d(Fy, Fx, spectrum, real, kPlanFlags);
    });
}

}  // namespace vastrelMath
