// The viewer's object lists (asteroids found by the system and identified with the MPC,
// satellites found and catalogued, VSX variable stars): each kind imports the file into
// its database, builds the table of the frame in view and draws over it.
#include "FuzzInput.h"
#include "ViewerSeries.h"

// A line of the widest lists (62 columns) takes some 500 bytes, and every line and object
// costs rows, queries and table entries in a database: 4 KB hold several objects of each
// kind, while inputs of 14 KB held the target below 500 a second.
constexpr size_t kMaxInput = 4096;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (orvexfuzz::BeyondFuzzLimit(size, kMaxInput)) return -1;  // not added to the corpus
    orvexfuzz::ViewerSeries& series = orvexfuzz::ViewerSeries::Get();
    const std::string& path = orvexfuzz::WriteInput("obj-list.txt", data, size);
    TKezObjects& hub = series.Hub();
    // The asteroids and the satellites found by the system read the same file form: an
    // input goes to one of the two (see RunsReader), every other kind reads them all.
    const struct {
        TKezMarkList* list;
        bool runs;
    } kinds[] = {{hub.AsteroidQvt, orvexfuzz::RunsReader(size, 0, 2)},
                 {hub.SatelliteQvt, orvexfuzz::RunsReader(size, 1, 2)},
                 {hub.AsteroidMpc, true},
                 {hub.SatelliteCat, true},
                 {hub.StarVsx, true}};
    for (const auto& kind : kinds) {
        if (!kind.runs) continue;
        kind.list->Open(path);
        if (kind.list->State == lsOpen) series.Draw(kind.list);
        kind.list->Close();
    }
    return 0;
}
