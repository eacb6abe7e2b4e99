// Task files of the detection and preprocessing modules.
#include "ModuleTaskFile.h"
#include "vastrel/config/ModuleTasks.h"
#include "vastrel/files/Paths.h"

namespace vastrelUtils {

using namespace moduletask;

// Nests a single peak as Fitting, Peaks, Peak, building from the inside outwards. A position of
// 120, 85 becomes one Peak holding X 120 and Y 85. Returns 0 when the file was written and 1 when
// it was not.
int sThresPeakXML(const std::string& path, int32_t X, int32_t Y) {
    TaskFile file(path, "Fitting");
    Container peaks = NewContainer("Peaks");
    Container peak = NewContainer("Peak");
    Int(peak.get(), "X", X);
    Int(peak.get(), "Y", Y);
    Add(peaks.get(), std::move(peak));
    Add(file.Root(), std::move(peaks));
    return file.SaveCode();
}

int sParamFittXML(const std::string& path, const std::string& IDFrame, bool DetectBadPix,
                  const std::string& ConfigVastrelPath, const std::string& fitFrame,
                  const std::vector<std::string>& subtractFrames, const std::string& LogPath,
                  const std::string& ResPath, const std::string& SeriePath) {
    TaskFile file(path, "VastrelSettings");
    Container fitting = NewContainer("Fitting");
    Container fits = NewContainer("FitsList");
    Text(fits.get(), "string", fitFrame);
    // These frames share the list with the fitted frame and differ only by element name. Two of
    // them give one string followed by two stringSubStract; with none, the list holds the string
    // alone.
    for (const std::string& s : subtractFrames) Text(fits.get(), "stringSubStract", s);
    Add(fitting.get(), std::move(fits));
    // Taken after FitsList was linked, so the list stays the first child of Fitting and the
    // settings follow it. The element survives the later move into the document; only the
    // unique_ptr is emptied.
    TiXmlElement* f = fitting.get();
    Text(f, "IDFrame", IDFrame);
    Flag(f, "DetectBadPix", DetectBadPix);
    Text(f, "ConfigVastrelPath", ConfigVastrelPath);
    Text(f, "SeriePath", SeriePath);
    Text(f, "ResPath", ResPath);
    Text(f, "LogPath", LogPath);
    Add(file.Root(), std::move(fitting));
    return file.SaveCode();
}

int sThresIntraXML(const std::string& path, const std::string& ConfigVastrelPath, const std::string& ResPath,
                   const std::string& LogPath, const std::string& PIDPath, const std::string& frame) {
    TaskFile file(path, "VastrelPattern");
    TiXmlElement* root = file.Root();
    Text(root, "ProcessingType", "PO");
    // One frame is still wrapped in a list, the same shape sThresInterXML writes for many.
    // LThresIntraXML looks it up by these two names, so renaming either here means changing the
    // reader too.
    TextList(root, "FitsList", "string", {frame});
    Text(root, "ConfigVastrelPath", ConfigVastrelPath);
    Text(root, "ResPath", ResPath);
    Text(root, "LogPath", LogPath);
    Text(root, "PIDPath", PIDPath);
    return file.SaveCode();
}

int sThresInterXML(const std::string& path, const std::string& ProcessingType, const std::string& SeriePath,
                   const std::string& ConfigVastrelPath, const std::string& PastPath, const std::string& ResPath,
                   const std::string& LogPath, const std::string& PIDPath, const std::vector<std::string>& frames,
                   const std::string& TaskPath) {
    TaskFile file(path, "VastrelPattern");
    TiXmlElement* root = file.Root();
    Text(root, "ProcessingType", ProcessingType);
    Text(root, "ResPath", ResPath);
    Text(root, "LogPath", LogPath);
    Text(root, "PIDPath", PIDPath);
    // SeriePath is const and DeleteLastSlash edits the string it is given, so the trimming works
    // on a copy. The other paths go in as passed.
    std::string series = SeriePath;
    DeleteLastSlash(series, "/");
    Text(root, "SeriePath", series);
    Text(root, "ConfigVastrelPath", ConfigVastrelPath);
    Text(root, "PastPath", PastPath);
    Text(root, "TaskPath", TaskPath);
    TextList(root, "FitsList", "string", frames);
    return file.SaveCode();
}

int sThresCosmetic(const std::string& path, const std::string& ConfigVastrelPath, const std::string& ProcessingType,
                   const std::string& AddMask, const std::string& PathRes, const std::string& PIDPath,
                   const std::string& PathFHF, const std::string& PathLog, const std::string& OutPutFolder,
                   double NSigm, int32_t winFHF5, const std::vector<std::string>& frames,
                   const std::vector<std::string>& biasFrames, const std::vector<std::string>& darkFrames,
                   const std::vector<std::string>& darkFlatFrames, const std::vector<std::string>& flatFrames,
                   bool DeleteTMP, const std::string& CommonFolder, bool UseBias, bool UseDark, bool UseDarkFlat,
                   bool UseFlat, bool UseFHF, bool UseCommonFolder, int32_t BinningCoefficient,
                   bool SpecifiedMasterFrames, bool HorizontalBandsFilter) {
    TaskFile file(path, "VastrelPattern");
    TiXmlElement* root = file.Root();
    Text(root, "ProcessingType", ProcessingType);
    // Each kind of frame has its own pair of list and item names. An empty vector still leaves its
    // container in the file, without items. The Use flags further down are written as passed,
    // whatever the lengths of these lists.
    TextList(root, "FitsList", "stringFL", frames);
    TextList(root, "FitsListBias", "stringFLB", biasFrames);
    TextList(root, "FitsListDark", "stringFLD", darkFrames);
    TextList(root, "FitsListDarkFlat", "stringFLDF", darkFlatFrames);
    TextList(root, "FitsListFlat", "stringFLF", flatFrames);
    Text(root, "AddMask", AddMask);
    Text(root, "PathRes", PathRes);
    Text(root, "PIDPath", PIDPath);
    Text(root, "PathLog", PathLog);
    Text(root, "OutPutFolder", OutPutFolder);
    // Six decimals without an exponent, so 3.5 is written as 3.500000; anything finer than a
    // millionth is lost.
    Fixed(root, "NSigm", NSigm, 6);
    Text(root, "PathFHF", PathFHF);
    Int(root, "winFHF5", winFHF5);
    Flag(root, "HorizontalBandsFilter", HorizontalBandsFilter);
    Int(root, "BinningCoefficient", BinningCoefficient);
    Text(root, "CommonFolder", CommonFolder);
    Flag(root, "DeleteTMP", DeleteTMP);
    Flag(root, "UseBias", UseBias);
    Flag(root, "UseDark", UseDark);
    Flag(root, "UseDarkFlat", UseDarkFlat);
    Flag(root, "UseFlat", UseFlat);
    Flag(root, "UseFHF", UseFHF);
    Flag(root, "UseCommonFolder", UseCommonFolder);
    Flag(root, "SpecifiedMasterFrames", SpecifiedMasterFrames);
    Text(root, "ConfigVastrelPath", ConfigVastrelPath);
    return file.SaveCode();
}

// Returns true on success, while the writers ending in SaveCode return 0 for it, so the two
// results must not be tested alike.
bool SaveThresholdFHF(const std::string& path, const std::string& frameIn, const std::string& frameOut,
                      int32_t InversMedianWindow, int32_t Binning, bool HorizontalBandsFilter,
                      const std::string& resPath) {
    TaskFile file(path, "FhfSettings");
    Container logInit = NewContainer("logAndInitFile");
    Text(logInit.get(), "FullNameLogFile", "");
    Text(logInit.get(), "FullNameResFile", resPath);
    Text(logInit.get(), "FullNameInitFile", "---");
    Add(file.Root(), std::move(logInit));
    Container filter = NewContainer("inversMedianFilter");
    TiXmlElement* f = filter.get();
    // In this container the caller chooses the two frames, the window, the binning and the bands
    // filter; the texts "1" and "0" are constants of this writer.
    Text(f, "IsInversMedianFilter", "1");
    Text(f, "FullNameFitInInversMedianFilter", frameIn);
    Text(f, "FullNameFitOutInversMedianFilter", frameOut);
    Int(f, "InversMedianWindow", InversMedianWindow);
    Int(f, "Binning", Binning);
    Text(f, "ColorOrBw", "0");
    Text(f, "SmallOrBig", "0");
    Flag(f, "HorizontalBandsFilter", HorizontalBandsFilter);
    Add(file.Root(), std::move(filter));
    return file.Save();
}

// Reads back what sThresIntraXML writes, apart from ProcessingType and PIDPath. There is no
// status: when the file cannot be loaded or has no root, the arguments keep what they held, so a
// caller that must notice this has to preset them.
void LThresIntraXML(const std::string& path, std::vector<std::string>& frames, std::string& ConfigVastrelPath,
                    std::string& ResPath, std::string& LogPath) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return;
    TiXmlElement* root = doc.RootElement();
    if (!root) return;
    GetText(root, "ConfigVastrelPath", ConfigVastrelPath);
    GetText(root, "ResPath", ResPath);
    GetText(root, "LogPath", LogPath);
    // Appends to frames without clearing it: a vector already holding two names and a file with
    // one frame end as three entries.
    AppendListTexts(root, "FitsList", "string", frames);
}

}  // namespace vastrelUtils
