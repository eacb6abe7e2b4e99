// The viewer's object lists (asteroids found by the system and identified with the MPC,
// satellites found and catalogued, VSX variable stars): each kind imports the file into
// its database, builds the table of the frame in view and draws over it.
#include "FuzzInput.h"
#include "ViewerSeries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvexfuzz::ViewerSeries& series = orvexfuzz::ViewerSeries::Get();
    const std::string& path = orvexfuzz::WriteInput("obj-list.txt", data, size);
    TKezObjects& hub = series.Hub();
    for (TKezMarkList* list : {static_cast<TKezMarkList*>(hub.AsteroidQvt), static_cast<TKezMarkList*>(hub.AsteroidMpc),
                               static_cast<TKezMarkList*>(hub.SatelliteQvt), static_cast<TKezMarkList*>(hub.SatelliteCat),
                               static_cast<TKezMarkList*>(hub.StarVsx)}) {
        list->Open(path);
        if (list->State == lsOpen) series.Draw(list);
        list->Close();
    }
    return 0;
}
