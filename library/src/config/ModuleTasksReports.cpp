// Task files of MPC loading, format conversion and storage transfer, and the blob
// statistics of a frame.
#include "ModuleTaskFile.h"
#include "vastrel/config/ModuleTasks.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Enums.h"
#include "vastrel/time/Dates.h"

namespace vastrelUtils {

using namespace moduletask;

// Puts one Frame per header directly under the root, then the general settings; with no frames
// only the settings remain. FOV is one value repeated in each Frame, not taken from the headers.
int sParamMPC1(const std::string& path, const TPorogs& porogs, const std::vector<THeadBlobs>& frames, double FOV,
               bool sendMPC2, const std::string& MPC1Path, const std::string& ResPath, const std::string& LogPath) {
    TaskFile file(path, "MPC1");
    TiXmlElement* root = file.Root();
    for (const THeadBlobs& frame : frames) {
        const TFitHead& head = frame.Head;
        int year = 0, month = 0, day = 0;
        // Only the whole day is converted, so rounding of the fraction cannot move the date. Time
        // carries the rest: a DayFraction of 0.25, six in the morning, is written as 0.250000000,
        // and nine decimals resolve about 86 microseconds.
        MJDToYMD(static_cast<double>(head.MJDDay), year, month, day);
        Container entry = NewContainer("Frame");
        TiXmlElement* f = entry.get();
        Int(f, "Year", year);
        Int(f, "Month", month);
        Int(f, "Day", day);
        Fixed(f, "Time", head.DayFraction, 9);
        Fixed(f, "RA", head.RA, 6);
        Fixed(f, "DE", head.DE, 6);
        Fixed(f, "FOV", FOV, 6);
        Add(root, std::move(entry));
    }
    Flag(root, "sendMPC2", sendMPC2);
    Text(root, "ConfigVastrelPath", porogs.Input.ConfigVastrelPath);
    Text(root, "LogPath", LogPath);
    Text(root, "MPC1Path", MPC1Path);
    Text(root, "ResPath", ResPath);
    Fixed(root, "LimMMPC", porogs.VO.mpc_load_mag, 6);
    Text(root, "MPCCode", porogs.MPC.Header.COD);
    return file.SaveCode();
}

bool SaveParamMultiformat(const std::string& path, const std::string& inputFile, const std::string& outputFile,
                          bool ToGrayscale, const std::string& ConfigVastrelPath, const std::string& ResPath,
                          const std::string& LogPath, const std::string& HeaderPath) {
    TaskFile file(path, "Root");
    TiXmlElement* root = file.Root();
    // Both lists get exactly one item, so the input and its output stand at the same position.
    TextList(root, "InputFilesList", "String", {inputFile});
    TextList(root, "OutputFilesList", "String", {outputFile});
    Flag(root, "ToGrayscale", ToGrayscale);
    Text(root, "ConfigVastrelPath", ConfigVastrelPath);
    Text(root, "ResPath", ResPath);
    Text(root, "LogPath", LogPath);
    Text(root, "HeaderPath", HeaderPath);
    // Gives true for success, unlike the neighbouring writers, where success is 0.
    return file.Save();
}

int sStorageUpDownLoad(const std::string& path, const std::string& Mode, const std::string& TaskType,
                       const std::string& LocalFileName, const std::string& LogPath, const std::string& ResPath,
                       const std::string& IDuser, const std::string& IDproject, const std::string& IDseria,
                       const std::string& FileName, bool LocalStorage, const std::string& PathStorage) {
    TaskFile file(path, "S3UpDownLoad");
    TiXmlElement* root = file.Root();
    // The comments name the values the storage module accepts.
    Text(root, "Mode", Mode, "upload,download");
    Text(root, "TaskType", TaskType, "input,output,result,settings,service,lctask");
    Text(root, "LocalFileName", LocalFileName);
    Text(root, "LogPath", LogPath);
    Text(root, "ResPath", ResPath);
    // The flag does not select what is written: PathStorage and the S3Path container both go into
    // the file in either case.
    Flag(root, "LocalStorage", LocalStorage);
    Text(root, "PathStorage", PathStorage);
    Container s3 = NewContainer("S3Path");
    Text(s3.get(), "IDuser", IDuser);
    Text(s3.get(), "IDproject", IDproject);
    Text(s3.get(), "IDseria", IDseria);
    Text(s3.get(), "FileName", FileName);
    Add(root, std::move(s3));
    return file.SaveCode();
}

int sHeadParams(const std::string& path, const THeadBlob& blob) {
    // The folder is what stands before the last slash of either kind: "out/f1.xml" gives "out".
    // For "/f1.xml" the separator is at 0 and substr would give an empty text, so that case is set
    // apart.
    const size_t sep = path.find_last_of("/\\");
    std::string folder;
    if (sep == std::string::npos)
        folder = ".";  // a bare file name
    else if (sep == 0)
        folder = Slash;
    else
        folder = path.substr(0, sep);
    // Tested before the document is made, so a missing folder is reported as code 6 with its name,
    // while a failure of the writing itself comes back as 1 from SaveCode.
    if (!DirectoryExists(folder)) ThrowErrCode(6, folder);

    TaskFile file(path, "HeadBlob");
    TiXmlElement* root = file.Root();
    Fixed(root, "FwhmMath", blob.FwhmMath, 6);
    Fixed(root, "FwhmSTD", blob.FwhmSTD, 6);
    Fixed(root, "SigFit", blob.SigFit, 6);
    Fixed(root, "RMSFit", blob.RMSFit, 6);
    Fixed(root, "RMSFitSTD", blob.RMSFitSTD, 6);
    Fixed(root, "Ecentricity", blob.Ecentricity, 6);
    Fixed(root, "Width", blob.Width, 6);
    Fixed(root, "Length", blob.Length, 6);
    Fixed(root, "Angle", blob.Angle, 6);
    Fixed(root, "StepMath", blob.StepMath, 6);
    Fixed(root, "StepSTD", blob.StepSTD, 6);
    Fixed(root, "RawMath", blob.RawMath, 6);
    Fixed(root, "RawSTD", blob.RawSTD, 6);
    // Stored as text; lBlobHead turns it back with StrToTypeFrame, so the two conversions have to
    // agree on each kind.
    Text(root, "TypeFrame", TypeFrameToStr(blob.TypeFrame));
    return file.SaveCode();
}

// Counterpart of sHeadParams. Values are looked up by element name, so the different place of the
// RMS fields does not matter, and they carry only the six decimals they were saved with. A file
// that fails to load yields the initial values without any error.
THeadBlob lBlobHead(const std::string& path) {
    THeadBlob blob;  // every statistic -1, the further real 1.0, point images
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return blob;
    TiXmlElement* root = doc.RootElement();
    if (!root) return blob;
    GetText(root, "FwhmMath", blob.FwhmMath);
    GetText(root, "FwhmSTD", blob.FwhmSTD);
    GetText(root, "SigFit", blob.SigFit);
    GetText(root, "Ecentricity", blob.Ecentricity);
    GetText(root, "Width", blob.Width);
    GetText(root, "Length", blob.Length);
    GetText(root, "Angle", blob.Angle);
    GetText(root, "StepMath", blob.StepMath);
    GetText(root, "StepSTD", blob.StepSTD);
    GetText(root, "RawMath", blob.RawMath);
    GetText(root, "RawSTD", blob.RawSTD);
    GetText(root, "RMSFit", blob.RMSFit);
    GetText(root, "RMSFitSTD", blob.RMSFitSTD);
    std::string kind;
    GetText(root, "TypeFrame", kind);
    // Assigned whenever a root was found: even without a TypeFrame element the initial kind is
    // replaced by what StrToTypeFrame returns.
    blob.TypeFrame = StrToTypeFrame(kind);
    return blob;
}

}  // namespace vastrelUtils
