#include "SampleSurvey.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <numbers>
#include <random>
#include <sstream>
#include <system_error>

#include "Processing.h"
#include "SyntheticFrame.h"

namespace samplesurvey {

namespace fs = std::filesystem;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kArcsec = kDeg / 3600.0;

// Magnitude of a total flux of 1 ADU: a 16th-magnitude point gives about 63,000 ADU.
constexpr double kZeroPoint = 28.0;

constexpr double kBackground = 800.0;
constexpr double kNoise = 12.0;
constexpr int kCatalogueStars = 400;
constexpr double kCatalogueHalfWidth = 0.25;  // degrees of standard coordinate
constexpr double kClearance = 20.0;           // pixels kept free of stars around the movers

// The night's first exposure starts at 22:14:31.500 UTC.
const std::string kDate = "2024-04-06";
constexpr double kFirstStart = 22 * 3600 + 14 * 60 + 31.5;  // seconds of the day

// A mover on a great circle (a straight line on a gnomonic frame) at a constant rate,
// from its place at the middle of the first exposure.
struct Mover {
    std::string kind;
    std::string id;
    double xi0 = 0, eta0 = 0;  // degrees of standard coordinate at the first mid-exposure
    double pa = 0;             // position angle of the motion, degrees from north through east
    double rate = 0;           // arcseconds per second
    double mag = 0;
};

const Mover kAsteroid{"asteroid", kAsteroidId, -0.06, -0.05, 250.0, 3.05 / 60.0, 16.0};
const Mover kSatellite{"satellite", kSatelliteId, 0.159, -0.153, 315.0, 1.75, 12.5};

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec UnitOf(double ra, double de) {
    return {std::cos(de * kDeg) * std::cos(ra * kDeg), std::cos(de * kDeg) * std::sin(ra * kDeg),
            std::sin(de * kDeg)};
}

void SkyOf(const Vec& v, double& ra, double& de) {
    ra = std::atan2(v.y, v.x) / kDeg;
    if (ra < 0) ra += 360;
    de = std::asin(std::clamp(v.z, -1.0, 1.0)) / kDeg;
}

// Sky position of the mover t seconds after the first mid-exposure.
void MoverAt(const Mover& m, double t, double& ra, double& de) {
    double ra0 = 0, de0 = 0;
    StandardToSky(kCentreRa, kCentreDe, m.xi0 * kDeg, m.eta0 * kDeg, ra0, de0);
    const Vec a = UnitOf(ra0, de0);
    const double sa = std::sin(ra0 * kDeg), ca = std::cos(ra0 * kDeg);
    const double sd = std::sin(de0 * kDeg), cd = std::cos(de0 * kDeg);
    const Vec north{-sd * ca, -sd * sa, cd};
    const Vec east{-sa, ca, 0};
    const double sp = std::sin(m.pa * kDeg), cp = std::cos(m.pa * kDeg);
    const Vec b{cp * north.x + sp * east.x, cp * north.y + sp * east.y, cp * north.z + sp * east.z};
    const double w = m.rate * kArcsec * t;
    SkyOf({std::cos(w) * a.x + std::sin(w) * b.x, std::cos(w) * a.y + std::sin(w) * b.y,
           std::cos(w) * a.z + std::sin(w) * b.z},
          ra, de);
}

double FluxOf(double mag) { return std::pow(10.0, -0.4 * (mag - kZeroPoint)); }

// Uniform numbers in [0, 1) from a fixed seed, the same with every standard library.
class Uniform {
public:
    explicit Uniform(uint32_t seed) : gen_(seed) {}
    double Next() { return double(gen_()) / 4294967296.0; }

private:
    std::mt19937 gen_;
};

// The field's stars: one fixed list of sky positions and magnitudes, fainter stars the
// more numerous.
std::vector<CatalogueStar> Catalogue() {
    Uniform u(20240406);
    std::vector<CatalogueStar> stars;
    for (int i = 0; i < kCatalogueStars; ++i) {
        const double xi = (2 * u.Next() - 1) * kCatalogueHalfWidth;
        const double eta = (2 * u.Next() - 1) * kCatalogueHalfWidth;
        const double v = u.Next();
        CatalogueStar s;
        StandardToSky(kCentreRa, kCentreDe, xi * kDeg, eta * kDeg, s.ra, s.de);
        s.mag = 19.5 - 5.2 * v * v;
        stars.push_back(s);
    }
    return stars;
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

std::string Fixed(double v, int decimals) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os.setf(std::ios::fixed);
    os.precision(decimals);
    os << v;
    return os.str();
}

// "YYYY-MM-DDThh:mm:ss.sss" of a second of the night's date.
std::string TimeText(double secondsOfDay) {
    const long ms = std::lround(secondsOfDay * 1000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "T%02ld:%02ld:%02ld.%03ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return kDate + buf;
}

std::string FrameName(int frame) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "STEP-%04d.fits", frame);
    return buf;
}

// Sexagesimal texts of the pointing for OBJCTRA and OBJCTDEC.
std::string HoursText(double ra) {
    const long cs = std::lround(ra / 15 * 360000);  // hundredths of a second of time
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld %02ld %02ld.%02ld", cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100);
    return buf;
}

std::string DegreesText(double de) {
    const long ds = std::lround(std::fabs(de) * 36000);  // tenths of an arcsecond
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%02ld %02ld %02ld.%01ld", de < 0 ? '-' : '+', ds / 36000, ds / 600 % 60,
                  ds / 10 % 60, ds % 10);
    return buf;
}

void SetText(TiXmlElement* parent, const char* name, const std::string& text) {
    TiXmlElement* e = parent->FirstChildElement(name);
    if (!e) e = static_cast<TiXmlElement*>(parent->LinkEndChild(new TiXmlElement(name)));
    e->Clear();
    e->LinkEndChild(new TiXmlText(text));
}

// The series' user configuration: the satellites service's default (a series of that
// service names its satellites by their NORAD numbers in reports) with the MPC report's
// header and observatory code, and the header key of the frames' time.
bool WriteConfiguration(const std::string& defaultConf, const std::string& path, std::string& error) {
    TiXmlDocument doc;
    // TinyXML takes a folder's size from ftell, LONG_MAX, and allocates that.
    std::error_code ec;
    if (!fs::is_regular_file(defaultConf, ec) || !doc.LoadFile(defaultConf.c_str())) {
        error = "cannot read the default configuration " + defaultConf;
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    TiXmlElement* report = root ? root->FirstChildElement("ReportSettings") : nullptr;
    TiXmlElement* mpc = report ? report->FirstChildElement("MPCReport") : nullptr;
    if (!mpc) {
        error = "no ReportSettings/MPCReport in " + defaultConf;
        return false;
    }
    // The frames' site is Greenwich, code 000.
    SetText(mpc, "MPCcode", "000");
    SetText(mpc, "CON", "Sample Survey Observatory [observer@example.org]");
    SetText(mpc, "OBS", "A. Observer");
    SetText(mpc, "MEA", "A. Observer");
    SetText(mpc, "TEL", "0.25-m f/5 reflector + CCD");
    // The frames carry their start time in DATE-OBS ("2024-04-06T22:14:31.500"), where the
    // default looks for TIME-OBS or UT.
    TiXmlElement* headerKeys = root->FirstChildElement("HeaderSettings");
    headerKeys = headerKeys ? headerKeys->FirstChildElement("headerKeys") : nullptr;
    TiXmlElement* timeKeys = headerKeys ? headerKeys->FirstChildElement("ObservationTime") : nullptr;
    if (!timeKeys) {
        error = "no HeaderSettings/headerKeys/ObservationTime in " + defaultConf;
        return false;
    }
    timeKeys->Clear();
    SetText(timeKeys, "string", "DATE-OBS");
    if (!doc.SaveFile(path.c_str())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The program folder of the sample: a link to every program beside this one, and the
// product folder "orvex" with the shared profile, the default configurations and "logs".
bool WriteProgramFolder(const fs::path& programs, const fs::path& bin, std::string& error) {
    std::error_code ec;
    fs::create_directories(bin / "orvex" / "logs", ec);
    fs::create_directories(bin / "orvex" / "default", ec);
    if (ec) {
        error = "cannot make " + (bin / "orvex").string() + ": " + ec.message();
        return false;
    }
    for (const auto& entry : fs::directory_iterator(programs, ec)) {
        if (!entry.is_regular_file()) continue;
        if ((entry.status().permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
        fs::create_symlink(fs::absolute(entry.path()), bin / entry.path().filename(), ec);
        if (ec) {
            error = "cannot link " + entry.path().string() + ": " + ec.message();
            return false;
        }
    }
    fs::copy_file(programs / "orvex" / "orvex.xml", bin / "orvex" / "orvex.xml", ec);
    if (!ec) fs::copy(programs / "orvex" / "default", bin / "orvex" / "default", fs::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy the product folder " + (programs / "orvex").string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool WriteTruth(const fs::path& path, const std::vector<TruthRow>& rows, std::string& error) {
    std::ofstream out(path);
    out << "# The sample survey's moving objects as they truly are, one line per frame and object.\n"
           "# mid_exposure: UTC; ra, de: degrees (ICRS, J2000); x, y: frame pixels counted from 0, the centre\n"
           "# of the first pixel being (0, 0); click_x, click_y: where the demo marks the object, as a hand would;\n"
           "# mag: its magnitude in V.\n"
           "frame\tfile\tmid_exposure\tobject\tid\tra\tde\tx\ty\tclick_x\tclick_y\tmag\n";
    for (const TruthRow& r : rows)
        out << r.frame << '\t' << kSeriesFolder << '/' << r.file << '\t' << r.midTime << '\t' << r.kind << '\t'
            << r.id << '\t' << Fixed(r.ra, 9) << '\t' << Fixed(r.de, 9) << '\t' << Fixed(r.x, 6) << '\t'
            << Fixed(r.y, 6) << '\t' << Fixed(r.clickX, 2) << '\t' << Fixed(r.clickY, 2) << '\t'
            << Fixed(r.mag, 2) << '\n';
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

Plate SurveyPlate() {
    Plate p;
    const double s = kArcsecPerPixel * kArcsec;
    const double c = std::cos(kRotation * kDeg), n = std::sin(kRotation * kDeg);
    p.co1[0] = s * c;
    p.co1[1] = -s * n;
    p.co2[0] = s * n;
    p.co2[1] = s * c;
    return p;
}

bool SkyToStandard(double ra0, double de0, double ra, double de, double& xi, double& eta) {
    const double d = (ra - ra0) * kDeg;
    const double s0 = std::sin(de0 * kDeg), c0 = std::cos(de0 * kDeg);
    const double s = std::sin(de * kDeg), c = std::cos(de * kDeg);
    const double denom = s * s0 + c * c0 * std::cos(d);
    if (denom <= 0) return false;
    xi = c * std::sin(d) / denom;
    eta = (s * c0 - c * s0 * std::cos(d)) / denom;
    return true;
}

void StandardToSky(double ra0, double de0, double xi, double eta, double& ra, double& de) {
    const double s0 = std::sin(de0 * kDeg), c0 = std::cos(de0 * kDeg);
    const double q = c0 - eta * s0;
    ra = ra0 + std::atan2(xi, q) / kDeg;
    ra = std::fmod(ra, 360.0);
    if (ra < 0) ra += 360;
    de = std::atan2(s0 + eta * c0, std::hypot(xi, q)) / kDeg;
}

bool SkyToPixel(const Plate& p, double ra, double de, double& x, double& y) {
    double xi = 0, eta = 0;
    if (!SkyToStandard(p.ra0, p.de0, ra, de, xi, eta)) return false;
    const double u = -xi - p.co1[2], v = eta - p.co2[2];
    const double det = p.co1[0] * p.co2[1] - p.co1[1] * p.co2[0];
    const double X = (u * p.co2[1] - p.co1[1] * v) / det;
    const double Y = (p.co1[0] * v - p.co2[0] * u) / det;
    x = X + kWidth / 2.0 + 0.5;
    y = kHeight - (Y + kHeight / 2.0 + 0.5);
    return true;
}

void PixelToSky(const Plate& p, double x, double y, double& ra, double& de) {
    const double X = x - (kWidth / 2.0 + 0.5);
    const double Y = (kHeight - y) - (kHeight / 2.0 + 0.5);
    const double xi = -(p.co1[0] * X + p.co1[1] * Y + p.co1[2]);
    const double eta = p.co2[0] * X + p.co2[1] * Y + p.co2[2];
    StandardToSky(p.ra0, p.de0, xi, eta, ra, de);
}

Wcs PlateWcs(const Plate& p) {
    // FITS pixel (p1, p2) is frame pixel (p1 - 1, p2 - 1): X = p1 - (w/2 + 1.5) and
    // Y = (h/2 + 0.5) - p2, so xi = -co1 . (X, Y, 1) and eta = co2 . (X, Y, 1) become
    // CD (p - CRPIX) in degrees, CRPIX being the pixel of the tangent point.
    const double k = 1 / kDeg;
    Wcs w;
    w.cd11 = -p.co1[0] * k;
    w.cd12 = p.co1[1] * k;
    w.cd21 = p.co2[0] * k;
    w.cd22 = -p.co2[1] * k;
    double x0 = 0, y0 = 0;
    SkyToPixel(p, p.ra0, p.de0, x0, y0);
    w.crpix1 = x0 + 1;
    w.crpix2 = y0 + 1;
    return w;
}

bool WriteSampleSurvey(const std::string& folderText, const std::string& programFolder,
                       std::vector<TruthRow>& truth, std::string& error) {
    const fs::path folder = fs::absolute(folderText);
    const fs::path programs = fs::absolute(programFolder);
    const fs::path series = folder / kSeriesFolder;
    std::error_code ec;
    // Nothing that is there is written over: the sample goes only where it is missing.
    for (const char* part : {"survey", "bin", "truth.txt"}) {
        if (fs::exists(fs::symlink_status(folder / part, ec))) {
            error = (folder / part).string() + " is there already; the sample is written only where it is not";
            return false;
        }
    }
    const fs::path defaultConf = programs / "orvex" / "default" / "satellites-default.conf";
    if (!fs::exists(programs / "orvex" / "orvex.xml") || !fs::exists(defaultConf)) {
        error = "no product folder with orvex.xml and default/satellites-default.conf in " +
                (programs / "orvex").string();
        return false;
    }
    for (const char* sub : {"vastrel/logs", "vastrel/data"}) fs::create_directories(series / sub, ec);
    if (ec) {
        error = "cannot make " + series.string() + ": " + ec.message();
        return false;
    }
    if (!WriteConfiguration(defaultConf.string(), (series / "vastrel" / kConfName).string(), error)) return false;
    if (!WriteProgramFolder(programs, folder / "bin", error)) return false;

    const Plate plate = SurveyPlate();
    const Wcs wcs = PlateWcs(plate);
    const std::vector<Mover> movers = {kAsteroid, kSatellite};

    // The movers' paths over the whole series, kept clear of stars so that each is
    // measured alone.
    struct Segment {
        double ax, ay, bx, by;
    };
    std::vector<Segment> paths;
    for (const Mover& m : movers) {
        double ra = 0, de = 0;
        Segment s{};
        MoverAt(m, -kExposure / 2, ra, de);
        SkyToPixel(plate, ra, de, s.ax, s.ay);
        MoverAt(m, (kFrames - 1) * kCadence + kExposure / 2, ra, de);
        SkyToPixel(plate, ra, de, s.bx, s.by);
        paths.push_back(s);
    }
    std::vector<orvextest::SynthStar> stars;
    std::vector<CatalogueStar> field;  // the catalogue's stars drawn on the frames
    for (CatalogueStar c : Catalogue()) {
        orvextest::SynthStar s;
        if (!SkyToPixel(plate, c.ra, c.de, s.x, s.y)) continue;
        if (s.x < -10 || s.y < -10 || s.x > kWidth + 10 || s.y > kHeight + 10) continue;
        bool clear = true;
        for (const Segment& p : paths)
            if (DistanceToSegment(s.x, s.y, p.ax, p.ay, p.bx, p.by) < kClearance) clear = false;
        if (!clear) continue;
        s.flux = FluxOf(c.mag);
        s.sigma = kStarSigma;
        stars.push_back(s);
        c.x = s.x;
        c.y = s.y;
        field.push_back(c);
    }

    Uniform hand(777);
    truth.clear();
    std::vector<std::string> framePaths;
    std::vector<MoverMark> marks;
    for (int k = 0; k < kFrames; ++k) {
        const double start = kFirstStart + k * kCadence;
        const double t = k * kCadence;  // of the mid-exposure, from the first one
        orvextest::SynthFrame f;
        f.width = kWidth;
        f.height = kHeight;
        f.bitpix = 16;
        f.background = kBackground;
        f.noise = kNoise;
        f.seed = 1000 + uint32_t(k);
        f.stars = stars;
        f.SetKey("DATE-OBS", TimeText(start));
        f.SetKey("EXPTIME", kExposure);
        f.SetKey("FOCALLEN", 9.0e-3 / (kArcsecPerPixel * kArcsec));
        f.SetKey("OBJCTRA", HoursText(kCentreRa));
        f.SetKey("OBJCTDEC", DegreesText(kCentreDe));
        f.SetKey("RA", kCentreRa);
        f.SetKey("DEC", kCentreDe);
        f.SetKey("TELESCOP", "Demo-250");
        f.SetKey("SITELAT", "+51 28 38");
        f.SetKey("SITELONG", "-00 00 02");
        f.SetKey("LAT-OBS", 51.4772);
        f.SetKey("LONG-OBS", -0.0005);
        f.SetKey("ALT-OBS", 46.0);
        f.SetKey("OBSERVER", "A. Observer");
        f.SetKey("OBJECT", "DEMO FIELD");
        f.SetKey("RADESYS", "ICRS");
        f.SetKey("EQUINOX", 2000.0);
        f.SetKey("SIGMBLOB", kStarSigma);
        // The camera's TAN WCS only: the plate constants and the photometric plate come
        // from the processing below, fitted to the stars measured on the frame.
        f.withPlate = true;
        f.plate.ra = plate.ra0;
        f.plate.de = plate.de0;
        f.plate.wcs = true;
        f.plate.crpix1 = wcs.crpix1;
        f.plate.crpix2 = wcs.crpix2;
        f.plate.cd11 = wcs.cd11;
        f.plate.cd12 = wcs.cd12;
        f.plate.cd21 = wcs.cd21;
        f.plate.cd22 = wcs.cd22;

        for (const Mover& m : movers) {
            // Drawn where it was from the start to the end of the exposure: the middle
            // of that trail is its place at mid-exposure.
            orvextest::SynthTrail trail;
            double ra = 0, de = 0;
            MoverAt(m, t - kExposure / 2, ra, de);
            SkyToPixel(plate, ra, de, trail.x1, trail.y1);
            MoverAt(m, t + kExposure / 2, ra, de);
            SkyToPixel(plate, ra, de, trail.x2, trail.y2);
            trail.flux = FluxOf(m.mag);
            trail.sigma = kStarSigma;
            f.trails.push_back(trail);

            TruthRow r;
            r.frame = k + 1;
            r.file = FrameName(k + 1);
            r.midTime = TimeText(start + kExposure / 2);
            r.kind = m.kind;
            r.id = m.id;
            r.mag = m.mag;
            MoverAt(m, t, r.ra, r.de);
            SkyToPixel(plate, r.ra, r.de, r.x, r.y);
            const double off = 0.4 + 1.05 * hand.Next(), angle = 2 * std::numbers::pi * hand.Next();
            r.clickX = std::round((r.x + off * std::cos(angle)) * 100) / 100;
            r.clickY = std::round((r.y + off * std::sin(angle)) * 100) / 100;
            truth.push_back(r);
            marks.push_back({r.frame, r.kind, r.id, r.clickX, r.clickY});
        }
        const std::string path = (series / FrameName(k + 1)).string();
        const int status = orvextest::WriteSyntheticFrame(path, f);
        if (status != 0) {
            error = "cannot write " + path + " (CFITSIO status " + std::to_string(status) + ")";
            return false;
        }
        framePaths.push_back(path);
    }
    std::vector<FrameReduction> reductions;
    if (!ProcessSeries(series.string(), framePaths, field, plate.ra0, plate.de0, marks, reductions, error))
        return false;
    return WriteTruth(folder / kTruthName, truth, error);
}

}  // namespace samplesurvey
