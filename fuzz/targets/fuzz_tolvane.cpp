// tolvane's inputs: the blob tables and report tables of the frames (FITS binary tables),
// its star tables (text), the reference figures of the comparator and its configuration;
// an input goes to one of them (see RunsReader).
#include <memory>

#include "Comparator.h"
#include "FitTable.h"
#include "FuzzInput.h"
#include "Program.h"

namespace {

class programProbe : public program {
public:
    using program::_getStarsData_table;
    using program::program;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("table.fits", data, size);
    if (orvexfuzz::RunsReader(size, 0, 4)) {
        std::vector<TBlobTable> blobs;
        (void)readFITSTable(blobs, path, "");
    }
    if (orvexfuzz::RunsReader(size, 1, 4)) {
        std::vector<TTableReport> report;
        (void)readFITSTable(report, path);
        orvexfuzz::RemoveBelowWork(path + ".tmp");
    }
    // The same bytes as configuration, then as star table.
    if (orvexfuzz::RunsReader(size, 2, 4)) {
        programProbe p(path, orvexfuzz::WorkFolder(), orvexfuzz::WorkFolder() + "/out");
        (void)p._getStarsData_table(path, false);
        (void)p._getStarsData_table(path, true);
    }
    if (orvexfuzz::RunsReader(size, 3, 4)) {
        comparator c(path, orvexfuzz::WorkFolder() + "/out", {"frame1", "frame2"}, {}, {}, {});
        (void)c.getCompareCode();
    }
    return 0;
}
