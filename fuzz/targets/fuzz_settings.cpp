// Settings files: user configurations, the shared profile, developer settings and the
// small settings files of the processing modules (XML).
#include "FuzzInput.h"
#include "vastrel/config/DevelopSettings.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/config/Settings.h"
#include "vastrel/config/SmallSettings.h"
#include "vastrel/config/UserConf.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("user.conf", data, size);
    Guarded([&] {
        TPorogs porogs;
        (void)vu::LoadUserConfXML(path, porogs, true);
    });
    Guarded([&] {
        std::string version;
        (void)vu::GetVersionConf(path, version);
    });
    Guarded([&] {
        TExe exe;
        (void)vu::lConfig(path, exe);
    });
    Guarded([&] {
        THeaderKeys keys;
        (void)vu::lHeaderKeyXML(path, keys);
    });
    Guarded([&] {
        TFiltersID filters;
        (void)vu::lFiltrKeyXML(path, filters);
    });
    Guarded([&] {
        TFitt fitt;
        TDevFitting dev;
        bool tmp = true;
        (void)vu::lDevelopFitting(path, fitt, dev, tmp);
    });
    Guarded([&] {
        bool tmp = true;
        (void)vu::lDevelopAstro(path, tmp);
        (void)vu::lDevelopLocalPhoto(path, tmp);
    });
    Guarded([&] {
        TDevVO dev;
        bool tmp = true;
        (void)vu::ldevelop_interaip(path, dev, tmp);
    });
    Guarded([&] {
        std::string code;
        (void)vu::LoadStatConfig(path, code);
        std::string mode;
        vu::lTestTaskXML(path, mode);
        std::string a, b, c, d;
        (void)vu::LoadOpearations(path, a, b, c, d);
    });
    Guarded([&] {
        std::vector<std::string> limits;
        vu::lvo_track_control(path, limits);
        vu::lsat_track_control(path, limits);
        vu::lvs_control(path, limits);
    });
    Guarded([&] {
        double lon = 0, lat = 0, alt = 0;
        (void)vu::lConfTLECompar(path, lon, lat, alt);
        (void)vu::LoadParamStarLoader(path);
        TConfDave dave;
        (void)vu::LoadParamDave(path, dave);
        TConfDevelopDave devDave;
        (void)vu::LoadDevelopDave(path, devDave);
    });
    return 0;
}
