// Binary record files: result records, pixel lists, index files, catalogue records,
// blob files, object tracks and segments.
#include "FuzzInput.h"
#include "vastrel/formats/BinaryFiles.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

// Writes the input once and hands the same path to ten binary readers in turn, each inside its own
// Guarded call. Output containers are declared inside the lambdas, so no reader starts with
// records that another one left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("records.bin", data, size);
    Guarded([&] { (void)vu::lVihodFullBranch_file(path); });
    Guarded([&] { (void)vu::LoadFromFile(path); });
    Guarded([&] {
        std::vector<pixel> pixels;
        (void)vu::lBadPix(path, pixels);
    });
    Guarded([&] {
        std::vector<TObjKontur> kontur;
        (void)vu::LoadPixelObj(path, kontur);
    });
    // This index reader delivers an int32_t beside its records. The next one fills the same record
    // type without it, so both layouts meet the same bytes.
    Guarded([&] {
        int32_t v = 0;
        std::vector<TRepresent> records;
        (void)vu::lIndVKBin(path, v, records);
    });
    Guarded([&] {
        std::vector<TRepresent> records;
        (void)vu::lXYIndVKBin(path, records);
    });
    Guarded([&] { (void)vu::lRecCatLight(path); });
    Guarded([&] { (void)vu::lBlobFastVO(path); });
    Guarded([&] {
        std::vector<std::vector<TIndFrBl>> tracks;
        (void)vu::LoadObjects(path, tracks);
    });
    Guarded([&] {
        std::vector<DTSegment> segments;
        (void)vu::LoadSegment(path, segments);
    });
    return 0;
}
