// An outside processing module in its smallest form: one frame through the automatic
// processing (FullBranch::Execute), its results read back and listed. A module of its own
// would load the user's settings (vastrelUtils::LoadUserConf) where this one keeps the
// defaults. Only the public headers of the library and the measurement core are used.
//
// usage: processing_module_example FRAME FOLDER
// Writes results.blob, segments.pixobj and processing.log into FOLDER (which must exist)
// and the frame's statistics (SIGMBLOB, FWHMBLOB, MEAN-ADU, ...) into FRAME's header.
// Prints "code 0" and one line per object measured, or the failure's code and texts on
// standard error. Exit status: 0 processed, 1 the processing failed, 2 usage.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "measure/detection/FittingLog.h"
#include "measure/detection/FrameProcessing.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/text/Enums.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: processing_module_example FRAME FOLDER\n");
        return 2;
    }
    const std::string frame = argv[1], folder = argv[2];

    TPorogs settings;  // the defaults; DontCreateTmp stays on, so no diagnostic files
    settings.Input.FitPath = frame;
    settings.Input.BlobPath = folder + "/results.blob";
    settings.Input.PixObjPath = folder + "/segments.pixobj";
    settings.Input.LogPath = folder + "/processing.log";

    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(settings.Input.LogPath);
    TFuncRes result;
    try {
        result = FullBranch::Execute(logger, settings, {});
    } catch (const VastrelException& e) {
        // The library's failures: a missing or unreadable frame, settings it cannot run
        // with, a frame too empty to learn its star image from, a file it cannot write.
        result = vastrelUtils::GetErrCode(e.getCode(), e.getComment());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "code -1000: %s\n", e.what());
        return 1;
    }
    if (result.code != 0) {
        std::fprintf(stderr, "code %d: %s: %s\n", int(result.code), result.text.c_str(), result.comment.c_str());
        return 1;
    }

    // One record per segment; the members of a combined segment follow it and name it in
    // id_stroke, so an object is a record of code ok that is no member.
    const std::vector<VihodFullBranch_file> records = vastrelUtils::lVihodFullBranch_file(settings.Input.BlobPath);
    std::printf("code 0\n");
    int objects = 0;
    for (const VihodFullBranch_file& r : records) {
        if (r.Code != bcOk || r.id_stroke != -1) continue;
        ++objects;
        std::printf("object %.3f %.3f snr %.1f %s\n", r.X, r.Y, r.SN, vastrelUtils::TypeBlobToStr(r.Model).c_str());
    }
    std::printf("records %zu objects %d\n", records.size(), objects);
    return 0;
}
