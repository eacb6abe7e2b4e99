/*
 * Writes and reads text parameter files in which a value is known by its line number alone, and
 * reads the result line left by a program. sParamFastObjVastrel2 saves the blobs of the frames to
 * binary files and passes their paths to sParamFAST, which writes each value followed by "//" and
 * a note. LTextParamForSearchFastAstroObj reads that layout back, so the line order must change in
 * both together. lParHOKv2 reads a different layout by the same principle.
 */
#include "vastrel/formats/ModuleParams.h"

#include <cstddef>

#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

// Line k of the list; a line the file lacks reads as empty.
const std::string& LineAt(const std::vector<std::string>& lines, std::size_t k) {
    // Static, because the caller receives a reference that has to outlive this call.
    static const std::string kNone;
    return k < lines.size() ? lines[k] : kNone;
}

// A value line: the text before its comment.
std::string Value(const std::string& line) { return line.substr(0, line.find("//")); }

// A list of count entries, each a line of the file, is sized only when the file could hold
// it: at least a line feed per entry. Entries of lines the file lacks stay empty, so a
// short file still reads; a count beyond the file's size is a damaged file (code 5).
std::size_t CheckedCount(int32_t count, const std::vector<std::string>& lines, const std::string& path) {
    if (count <= 0) return 0;
    std::size_t bytes = 0;
    for (const std::string& l : lines) bytes += l.size() + 1;
    // Lines of 3 and 5 characters make 4 + 6 = 10 bytes, so a count of 10 passes and 11 is
    // refused. This keeps a garbled count from asking for a huge allocation.
    if (static_cast<std::size_t>(count) > bytes) ThrowErrCode(5, path);
    return static_cast<std::size_t>(count);
}

bool IsWholeNumber(const std::string& s) {
    // One leading sign is stepped over. An empty text or a sign alone leaves no digits and is
    // refused by the next test.
    std::size_t i = s.empty() || (s[0] != '+' && s[0] != '-') ? 0 : 1;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

void sParamFAST(const std::string& path, const std::string& header, const std::string& pathOUT,
                const std::string& pathRes, const TPorogs& porogs, int frames, double exposure, int width,
                int height, int framesForTrack, const std::vector<std::string>& blobPaths) {
    const TVO& vo = porogs.VO;
    const TDevVO& dev = porogs.DevVO;
    // The reader cuts a line at its first "//", so a value, paths included, must not contain that
    // pair itself.
    std::vector<std::string> lines{
        header,
        IntToStr(frames) + "//All frames",
        IntToStr(framesForTrack) + "//Tress Num Frames for make track",
        IntToStr(dev.NumFramesForTie) + "//Num Frames for Tie",
        IntToStr(dev.NumFramesForRejectBranch) + "//Num Frames for Reject Branch",
        FloatToStr(vo.MinSpeed) + "//Tress min speed",
        FloatToStr(vo.speedlimit) + "//Tress max speed",
        FloatToStr(vo.dispersion_xy) + "//Tress XY variance",
        FloatToStr(vo.dispersion_mag) + "//Tress mag variance",
        FloatToStr(vo.corr_meaangle_traangle) + "//correspondence of the measurement angle and the trajectory angle",
        FloatToStr(vo.rms_angle) + "//Tress RMS angle of blobs for track",
        FloatToStr(vo.confstrobe) + "//Tress RES. for Strob2",
        FloatToStr(dev.RMSForLengthBlobs) + "//Tress RMS for length blobs",
        IntToStr(width) + "//frame width",
        IntToStr(height) + "//frame height",
        FloatToStr(exposure) + "//exposure time",
        FloatToStr(dev.KoefLengthOfBlob) + "//Koef. length of blob",
        FloatToStr(dev.ResidualAngleDublTrack) + "//residual angle for delete dubl track",
        FloatToStr(dev.ResidualVelocityDublTrack) + "//residual velosity for delete dubl track",
        FloatToStr(dev.ResidualPositionDublTrack) + "//residual position for delete dubl track",
        BoolToStr(vo.use_find_orb) + "//useFind_Orb",
        FloatToStr(vo.thresh_find_orb) + "//threshResRADEC",
        porogs.Exe.FindOrbPath + "//pathFindOrb",
        pathOUT + "//pathOUT",
        porogs.Input.LogPath + "//pathLog",
        pathRes + "//pathRes",
    };
    for (std::size_t i = 0; i < blobPaths.size(); ++i)
        lines.push_back(blobPaths[i] + "//path for " + std::to_string(i) + " frames blobs");
    Write(path, lines);
}

// Blob paths are appended to blobPaths and the whole list is written, while the frame count comes
// from frames. The list should therefore be empty on entry, or paths and count disagree.
void sParamFastObjVastrel2(const std::string& path, const std::string& header, const std::string& pathOUT,
                           const std::string& pathRes, const TPorogs& porogs, const std::vector<THeadBlobs>& frames,
                           int framesForTrack, std::vector<std::string>& blobPaths) {
    // A bare file name lies in the current folder: its blob files too.
    const std::string folder =
        path.find_first_of("/\\") == std::string::npos ? std::string() : ExtractPath(path) + Slash;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string name = folder + "blobFast_" + std::to_string(i) + ".bin";
        blobPaths.push_back(name);
        sBlobFastVO(name, TRecLabelPervichkaToTVOBlob(frames[i].Blobs));
    }
    // The first frame's exposure and size stand for the whole series. Without frames the values of
    // a default TFitHead are written.
    const TFitHead first = frames.empty() ? TFitHead() : frames.front().Head;
    sParamFAST(path, header, pathOUT, pathRes, porogs, static_cast<int>(frames.size()), first.ExposureTime,
               first.NAXIS1, first.NAXIS2, framesForTrack, blobPaths);
}

TParamFastObj LTextParamForSearchFastAstroObj(const std::string& path) {
    const std::vector<std::string> lines = ReadFromFile(path);
    TParamFastObj p;
    // These three helpers assign only when the line exists, so a shorter file leaves the remaining
    // fields at their initial values.
    auto text = [&](std::size_t k, std::string& out) {
        if (k < lines.size()) out = Value(lines[k]);
    };
    auto whole = [&](std::size_t k, int32_t& out) {
        if (k < lines.size()) out = CStrToI(Value(lines[k]));
    };
    auto real = [&](std::size_t k, double& out) {
        if (k < lines.size()) out = CStrToD(Value(lines[k]));
    };
    whole(1, p.AllFrames);
    whole(2, p.NumFramesTrack);
    whole(3, p.NumFramesTie);
    whole(4, p.NumFramesReject);
    real(5, p.MinSpeed);
    real(6, p.MaxSpeed);
    real(7, p.VarianceXY);
    real(8, p.VarianceMag);
    real(9, p.AngleCorrespondence);
    real(10, p.RmsAngle);
    real(11, p.ResStrob2);
    real(12, p.RmsLength);
    whole(13, p.FrameWidth);
    whole(14, p.FrameHeight);
    real(15, p.Exposure);
    real(16, p.KoefLength);
    real(17, p.ResidAngle);
    real(18, p.ResidVelocity);
    real(19, p.ResidPosition);
    if (lines.size() > 20) p.UseFindOrb = StrToBool(Value(lines[20]));
    real(21, p.ThreshResRADEC);
    text(22, p.PathFindOrb);
    text(23, p.PathOUT);
    text(24, p.PathLog);
    text(25, p.PathRes);
    p.BlobPaths.resize(CheckedCount(p.AllFrames, lines, path));
    for (std::size_t i = 0; i < p.BlobPaths.size(); ++i) text(26 + i, p.BlobPaths[i]);
    return p;
}

// Unlike the reader above, this one hands whole lines to the number conversions without cutting a
// comment, and an absent line is converted as empty text. The fields are not in line order, so
// each index has to be checked on its own.
TParHOKv2 lParHOKv2(const std::string& path) {
    const std::vector<std::string> lines = ReadFromFile(path);
    auto whole = [&](std::size_t k) { return CStrToI(LineAt(lines, k)); };
    auto real = [&](std::size_t k) { return CStrToD(LineAt(lines, k)); };
    TParHOKv2 p;
    p.HokText1 = LineAt(lines, 0);
    p.HokText2 = LineAt(lines, 22);
    p.HokInt1 = whole(2);
    p.HokInt2 = whole(3);
    p.HokInt3 = whole(5);
    p.HokInt4 = whole(4);
    p.HokInt5 = whole(13);
    p.HokInt6 = whole(12);
    p.HokInt7 = whole(7);
    p.HokInt8 = whole(19);
    p.HokInt9 = whole(10);
    p.HokInt10 = whole(9);
    p.HokReal1 = real(8);
    p.HokReal2 = real(15);
    p.HokReal3 = whole(20);
    p.HokReal4 = real(18);
    p.HokReal5 = real(6);
    p.HokReal6 = real(16);
    p.ValueCount = whole(1);
    p.HokInt11 = whole(11);
    p.HokInt12 = whole(14);
    p.HokReal7 = real(17);
    p.HokReal8 = real(21);
    p.Values.resize(CheckedCount(p.ValueCount, lines, path));
    for (std::size_t i = 0; i < p.Values.size(); ++i) p.Values[i] = real(24 + i);
    return p;
}

// Only the last line counts, and in it the third token. From "a b Code=0//Done//x" come the code 0
// and the text "Done". A missing file gives -1 and an unreadable result gives the error of code 5,
// so callers can tell the two apart.
TFuncRes LoadResultExe(const std::string& path) {
    if (!FileExists(path)) {
        TFuncRes missing;
        missing.code = -1;
        missing.text = "errNoFileResult";
        missing.comment = "errNoFileResult";
        return missing;
    }
    const std::vector<std::string> lines = ReadFromFile(path);
    if (lines.empty()) return GetErrCode(5, path);
    const std::vector<std::string> tokens = split(" ", lines.back(), true);
    if (tokens.size() < 3) return GetErrCode(5, path);
    const std::string& token = tokens[2];
    const auto slashes = token.find("//");
    const std::string head = token.substr(0, slashes);
    static const std::string kCode = "Code=";
    // The order of the tests matters: the prefix must match before the text after it is cut out,
    // since substr throws when it starts beyond the end. Returning here also keeps npos out of the
    // addition below.
    if (slashes == std::string::npos || head.compare(0, kCode.size(), kCode) != 0 ||
        !IsWholeNumber(head.substr(kCode.size()))) {
        return GetErrCode(5, path);
    }
    const std::string rest = token.substr(slashes + 2);
    TFuncRes res;
    res.code = CStrToI(head.substr(kCode.size()));
    // The text ends at the next "//", or runs to the end of the token when there is none.
    res.text = rest.substr(0, rest.find("//"));
    return res;
}

}  // namespace vastrelUtils
