// Task files of every program and the result files they leave (XML).
#include "FuzzInput.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/io/XmlDocument.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("task.xml", data, size);
    Guarded([&] {
        TvastrelXmlDocument doc(path);
        (void)doc.LoadFile();
    });
    Guarded([&] { (void)vu::lParamFittingXML(path); });
    Guarded([&] { (void)vu::lParamTrackXML(path); });
    Guarded([&] {
        bool ok = false;
        (void)vu::ReadPeaks(path, ok);
    });
    Guarded([&] {
        T_PACK pack;
        vu::lPACKxml(path, pack);
    });
    Guarded([&] {
        TConvMea conv;
        TFuncRes res;
        (void)vu::ltaskconv(path, conv, res);
    });
    Guarded([&] {
        std::string a, b, c, d, e, f, g, h, i, j;
        int32_t n = 0;
        vu::lconvertmea(path, a, b, c, d, e, f, n, g, h, i);
    });
    Guarded([&] {
        TThressConvFormats conv;
        vu::lThresConvFormats(path, conv);
    });
    Guarded([&] {
        TConfConvert conf;
        (void)vu::lConvToTable(path, conf);
    });
    Guarded([&] { (void)vu::lLCTask(path); });
    Guarded([&] {
        TInput input;
        (void)vu::lRunTask(path, input);
    });
    Guarded([&] {
        TInput input;
        (void)vu::lThresFitting(path, input);
    });
    Guarded([&] {
        TFitEdit edit;
        (void)vu::lFitEdit(path, edit);
    });
    Guarded([&] {
        std::string frames, list;
        std::vector<std::string> full;
        (void)vu::LFrameSelector(path, frames, list, full);
    });
    Guarded([&] {
        std::vector<std::string> surveys;
        vu::lAS_Compare(path, surveys);
    });
    Guarded([&] {
        std::vector<vu::TMezlarResult> results;
        std::string error;
        (void)vu::ReadMezlarResults(path, results, error);
    });
    Guarded([&] { (void)vu::lResXML(path); });
    Guarded([&] { (void)vu::lArrResXML(path); });
    return 0;
}
