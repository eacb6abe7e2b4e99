#pragma once
// Helpers for the tests that run the built zembra: task files, the run itself, result
// files and FITS read-back through plain CFITSIO.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/io/ResultFile.h"

extern char** environ;

namespace zembratest {

inline const std::string kZembra = ORVEX_BINARY_DIR "/bin/zembra";

// Exit code of zembra run with these arguments; -1 when it did not exit normally.
// peakKb, when given, receives the run's peak resident memory.
inline int RunZembra(const std::vector<std::string>& args, long* peakKb = nullptr) {
    std::vector<std::string> all{kZembra};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kZembra.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int st = 0;
    struct rusage use {};
    if (wait4(pid, &st, 0, &use) != pid) return -1;
    if (peakKb) *peakKb = use.ru_maxrss;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// A task as the viewer writes it; an empty list still writes its element.
inline std::string TaskXml(const std::string& mode, const std::string& resPath, const std::vector<std::string>& inputs,
                           const std::vector<std::string>& outputs) {
    std::string x = "<?xml version=\"1.0\" ?>\n<PackPattern>\n";
    x += "  <Mode>" + XmlEscape(mode) + "</Mode>\n";
    x += "  <ResPath>" + XmlEscape(resPath) + "</ResPath>\n";
    x += "  <FitsList>\n";
    for (const auto& p : inputs) x += "    <input><string>" + XmlEscape(p) + "</string></input>\n";
    x += "  </FitsList>\n  <OutputFitsList>\n";
    for (const auto& p : outputs) x += "    <output><string>" + XmlEscape(p) + "</string></output>\n";
    x += "  </OutputFitsList>\n</PackPattern>\n";
    return x;
}

// Writes the task into the folder as "zembra.xml", runs zembra on it and returns the
// results read back from the task's result path (asserting exit code 0).
inline std::vector<TFuncRes> RunTask(const orvextest::TempDir& dir, const std::string& mode,
                                     const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                                     const std::string& resName = "zembra.result") {
    const std::string task = dir.file("zembra.xml");
    const std::string res = dir.file(resName);
    orvextest::WriteAll(task, TaskXml(mode, res, inputs, outputs));
    EXPECT_EQ(RunZembra({task}), 0);
    if (!std::filesystem::exists(res)) {
        ADD_FAILURE() << "no result file " << res;
        return {};
    }
    return vastrelUtils::lArrResXML(res);
}

inline std::string Description(int status, const std::string& sep, const std::string& path) {
    return "IOFITS code= " + std::to_string(status) + sep + path;
}

// The first HDU holding an image with pixels, read through CFITSIO (which unpacks a
// tile-compressed one): its physical pixel values and the header records that are
// neither structural nor compression nor checksum keys.
struct FirstImage {
    int status = 0;
    int hdu = 0;
    bool compressed = false;
    int bitpix = 0;
    std::vector<long> naxes;
    std::vector<double> pixels;
    std::vector<std::string> cards;
    std::string Key(const std::string& name) const {
        for (const auto& c : cards)
            if (c.compare(0, 8, (name + "        ").substr(0, 8)) == 0) return c;
        return "";
    }
};

inline FirstImage ReadFirstImage(const std::string& path) {
    FirstImage im;
    fitsfile* fp = nullptr;
    int& s = im.status;
    if (fits_open_diskfile(&fp, path.c_str(), READONLY, &s)) return im;
    for (;;) {
        int type = 0, naxis = 0, bitpix = 0;
        long ax[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
        if (fits_get_hdu_type(fp, &type, &s)) break;
        if (type == IMAGE_HDU && !fits_get_img_param(fp, 9, &bitpix, &naxis, ax, &s) && naxis > 0) {
            long n = 1;
            for (int i = 0; i < naxis; ++i) n *= ax[i];
            if (n > 0) {
                fits_get_hdu_num(fp, &im.hdu);
                im.compressed = fits_is_compressed_image(fp, &s) != 0;
                im.bitpix = bitpix;
                im.naxes.assign(ax, ax + naxis);
                im.pixels.resize(size_t(n));
                int anynul = 0;
                fits_read_img(fp, TDOUBLE, 1, n, nullptr, im.pixels.data(), &anynul, &s);
                int nkeys = 0;
                fits_get_hdrspace(fp, &nkeys, nullptr, &s);
                char card[FLEN_CARD];
                for (int i = 1; i <= nkeys && !s; ++i) {
                    fits_read_record(fp, i, card, &s);
                    const int cls = fits_get_keyclass(card);
                    if (cls > TYP_CMPRS_KEY && cls != TYP_CKSUM_KEY) im.cards.push_back(card);
                }
                break;
            }
        }
        if (s) break;
        if (fits_movrel_hdu(fp, 1, nullptr, &s)) break;
    }
    int cs = 0;
    fits_close_file(fp, &cs);
    return im;
}

// Names in a folder, sorted.
inline std::vector<std::string> Listing(const orvextest::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zembratest
