// Task, search and plan parameter files of the processing modules: the fast-object and
// Hough search parameter files, a module's result line, the intra-frame and Hough task
// files, the blob header, observation plans and the frame-adding task.
#include "FuzzInput.h"
#include "vastrel/config/ModuleTasks.h"
#include "vastrel/config/PlanTasks.h"
#include "vastrel/formats/ModuleParams.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("params.txt", data, size);
    Guarded([&] { (void)vu::LTextParamForSearchFastAstroObj(path); });
    Guarded([&] { (void)vu::lParHOKv2(path); });
    Guarded([&] { (void)vu::LoadResultExe(path); });
    Guarded([&] {
        std::vector<std::string> frames;
        std::string conf, res, log;
        vu::LThresIntraXML(path, frames, conf, res, log);
    });
    Guarded([&] {
        TInputHough hough;
        (void)vu::LoadThreshHough(path, hough);
    });
    Guarded([&] { (void)vu::LoadThreshHoughGSO(path); });
    Guarded([&] { (void)vu::lBlobHead(path); });
    Guarded([&] {
        TInputObsTask task;
        (void)vu::LoadAPTScriptGEOTLE(path, task);
    });
    Guarded([&] {
        TInputObsTask task;
        (void)vu::LoadAPTScriptSat(path, task);
    });
    Guarded([&] {
        TAddPattern pattern;
        (void)vu::lThresADD(path, pattern);
    });
    return 0;
}
