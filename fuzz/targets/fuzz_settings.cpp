// Settings files: user configurations, the shared profile, developer settings and the
// small settings files of the processing modules (XML). Each reader parses the whole
// file, so libFuzzer gives an input to one of them (see RunsReader).
#include <iterator>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "vastrel/config/DevelopSettings.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/config/Settings.h"
#include "vastrel/config/SmallSettings.h"
#include "vastrel/config/UserConf.h"

namespace vu = vastrelUtils;

namespace {

using Reader = void (*)(const std::string&);

// The position in this table is the index given to RunsReader, and the table's length is the
// count. Adding, removing or moving an entry can therefore send a stored input to another reader.
// The lambdas must stay without captures, since only those convert to the plain function pointer
// Reader; each declares its own outputs for that reason, which also keeps results from passing
// between runs.
const Reader kReaders[] = {
    [](const std::string& path) {
        // The third argument is fixed, so only the reader's behaviour with true is exercised.
        TPorogs porogs;
        (void)vu::LoadUserConfXML(path, porogs, true);
    },
    [](const std::string& path) {
        std::string version;
        (void)vu::GetVersionConf(path, version);
    },
    [](const std::string& path) {
        TExe exe;
        (void)vu::lConfig(path, exe);
    },
    [](const std::string& path) {
        THeaderKeys keys;
        (void)vu::lHeaderKeyXML(path, keys);
    },
    [](const std::string& path) {
        TFiltersID filters;
        (void)vu::lFiltrKeyXML(path, filters);
    },
    [](const std::string& path) {
        TFitt fitt;
        TDevFitting dev;
        bool tmp = true;
        (void)vu::lDevelopFitting(path, fitt, dev, tmp);
    },
    [](const std::string& path) {
        bool tmp = true;
        (void)vu::lDevelopAstro(path, tmp);
    },
    [](const std::string& path) {
        bool tmp = true;
        (void)vu::lDevelopLocalPhoto(path, tmp);
    },
    [](const std::string& path) {
        TDevVO dev;
        bool tmp = true;
        (void)vu::ldevelop_interaip(path, dev, tmp);
    },
    [](const std::string& path) {
        std::string code;
        (void)vu::LoadStatConfig(path, code);
    },
    [](const std::string& path) {
        std::string mode;
        vu::lTestTaskXML(path, mode);
    },
    [](const std::string& path) {
        std::string a, b, c, d;
        (void)vu::LoadOpearations(path, a, b, c, d);
    },
    [](const std::string& path) {
        // This entry and the next two fill the same kind of string list through different readers,
        // each starting from an empty one.
        std::vector<std::string> limits;
        vu::lvo_track_control(path, limits);
    },
    [](const std::string& path) {
        std::vector<std::string> limits;
        vu::lsat_track_control(path, limits);
    },
    [](const std::string& path) {
        std::vector<std::string> limits;
        vu::lvs_control(path, limits);
    },
    [](const std::string& path) {
        double lon = 0, lat = 0, alt = 0;
        (void)vu::lConfTLECompar(path, lon, lat, alt);
    },
    [](const std::string& path) { (void)vu::LoadParamStarLoader(path); },
    [](const std::string& path) {
        TConfDave dave;
        (void)vu::LoadParamDave(path, dave);
    },
    [](const std::string& path) {
        TConfDevelopDave devDave;
        (void)vu::LoadDevelopDave(path, devDave);
    },
};

}  // namespace

// Writes the input to a file, then walks the table and runs the entries that RunsReader picks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("user.conf", data, size);
    // Taken from the table, so a new entry needs no change here. With the present 19 entries i
    // runs from 0 to 18, and i = 15 is lConfTLECompar.
    constexpr int count = static_cast<int>(std::size(kReaders));
    // The entries carry no guard of their own; this one Guarded call covers whichever is run.
    for (int i = 0; i < count; ++i)
        if (orvexfuzz::RunsReader(size, i, count)) orvexfuzz::Guarded([&] { kReaders[i](path); });
    return 0;
}
