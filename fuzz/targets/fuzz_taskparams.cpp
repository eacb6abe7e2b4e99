// Task, search and plan parameter files of the processing modules: the fast-object and
// Hough search parameter files, a module's result line, the intra-frame and Hough task
// files, the blob header, observation plans and the frame-adding task. Each reader reads
// the whole file, so libFuzzer gives an input to one of them (see RunsReader).
#include <iterator>

#include "FuzzInput.h"
#include "vastrel/config/ModuleTasks.h"
#include "vastrel/config/PlanTasks.h"
#include "vastrel/formats/ModuleParams.h"

namespace vu = vastrelUtils;

namespace {

using Reader = void (*)(const std::string&);

const Reader kReaders[] = {
    [](const std::string& path) { (void)vu::LTextParamForSearchFastAstroObj(path); },
    [](const std::string& path) { (void)vu::lParHOKv2(path); },
    [](const std::string& path) { (void)vu::LoadResultExe(path); },
    [](const std::string& path) {
        std::vector<std::string> frames;
        std::string conf, res, log;
        vu::LThresIntraXML(path, frames, conf, res, log);
    },
    [](const std::string& path) {
        TInputHough hough;
        (void)vu::LoadThreshHough(path, hough);
    },
    [](const std::string& path) { (void)vu::LoadThreshHoughGSO(path); },
    [](const std::string& path) { (void)vu::lBlobHead(path); },
    [](const std::string& path) {
        TInputObsTask task;
        (void)vu::LoadAPTScriptGEOTLE(path, task);
    },
    [](const std::string& path) {
        TInputObsTask task;
        (void)vu::LoadAPTScriptSat(path, task);
    },
    [](const std::string& path) {
        TAddPattern pattern;
        (void)vu::lThresADD(path, pattern);
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("params.txt", data, size);
    constexpr int count = static_cast<int>(std::size(kReaders));
    for (int i = 0; i < count; ++i)
        if (orvexfuzz::RunsReader(size, i, count)) orvexfuzz::Guarded([&] { kReaders[i](path); });
    return 0;
}
