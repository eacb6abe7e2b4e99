#include "Zembra.h"

#include <fitsio.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vastrel/fits/FitsCompress.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/files/Replace.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/text/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOk = 0;
constexpr int kNoFile = 4;
constexpr int kUnpackError = 1200;
constexpr int kPackError = 1201;
constexpr int kFormatError = 1202;
constexpr int kPacked = 1203;
constexpr int kNotPacked = 1204;
constexpr int kBadTask = 1205;

std::string FitsFailure(int status, const std::string& separator, const std::string& path) {
    return "IOFITS code= " + vastrelUtils::IntToStr(status) + separator + path;
}

// A file's failure, also said on standard error: the result file is the only other place,
// and it may not be read.
TFuncRes Failure(int code, const std::string& description) {
    const TFuncRes r = vastrelUtils::GetErrCode(code, description);
    std::fprintf(stderr, "zembra: code %d, %s: %s\n", code, r.text.c_str(), description.c_str());
    return r;
}

// Both conversions write a new file beside the output and give it the output's name only
// once it is whole on the disk: a failed conversion (a full disk, a bad input) leaves
// whatever had that name before as it was, and its result line says that it failed.
int ConvertBeside(const std::string& input, const std::string& output, vastrelUtils::TFitsCopyBuffer& buffer,
                  void (*convert)(const std::string&, const std::string&, int&, vastrelUtils::TFitsCopyBuffer&)) {
    vastrelUtils::FileReplacement out(output);
    if (!out.opened()) return FILE_NOT_CREATED;
    // CFITSIO creates its file itself and refuses one that exists.
    out.releaseName();
    int status = 0;
    convert(input, out.tempPath(), status, buffer);
    if (status == 0 && !out.commit()) status = FILE_NOT_CREATED;
    return status;
}

// A target that names the input (by the same or another spelling) is packed in place.
int PackOne(const std::string& input, const std::string& output, vastrelUtils::TFitsCopyBuffer& buffer) {
    const int status = vastrelUtils::FirstImageStatus(input);
    if (status == END_OF_FILE) return status;
    return ConvertBeside(input, output, buffer, vastrelUtils::ToCompressFit_v2);
}

int UnpackOne(const std::string& input, const std::string& output, vastrelUtils::TFitsCopyBuffer& buffer) {
    int status = vastrelUtils::FirstImageStatus(input);
    if (status == END_OF_FILE) return status;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(output, ec))) {
        // An existing target, the input included, is refused by the copy and kept.
        vastrelUtils::UncompressFit_v2(input, output, status, buffer);
        return status;
    }
    return ConvertBeside(input, output, buffer, vastrelUtils::UncompressFit_v2);
}

bool PairedListsOk(const T_PACK& pack) {
    return !pack.FitsList.empty() && !pack.OutputFitsList.empty() &&
           pack.FitsList.size() == pack.OutputFitsList.size();
}

void SaveRejected(const T_PACK& pack) {
    vastrelUtils::SaveLogCode(pack.ResPath, std::vector<TFuncRes>{vastrelUtils::GetErrCode(kBadTask, "")});
}

// One conversion per input/output pair, one result line per pair. The pixels of every
// file pass through one buffer, allocated once for the task.
void ConvertPairs(const T_PACK& pack,
                  int (*convert)(const std::string&, const std::string&, vastrelUtils::TFitsCopyBuffer&),
                  int failureCode) {
    if (!PairedListsOk(pack)) return SaveRejected(pack);
    vastrelUtils::TFitsCopyBuffer buffer;
    std::vector<TFuncRes> results;
    for (size_t i = 0; i < pack.FitsList.size(); ++i) {
        const std::string& input = pack.FitsList[i];
        const int status = convert(input, pack.OutputFitsList[i], buffer);
        results.push_back(status == 0 ? vastrelUtils::GetErrCode(kOk, "")
                                      : Failure(failureCode, FitsFailure(status, "  ", input)));
    }
    vastrelUtils::SaveLogCode(pack.ResPath, results);
}

}  // namespace

void pStartUnPack(const std::string& taskPath) {
    if (!taskPath.empty()) pStartTaskUnPack(taskPath);
}

void pStartTaskUnPack(const std::string& taskPath) {
    T_PACK pack;
    vastrelUtils::lPACKxml(taskPath, pack);
    if (pack.Mode == "UNPACK")
        pUnPack(pack);
    else if (pack.Mode == "PACK")
        pToPack(pack);
    else if (pack.Mode == "ISPACK")
        pISPack(pack);
}

void pUnPack(T_PACK pack) { ConvertPairs(pack, UnpackOne, kUnpackError); }

void pToPack(T_PACK pack) { ConvertPairs(pack, PackOne, kPackError); }

void pISPack(T_PACK pack) {
    if (pack.FitsList.empty()) return SaveRejected(pack);
    std::vector<TFuncRes> results;
    for (const std::string& input : pack.FitsList) {
        if (!vastrelUtils::FileExists(input)) {
            results.push_back(Failure(kNoFile, input));
            continue;
        }
        bool packed = false;
        const int status = vastrelUtils::isCompressFit_v2(input, packed);
        if (status != 0)
            results.push_back(Failure(kFormatError, FitsFailure(status, " ", input)));
        else
            results.push_back(vastrelUtils::GetErrCode(packed ? kPacked : kNotPacked, input));
    }
    vastrelUtils::SaveLogCode(pack.ResPath, results);
}
