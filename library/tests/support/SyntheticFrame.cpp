/*
 * Renders star fields as matrices of doubles, stores them as FITS images with chosen header cards,
 * and reads files back through direct CFITSIO calls for comparison. WriteSyntheticFrame creates
 * the image, writes the observation keys in list order, then the plate keys, and finally the
 * pixels from StoredFrame, which rounds and clips the output of RenderFrame. Rendering depends on
 * the frame's fields alone, seed included, so a test can call StoredFrame itself and expect the
 * values in the file. One CFITSIO status runs through a chain of calls: once it is non-zero the
 * later calls do nothing, which is why few of them are checked singly.
 */
#include "SyntheticFrame.h"

#include <fitsio.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <locale>
#include <numbers>
#include <random>
#include <sstream>

namespace orvextest {

namespace {

// Seventeen significant digits bring a double back exactly, and the classic locale keeps the
// decimal mark a point. 60.0 streams as "60" and leaves as "60.0"; 1e+20 already has an exponent,
// and "inf" and "nan" are caught by their letter n, so these stay as they are.
std::string NumText(double v) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os.precision(17);
    os << v;
    std::string s = os.str();
    // A FITS real needs a point or an exponent to read as real.
    if (s.find_first_of(".eE") == std::string::npos && s.find_first_of("ni") == std::string::npos) s += ".0";
    return s;
}

// Box-Muller over mt19937 so that the noise is the same with every standard library.
class Noise {
public:
    explicit Noise(uint32_t seed) : gen_(seed) {}
    // Two uniform draws give two independent normal values: the cosine one is returned now and the
    // sine one is kept for the next call. The order of the draws is part of the reproducible
    // sequence.
    double Next() {
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        double u1 = 0;
        do {
            // The generator yields 0 to 2^32 - 1, so adding 1 and dividing by 2^32 + 1 keeps u1
            // strictly between 0 and 1. The logarithm below is then finite and negative.
            u1 = (double(gen_()) + 1.0) / 4294967297.0;
        } while (u1 <= 0);
        const double u2 = double(gen_()) / 4294967296.0;
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare_ = r * std::sin(2 * std::numbers::pi * u2);
        haveSpare_ = true;
        return r * std::cos(2 * std::numbers::pi * u2);
    }

private:
    std::mt19937 gen_;
    bool haveSpare_ = false;
    double spare_ = 0;
};

// Adds to what the matrix already holds, so overlapping sources sum. The value is sampled at each
// pixel centre, not integrated over the pixel, so the pixel sum only approximates `flux` for a
// narrow sigma.
void AddGaussian(Matrix2D<double>& m, double xc, double yc, double flux, double sigma) {
    if (sigma <= 0) return;
    // The peak height that makes the integral over the plane equal `flux`: 50000 with sigma 1.5
    // gives about 3537.
    const double a = flux / (2 * std::numbers::pi * sigma * sigma);
    // At six sigma the profile has dropped to exp(-18), about 1.5e-8 of its peak. Sigma 1.5 gives
    // r = 9, so a star at x = 100.3 touches columns 91 to 110.
    const int r = int(std::ceil(6 * sigma));
    // Clipping to the frame lets a source hang over an edge; one wholly outside leaves an empty
    // range and adds nothing.
    const int x0 = std::max(0, int(std::floor(xc)) - r), x1 = std::min(int(m.cols) - 1, int(std::ceil(xc)) + r);
    const int y0 = std::max(0, int(std::floor(yc)) - r), y1 = std::min(int(m.rows) - 1, int(std::ceil(yc)) + r);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x - xc, dy = y - yc;
            m(y, x) += a * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
        }
}

bool KeyNameIs(const SynthKey& k, const std::string& name) { return k.name == name; }

}  // namespace

SynthPlate LinearPlate(double ra, double de, double arcsecPerPixel, double rotationDeg) {
    SynthPlate p;
    p.ra = ra;
    p.de = de;
    const double s = arcsecPerPixel / 3600.0;
    const double c = std::cos(rotationDeg * std::numbers::pi / 180.0), n = std::sin(rotationDeg * std::numbers::pi / 180.0);
    const double sr = s * std::numbers::pi / 180.0;
    p.co1 = {sr * c, -sr * n, 0.0};
    p.co2 = {sr * n, sr * c, 0.0};
    p.cd11 = -s * c;
    p.cd12 = s * n;
    p.cd21 = s * n;
    p.cd22 = s * c;
    return p;
}

SynthPlate QvtPlate(double ra, double de, double arcsecPerPixel, double rotationDeg, int width, int height,
                    int dircpl, const std::vector<double>& cubic) {
    SynthPlate p = LinearPlate(ra, de, arcsecPerPixel, rotationDeg);
    p.qvt = true;
    p.dircpl = dircpl;
    p.co1.resize(10, 0.0);
    p.co2.resize(10, 0.0);
    // The first seven entries fill co1[3] to co1[9] and the next seven co2[3] to co2[9]; entry 7,
    // for example, becomes CO2_4. Entries past the fourteenth are ignored.
    for (size_t k = 0; k < cubic.size() && k < 14; ++k) (k < 7 ? p.co1[3 + k] : p.co2[3 + k - 7]) = cubic[k];
    // Needs `dircpl` and the linear constants in place, since it derives the CD terms from them.
    MatchQvtWcs(p, width, height);
    return p;
}

void MatchQvtWcs(SynthPlate& p, int width, int height) {
    // The viewer's plate coordinates of FITS pixel (p1, p2):
    //   X = p1 - (w / 2 + 1.5),  Y = (h / 2 + 0.5) - p2,
    //   xi = D (a1 X + a2 Y + a3),  eta = b1 X + b2 Y + b3   (radians).
    // The same linear map as CD (p - CRPIX), in degrees.
    const double k = 180.0 / std::numbers::pi;
    // The direction sign enters the first row alone. The p2 column is negated in both rows because
    // Y falls as p2 rises.
    const double d = p.dircpl;
    // at() throws when a list has fewer than three constants.
    const double a1 = p.co1.at(0), a2 = p.co1.at(1), a3 = p.co1.at(2);
    const double b1 = p.co2.at(0), b2 = p.co2.at(1), b3 = p.co2.at(2);
    p.cd11 = d * a1 * k;
    p.cd12 = -d * a2 * k;
    p.cd21 = b1 * k;
    p.cd22 = -b2 * k;
    const double xw = width / 2.0 + 1.5, yh = height / 2.0 + 0.5;
    // CD * CRPIX = CD * (xw, yh) - (constant terms in degrees)
    const double r1 = p.cd11 * xw + p.cd12 * yh + d * a3 * k;
    const double r2 = p.cd21 * xw + p.cd22 * yh + b3 * k;
    // Cramer's rule for the two unknowns of CRPIX, so the linear part must be invertible. With the
    // third constants at 0, as QvtPlate leaves them, a 256 x 256 frame gets CRPIX (129.5, 128.5).
    const double det = p.cd11 * p.cd22 - p.cd12 * p.cd21;
    p.crpix1 = (r1 * p.cd22 - p.cd12 * r2) / det;
    p.crpix2 = (p.cd11 * r2 - p.cd21 * r1) / det;
}

std::vector<SynthKey> DefaultObservationKeys() {
    using K = SynthKey;
    return {
        {"DATE-OBS", "2024-05-06T21:30:00.000", K::Text, "start of exposure, UTC"},
        {"EXPTIME", "30.0", K::Number, "exposure, s"},
        {"XBINNING", "1", K::Number, ""},
        {"YBINNING", "1", K::Number, ""},
        {"XPIXSZ", "9.0", K::Number, "pixel width, micrometres"},
        {"YPIXSZ", "9.0", K::Number, "pixel height, micrometres"},
        {"FOCALLEN", "1000.0", K::Number, "focal length, mm"},
        {"APTDIA", "250.0", K::Number, "aperture, mm"},
        {"OBJCTRA", "10 00 00", K::Text, ""},
        {"OBJCTDEC", "+30 00 00", K::Text, ""},
        {"FILTER", "V", K::Text, ""},
        {"TELESCOP", "Test-250", K::Text, ""},
        {"INSTRUME", "SynthCam", K::Text, ""},
        {"OBSERVER", "Test Observer", K::Text, ""},
        {"OBJECT", "FIELD-1", K::Text, ""},
        {"IMAGETYP", "Light Frame", K::Text, ""},
        {"CCD-TEMP", "-20.0", K::Number, ""},
        {"SITELAT", "+55 45 00", K::Text, ""},
        {"SITELONG", "+37 37 00", K::Text, ""},
        {"LAT-OBS", "55.75", K::Number, ""},
        {"LONG-OBS", "37.6167", K::Number, ""},
        {"ALT-OBS", "150.0", K::Number, ""},
    };
}

SynthFrame::SynthFrame() : keys(DefaultObservationKeys()) {}

// Changes the first key of that name and turns it into quoted text, whatever kind it was. Its
// place in the header and its comment stay.
void SynthFrame::SetKey(const std::string& name, const std::string& text) {
    for (auto& k : keys)
        if (KeyNameIs(k, name)) {
            k.value = text;
            k.kind = SynthKey::Text;
            return;
        }
    keys.push_back({name, text, SynthKey::Text, ""});
}

// SetRawKey finds or appends the entry but marks it Raw; the loop then makes it Number, so that
// the writer right-aligns the value.
void SynthFrame::SetKey(const std::string& name, double number) {
    SetRawKey(name, NumText(number));
    for (auto& k : keys)
        if (KeyNameIs(k, name)) k.kind = SynthKey::Number;
}

// The key stays Raw, so its digits follow the "= " of the card without padding.
void SynthFrame::SetKey(const std::string& name, int number) { SetRawKey(name, std::to_string(number)); }

// The text becomes the value field as given, so a string value must bring its own quotes.
void SynthFrame::SetRawKey(const std::string& name, const std::string& valueField) {
    for (auto& k : keys)
        if (KeyNameIs(k, name)) {
            k.value = valueField;
            k.kind = SynthKey::Raw;
            return;
        }
    keys.push_back({name, valueField, SynthKey::Raw, ""});
}

// Drops every key of that name, duplicates included; a name that is absent changes nothing.
void SynthFrame::RemoveKey(const std::string& name) {
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const SynthKey& k) { return KeyNameIs(k, name); }),
               keys.end());
}

// The pointer leads into `keys` and is no longer valid once a key is appended or removed.
const SynthKey* SynthFrame::FindKey(const std::string& name) const {
    for (const auto& k : keys)
        if (KeyNameIs(k, name)) return &k;
    return nullptr;
}

Matrix2D<double> RenderFrame(const SynthFrame& f) {
    Matrix2D<double> m(uint64_t(std::max(f.height, 0)), uint64_t(std::max(f.width, 0)));
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = f.background;
    for (const auto& s : f.stars) AddGaussian(m, s.x, s.y, s.flux, s.sigma);
    for (const auto& t : f.trails) {
        const double len = std::hypot(t.x2 - t.x1, t.y2 - t.y1);
        // Samples lie at most a quarter pixel apart, so the trail looks smooth, and share the flux
        // equally: a length of 10 gives 41 samples of flux / 41.
        const int n = std::max(1, int(std::ceil(len / 0.25)) + 1);
        for (int i = 0; i < n; ++i) {
            // A trail of zero length has one sample; taking u = 0.5 avoids dividing 0 by 0.
            const double u = n == 1 ? 0.5 : double(i) / (n - 1);
            AddGaussian(m, t.x1 + u * (t.x2 - t.x1), t.y1 + u * (t.y2 - t.y1), t.flux / n, t.sigma);
        }
    }
    if (f.noise > 0) {
        // A fresh generator and one value per pixel in storage order make the noise pattern
        // independent of the stars and trails.
        Noise noise(f.seed);
        for (uint64_t i = 0; i < m.size(); ++i) m.data[i] += f.noise * noise.Next();
    }
    return m;
}

Matrix2D<double> StoredFrame(const SynthFrame& f) {
    Matrix2D<double> m = RenderFrame(f);
    double lo = 0, hi = 0;
    switch (f.bitpix) {
        case 8: lo = 0; hi = 255; break;
        // BITPIX 16 is signed in the file, but BZERO 32768 shifts its range to 0..65535.
        case 16: lo = 0; hi = 65535; break;
        case 32: lo = -2147483648.0; hi = 2147483647.0; break;
        case -32:
            // The trip through float drops the digits that a BITPIX -32 file can't hold, so
            // comparisons can be exact.
            for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = double(float(m.data[i]));
            return m;
        default: return m;
    }
    // Rounding comes before clipping. In the default rounding mode ties go to the even neighbour,
    // so 2.5 becomes 2; 70000.4 ends at 65535 in a 16-bit frame.
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = std::clamp(std::nearbyint(m.data[i]), lo, hi);
    return m;
}

int WriteSyntheticFrame(const std::string& path, const SynthFrame& f) {
    std::error_code ec;
    // fits_create_diskfile refuses an existing file. The error code overload keeps a failed
    // removal from throwing; the create call then reports it as a status.
    std::filesystem::remove(path, ec);
    fitsfile* fp = nullptr;
    int status = 0;
    // A leading "./" keeps CFITSIO from reading a leading "!" as its overwrite mark.
    const std::string name = (!path.empty() && path[0] == '!') ? "./" + path : path;
    if (fits_create_diskfile(&fp, name.c_str(), &status)) return status;
    long naxes[2] = {f.width, f.height};
    fits_create_img(fp, f.bitpix, 2, naxes, &status);
    // The scaling keys must be in the header before the pixels are written, as CFITSIO converts by
    // them: the value 40000 is stored as 40000 - 32768 = 7232.
    if (f.bitpix == 16) {
        double bzero = 32768, bscale = 1;
        fits_write_key(fp, TDOUBLE, "BZERO", &bzero, "unsigned 16-bit values", &status);
        fits_write_key(fp, TDOUBLE, "BSCALE", &bscale, "", &status);
    }
    for (const auto& k : f.keys) {
        if (status) break;
        switch (k.kind) {
            case SynthKey::Text:
                // Updating replaces an existing card of that name, while the Number and Raw branch
                // below appends its card even when the name is already there.
                fits_update_key_str(fp, k.name.c_str(), k.value.c_str(), k.comment.c_str(), &status);
                break;
            case SynthKey::Logical: {
                // Any other spelling, "TRUE" included, is written as F.
                int v = (k.value == "T" || k.value == "1" || k.value == "true") ? 1 : 0;
                fits_update_key_log(fp, k.name.c_str(), v, k.comment.c_str(), &status);
                break;
            }
            case SynthKey::Number:
            case SynthKey::Raw: {
                // Build the card by hand so the value field is exactly what the test asked for.
                char card[FLEN_CARD];
                std::string c = k.name;
                // The name fills columns 1 to 8 and "= " columns 9 and 10. A Number is padded to
                // 20 characters so that it ends in column 30, as FITS fixed format wants: "30.0"
                // gets 16 spaces in front.
                if (c.size() < 8) c.resize(8, ' ');
                c += "= " + std::string(k.value.size() < 20 && k.kind == SynthKey::Number
                                            ? std::string(20 - k.value.size(), ' ')
                                            : std::string()) + k.value;
                if (!k.comment.empty()) c += " / " + k.comment;
                // A FITS card has 80 characters; what runs over, normally the end of the comment,
                // is cut off.
                if (c.size() > 80) c.resize(80);
                std::snprintf(card, sizeof card, "%s", c.c_str());
                fits_write_record(fp, card, &status);
                break;
            }
        }
    }
    // Coming after the observation keys, these updates replace a card of the same name that `keys`
    // put there.
    if (f.withPlate && !status) {
        const auto& p = f.plate;
        double ra = p.ra, de = p.de;
        if (p.qvt) {
            // A reader that subtracts |CDELT| from CRVAL gets the true centre back: ra 150 with
            // cdelt1 -0.5 is written as 150.5.
            ra += std::fabs(p.cdelt1);
            de += std::fabs(p.cdelt2);
            double cdelt1 = p.cdelt1, cdelt2 = p.cdelt2;
            int dircpl = p.dircpl;
            fits_update_key_str(fp, "TYPPLATE", "QVT", "plate of the processing modules", &status);
            fits_update_key(fp, TDOUBLE, "CDELT1", &cdelt1, "", &status);
            fits_update_key(fp, TDOUBLE, "CDELT2", &cdelt2, "", &status);
            fits_update_key(fp, TINT, "DIRCPL", &dircpl, "", &status);
            // With a WCS the block below writes the same shifted CRVAL pair, so it is written here
            // just for a plate without one.
            if (!p.wcs) {
                fits_update_key(fp, TDOUBLE, "CRVAL1", &ra, "", &status);
                fits_update_key(fp, TDOUBLE, "CRVAL2", &de, "", &status);
            }
        }
        if (p.wcs) {
            // FITS pixels count from 1, so the centre of 256 columns is 128.5. An exact 0 can't be
            // asked for as a reference pixel.
            double crpix1 = p.crpix1 != 0 ? p.crpix1 : (f.width + 1) / 2.0;
            double crpix2 = p.crpix2 != 0 ? p.crpix2 : (f.height + 1) / 2.0;
            double cd[4] = {p.cd11, p.cd12, p.cd21, p.cd22};
            fits_update_key_str(fp, "CTYPE1", "RA---TAN", "", &status);
            fits_update_key_str(fp, "CTYPE2", "DEC--TAN", "", &status);
            fits_update_key(fp, TDOUBLE, "CRVAL1", &ra, "", &status);
            fits_update_key(fp, TDOUBLE, "CRVAL2", &de, "", &status);
            fits_update_key(fp, TDOUBLE, "CRPIX1", &crpix1, "", &status);
            fits_update_key(fp, TDOUBLE, "CRPIX2", &crpix2, "", &status);
            fits_update_key(fp, TDOUBLE, "CD1_1", &cd[0], "", &status);
            fits_update_key(fp, TDOUBLE, "CD1_2", &cd[1], "", &status);
            fits_update_key(fp, TDOUBLE, "CD2_1", &cd[2], "", &status);
            fits_update_key(fp, TDOUBLE, "CD2_2", &cd[3], "", &status);
        }
        // A QVT plate writes both lists to their ends, while another plate stops at the shorter
        // one: lengths 3 and 10 give all 13 keys in the first case and 3 pairs in the second.
        const size_t pairs = p.qvt ? std::max(p.co1.size(), p.co2.size()) : std::min(p.co1.size(), p.co2.size());
        for (size_t i = 0; i < pairs; ++i) {
            const std::string n = std::to_string(i + 1);
            double a = i < p.co1.size() ? p.co1[i] : 0, b = i < p.co2.size() ? p.co2[i] : 0;
            if (i < p.co1.size()) fits_update_key(fp, TDOUBLE, ("CO1_" + n).c_str(), &a, "", &status);
            if (i < p.co2.size()) fits_update_key(fp, TDOUBLE, ("CO2_" + n).c_str(), &b, "", &status);
        }
    }
    if (!status && f.width > 0 && f.height > 0) {
        Matrix2D<double> m = StoredFrame(f);
        fits_write_img(fp, TDOUBLE, 1, LONGLONG(m.size()), m.data, &status);
    }
    // Closing gets a status of its own, so the file is closed after an error too and the first
    // error is the one returned.
    int closeStatus = 0;
    fits_close_file(fp, &closeStatus);
    return status ? status : closeStatus;
}

Matrix2D<double> ReadImageDirect(const std::string& path) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (fits_open_diskfile(&fp, path.c_str(), READONLY, &status)) return Matrix2D<double>();
    int naxis = 0;
    long naxes[2] = {0, 0};
    fits_get_img_dim(fp, &naxis, &status);
    // Two axes are asked for, so for a cube the read below covers its first plane.
    fits_get_img_size(fp, 2, naxes, &status);
    // An empty primary HDU has no axes and gives an empty matrix, just like a read error.
    if (status || naxis < 1) {
        int s2 = 0;
        fits_close_file(fp, &s2);
        return Matrix2D<double>();
    }
    // A one-dimensional image becomes a single row.
    if (naxis == 1) naxes[1] = 1;
    Matrix2D<double> m{uint64_t(naxes[1]), uint64_t(naxes[0])};
    int anynul = 0;
    // The null pointer for the null value turns off the check for undefined pixels, so they come
    // through as stored.
    if (m.size() > 0) fits_read_img(fp, TDOUBLE, 1, LONGLONG(m.size()), nullptr, m.data, &anynul, &status);
    int s2 = 0;
    fits_close_file(fp, &s2);
    if (status) return Matrix2D<double>();
    return m;
}

// The text is the value field as CFITSIO returns it, so a string keeps its quotes. `found` tells a
// missing key from an empty value; a file that can't be opened counts as not found.
std::string ReadKeyDirect(const std::string& path, const std::string& key, bool* found) {
    if (found) *found = false;
    fitsfile* fp = nullptr;
    int status = 0;
    if (fits_open_diskfile(&fp, path.c_str(), READONLY, &status)) return "";
    char value[FLEN_VALUE] = "";
    char comment[FLEN_COMMENT] = "";
    fits_read_keyword(fp, key.c_str(), value, comment, &status);
    const bool ok = status == 0;
    int s2 = 0;
    fits_close_file(fp, &s2);
    if (found) *found = ok;
    return ok ? std::string(value) : std::string();
}

// Nothing is special to the shell inside single quotes except the quote itself, which closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

int RunTool(const std::string& commandLine) {
    const int r = std::system(commandLine.c_str());
    if (r == -1) return -1;
    // system() returns a wait status, not the exit code, so it has to be unpacked. A command the
    // shell can't find gives 127, and a shell ended by a signal gives -1.
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

bool ToolAvailable(const std::string& program) {
    return RunTool("command -v " + ShellQuote(program) + " >/dev/null 2>&1") == 0;
}

// Keeps the order and any duplicates. Names are compared over the full eight columns with their
// padding, except NAXIS, which matches as a prefix to take in NAXIS1, NAXIS2 and so on.
std::vector<std::string> KeptCards(const std::vector<std::string>& cards) {
    std::vector<std::string> kept;
    for (const std::string& card : cards) {
        const std::string key = card.substr(0, std::min<size_t>(8, card.size()));
        const bool structural = key == "SIMPLE  " || key == "XTENSION" || key == "BITPIX  " ||
                                key.rfind("NAXIS", 0) == 0 || key == "EXTEND  " || key == "PCOUNT  " ||
                                key == "GCOUNT  ";
        const bool standard = card.rfind("COMMENT   FITS (Flexible Image Transport System)", 0) == 0 ||
                              card.rfind("COMMENT   and Astrophysics', volume 376", 0) == 0;
        if (!structural && !standard) kept.push_back(card);
    }
    return kept;
}

int WriteImageAfterTable(const std::string& plain, const std::string& out) {
    fitsfile* in = nullptr;
    fitsfile* fp = nullptr;
    int status = 0;
    // `out` is deleted before `plain` is opened, so the two must be different files. This overload
    // throws when the removal fails, though not when the file is absent.
    std::filesystem::remove(out);
    if (fits_open_diskfile(&in, plain.c_str(), READONLY, &status)) return status;
    fits_create_diskfile(&fp, out.c_str(), &status);
    // Zero axes make a primary HDU without data, which the table and the copied image can follow
    // as extensions.
    fits_create_img(fp, BYTE_IMG, 0, nullptr, &status);
    char name[] = "n", form[] = "1J";
    char* names[] = {name};
    char* forms[] = {form};
    fits_create_tbl(fp, BINARY_TBL, 2, 1, names, forms, nullptr, "T", &status);
    // Copies the HDU that `in` is positioned on, its primary after opening; CFITSIO turns it into
    // an image extension because it is not first in the new file.
    fits_copy_hdu(in, fp, 0, &status);
    int closing = 0;
    // `fp` is still null when creation failed, while `in` is open by now in either case.
    if (fp) fits_close_file(fp, &closing);
    fits_close_file(in, &closing);
    return status ? status : closing;
}

// The verdict comes from the summary line of the report, not from the exit status. If fitsverify
// can't be run, that line is missing and the answer is false. The report is kept in a temporary
// file beside `path`, so that directory must be writable and two calls on one path must not
// overlap.
bool FitsVerifyOk(const std::string& path, std::string* output) {
    const std::string tmp = path + ".fitsverify.txt";
    RunTool("fitsverify " + ShellQuote(path) + " >" + ShellQuote(tmp) + " 2>&1");
    std::string text;
    if (FILE* fp = std::fopen(tmp.c_str(), "rb")) {
        std::array<char, 4096> buf;
        size_t n = 0;
        while ((n = std::fread(buf.data(), 1, buf.size(), fp)) > 0) text.append(buf.data(), n);
        std::fclose(fp);
    }
    std::remove(tmp.c_str());
    if (output) *output = text;
    return text.find("Verification found 0 warning(s) and 0 error(s)") != std::string::npos;
}

}  // namespace orvextest
