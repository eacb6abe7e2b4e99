// FFT plan store: plan folder, wisdom file written once and imported later, nothing on
// disk without a base folder; large plans reused on several arrays.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/correlation/PlanStore.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.141592653589793;

struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using CArray = std::unique_ptr<fftw_complex, FftwFree>;

CArray Make(size_t n) {
    auto* p = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    for (size_t i = 0; i < n; ++i) p[i][0] = p[i][1] = 0.0;
    return CArray(p);
}

// Plans of one setPlanFFTW call with the arrays they were made on.
struct Plans {
    int Fx, Fy;
    CArray in, out;
    fftw_plan forward = nullptr, backward = nullptr;
    Plans(const std::string& base, int fx, int fy)
        : Fx(fx), Fy(fy), in(Make(size_t(fx) * fy)), out(Make(size_t(fx) * fy)) {
        vastrelMath::setPlanFFTW(base, Fx, Fy, in.get(), out.get(), forward, backward);
    }
    ~Plans() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
    }
};

// The forward plan turns a wave of 3 cycles along the columns and 5 along the rows of a
// row-major Fy x Fx grid into one spike at (row 5, column 3).
void ExpectGridOrientation(const Plans& p) {
    ASSERT_NE(p.forward, nullptr);
    ASSERT_NE(p.backward, nullptr);
    const size_t n = size_t(p.Fx) * p.Fy;
    CArray wave = Make(n), spectrum = Make(n);
    for (int r = 0; r < p.Fy; ++r)
        for (int c = 0; c < p.Fx; ++c) {
            const auto v = std::polar(1.0, 2 * kPi * (3.0 * c / p.Fx + 5.0 * r / p.Fy));
            wave.get()[size_t(r) * p.Fx + c][0] = v.real();
            wave.get()[size_t(r) * p.Fx + c][1] = v.imag();
        }
    fftw_execute_dft(p.forward, wave.get(), spectrum.get());
    const size_t spike = size_t(5) * p.Fx + 3;
    EXPECT_NEAR(spectrum.get()[spike][0], double(n), 1e-6 * n);
    double rest = 0;
    for (size_t k = 0; k < n; ++k)
        if (k != spike) rest = std::max(rest, std::hypot(spectrum.get()[k][0], spectrum.get()[k][1]));
    EXPECT_LT(rest, 1e-6 * n);
}

std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ExportedWisdom() {
    char* s = fftw_export_wisdom_to_string();
    std::string text = s ? s : "";
    fftw_free(s);
    return text;
}

class PlanStore : public ::testing::Test {
protected:
    void TearDown() override { fftw_cleanup(); }
    orvextest::TempDir tmp;
};

TEST_F(PlanStore, EmptyOrMissingBaseFolderTouchesNoDisk) {
    bool usable = true;
    EXPECT_EQ(vastrelMath::checkDirPlan("", usable), "");
    EXPECT_FALSE(usable);

    // Run from inside the temporary folder so that a relative "planfftw" would show up.
    const fs::path old = fs::current_path();
    fs::current_path(tmp.path());
    {
        Plans p("", 768, 904);
        ExpectGridOrientation(p);
        Plans q(tmp.file("missing"), 12, 10);
        ExpectGridOrientation(q);
    }
    fs::current_path(old);
    EXPECT_TRUE(Listing(tmp.path()).empty());

    // A base that is a file is no folder either.
    orvextest::WriteAll(tmp.file("plain"), "x");
    EXPECT_EQ(vastrelMath::checkDirPlan(tmp.file("plain"), usable), "");
    EXPECT_FALSE(usable);
}

TEST_F(PlanStore, PlanFolderWithOrWithoutTrailingSlash) {
    const fs::path base = tmp.path() / "x";
    fs::create_directory(base);
    bool usable = false;
    const std::string folder = vastrelMath::checkDirPlan(base.string(), usable);
    EXPECT_EQ(folder, base.string() + "/planfftw/");
    EXPECT_TRUE(usable);
    EXPECT_TRUE(fs::is_directory(base / "planfftw"));
    bool again = false;
    EXPECT_EQ(vastrelMath::checkDirPlan(base.string() + "/", again), folder);
    EXPECT_TRUE(again);
}

TEST_F(PlanStore, WisdomWrittenOnceThenImported) {
    const fs::path base = tmp.path() / "x";
    fs::create_directory(base);
    const fs::path file = base / "planfftw" / "768x904.wp";
    {
        Plans p(base.string(), 768, 904);
        ExpectGridOrientation(p);
    }
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string written = orvextest::ReadAll(file.string());
    EXPECT_EQ(written.rfind("(fftw-3", 0), 0u) << written.substr(0, 40);
    EXPECT_EQ(Listing(base / "planfftw"), std::vector<std::string>{"768x904.wp"});

    // Put wisdom of another size in its place: a later call must read it in and leave
    // the file as it is.
    fftw_forget_wisdom();
    {
        CArray a = Make(77), b = Make(77);
        fftw_plan other = fftw_plan_dft_2d(7, 11, a.get(), b.get(), FFTW_FORWARD, FFTW_ESTIMATE);
        fftw_destroy_plan(other);
    }
    const std::string stored = ExportedWisdom();
    ASSERT_NE(stored.find("\n  ("), std::string::npos);
    orvextest::WriteAll(file.string(), stored);
    fftw_forget_wisdom();
    {
        Plans p(base.string(), 768, 904);
        ExpectGridOrientation(p);
    }
    EXPECT_EQ(orvextest::ReadAll(file.string()), stored);
    const std::string memory = ExportedWisdom();
    std::istringstream lines(stored);
    std::string line;
    int entries = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("  (", 0) != 0) continue;
        ++entries;
        EXPECT_NE(memory.find(line), std::string::npos) << "not imported: " << line;
    }
    EXPECT_GT(entries, 0);
}

TEST_F(PlanStore, EmptyFileReplacedUnreadableWisdomKept) {
    const fs::path base = tmp.path() / "x";
    fs::create_directories(base / "planfftw");
    const fs::path file = base / "planfftw" / "16x12.wp";
    orvextest::WriteAll(file.string(), "");
    {
        Plans p(base.string(), 16, 12);
        ExpectGridOrientation(p);
    }
    const std::string written = orvextest::ReadAll(file.string());
    EXPECT_EQ(written.rfind("(fftw-3", 0), 0u);

    // Text FFTW cannot parse is ignored, and the file kept.
    orvextest::WriteAll(file.string(), "not wisdom\n");
    {
        Plans p(base.string(), 16, 12);
        ExpectGridOrientation(p);
    }
    EXPECT_EQ(orvextest::ReadAll(file.string()), "not wisdom\n");
    EXPECT_EQ(Listing(base / "planfftw"), std::vector<std::string>{"16x12.wp"});
}

TEST_F(PlanStore, UnusablePlanFolderOnlyMeansNoWisdom) {
    // "planfftw" taken by a plain file: no folder can be made there.
    const fs::path base = tmp.path() / "x";
    fs::create_directory(base);
    orvextest::WriteAll((base / "planfftw").string(), "keep");
    bool usable = true;
    EXPECT_EQ(vastrelMath::checkDirPlan(base.string(), usable), base.string() + "/planfftw/");
    EXPECT_FALSE(usable);
    {
        Plans p(base.string(), 20, 18);
        ExpectGridOrientation(p);
    }
    EXPECT_EQ(orvextest::ReadAll((base / "planfftw").string()), "keep");
    EXPECT_EQ(Listing(base), std::vector<std::string>{"planfftw"});
}

TEST_F(PlanStore, LargePlansServeManyArraysAndAreFreed) {
    // The fragment size of a 2672 x 1500 frame: one pair of plans for every part.
    const int Fx = 768, Fy = 910;
    const size_t n = size_t(Fx) * Fy;
    Plans p(tmp.str(), Fx, Fy);
    ExpectGridOrientation(p);
    for (unsigned part = 0; part < 3; ++part) {
        CArray frag = Make(n), spectrum = Make(n), back = Make(n);
        for (size_t k = 0; k < n; ++k) frag.get()[k][0] = std::sin(0.001 * double(k) * (part + 1)) + part;
        fftw_execute_dft(p.forward, frag.get(), spectrum.get());
        EXPECT_NEAR(spectrum.get()[0][0], [&] {
            double s = 0;
            for (size_t k = 0; k < n; ++k) s += frag.get()[k][0];
            return s;
        }(), 1e-6 * n);
        fftw_execute_dft(p.backward, spectrum.get(), back.get());
        double err = 0;
        for (size_t k = 0; k < n; ++k)
            err = std::max(err, std::fabs(back.get()[k][0] / double(n) - frag.get()[k][0]));
        EXPECT_LT(err, 1e-12) << "part " << part;
    }
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "planfftw" / "768x910.wp"));
}

}  // namespace
