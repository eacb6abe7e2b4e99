// Task files of every program and the result files they leave (XML).
// Each reader reads the whole file: libFuzzer gives an input to one of them (see RunsReader).
#include "FuzzInput.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/io/XmlDocument.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

// Writes the input once, then offers it to 18 readers, numbered 0 to 17. These are separate ifs
// and not an else chain, so RunsReader alone decides which of them run. The total is repeated by
// hand in each call: a new reader needs the next free index and a new total in all of them, or the
// calls no longer divide the inputs by the same count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("task.xml", data, size);
    // Exercises loading the XML document by itself, with no task fields read from it. The document
    // lives inside the lambda, so it is destroyed even when LoadFile throws.
    if (orvexfuzz::RunsReader(size, 0, 18))
        Guarded([&] {
            TvastrelXmlDocument doc(path);
            (void)doc.LoadFile();
        });
    if (orvexfuzz::RunsReader(size, 1, 18)) Guarded([&] { (void)vu::lParamFittingXML(path); });
    if (orvexfuzz::RunsReader(size, 2, 18)) Guarded([&] { (void)vu::lParamTrackXML(path); });
    if (orvexfuzz::RunsReader(size, 3, 18))
        Guarded([&] {
            bool ok = false;
            (void)vu::ReadPeaks(path, ok);
        });
    if (orvexfuzz::RunsReader(size, 4, 18))
        Guarded([&] {
            T_PACK pack;
            vu::lPACKxml(path, pack);
        });
    if (orvexfuzz::RunsReader(size, 5, 18))
        Guarded([&] {
            TConvMea conv;
            TFuncRes res;
            (void)vu::ltaskconv(path, conv, res);
        });
    if (orvexfuzz::RunsReader(size, 6, 18))
        Guarded([&] {
            std::string a, b, c, d, e, f, g, h, i, j;
            int32_t n = 0;
            // The integer stands after the first six strings, with three more behind it. The
            // strings share one type, so the compiler would not notice two of them swapped.
            vu::lconvertmea(path, a, b, c, d, e, f, n, g, h, i);
        });
    if (orvexfuzz::RunsReader(size, 7, 18))
        Guarded([&] {
            TThressConvFormats conv;
            vu::lThresConvFormats(path, conv);
        });
    if (orvexfuzz::RunsReader(size, 8, 18))
        Guarded([&] {
            TConfConvert conf;
            (void)vu::lConvToTable(path, conf);
        });
    if (orvexfuzz::RunsReader(size, 9, 18)) Guarded([&] { (void)vu::lLCTask(path); });
    if (orvexfuzz::RunsReader(size, 10, 18))
        Guarded([&] {
            // The next reader fills a TInput as well; each gets a new one, so neither sees fields
            // set by the other.
            TInput input;
            (void)vu::lRunTask(path, input);
        });
    if (orvexfuzz::RunsReader(size, 11, 18))
        Guarded([&] {
            TInput input;
            (void)vu::lThresFitting(path, input);
        });
    if (orvexfuzz::RunsReader(size, 12, 18))
        Guarded([&] {
            TFitEdit edit;
            (void)vu::lFitEdit(path, edit);
        });
    if (orvexfuzz::RunsReader(size, 13, 18))
        Guarded([&] {
            std::string frames, list;
            std::vector<std::string> full;
            (void)vu::LFrameSelector(path, frames, list, full);
        });
    if (orvexfuzz::RunsReader(size, 14, 18))
        Guarded([&] {
            std::vector<std::string> surveys;
            vu::lAS_Compare(path, surveys);
        });
    if (orvexfuzz::RunsReader(size, 15, 18))
        Guarded([&] {
            // This record type belongs to vastrelUtils, unlike the other task records here, which
            // are named without a namespace.
            std::vector<vu::TMezlarResult> results;
            std::string error;
            (void)vu::ReadMezlarResults(path, results, error);
        });
    // The single-result and the array reader have separate indices, so an input chosen for one is
    // not automatically read by the other.
    if (orvexfuzz::RunsReader(size, 16, 18)) Guarded([&] { (void)vu::lResXML(path); });
    if (orvexfuzz::RunsReader(size, 17, 18)) Guarded([&] { (void)vu::lArrResXML(path); });
    return 0;
}
