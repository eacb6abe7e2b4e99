// The viewer's overlay of user marks: the file is read into one table per frame and the
// marks of the frame in view ("step001.fits") are drawn.
#include "FuzzInput.h"
#include "ViewerSeries.h"

// Every path through the reader (a new frame, a known one, each kind of mark, the rows it
// skips, a refused header) fits in 768 bytes, a dozen marks. A longer input only repeats
// them, each new frame name at the cost of a table made, indexed and dropped: inputs of
// several KB ran at under 100 a second, and a limit of 1 KB still left the target just
// below 500.
constexpr size_t kMaxInput = 768;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (orvexfuzz::BeyondFuzzLimit(size, kMaxInput)) return -1;  // not added to the corpus
    orvexfuzz::ViewerSeries& series = orvexfuzz::ViewerSeries::Get();
    static TKezVariantUsr* overlay = new TKezVariantUsr(&series.Hub());
    overlay->Open(orvexfuzz::WriteInput("variantusr.toc", data, size));
    if (overlay->State == lsOpen) series.Draw(overlay);
    overlay->Close();
    return 0;
}
