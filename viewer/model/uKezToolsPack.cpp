// The runs of the pack tool: is a frame tile-compressed, and its unpacking into the
// series' result folder.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "uKezLanguage.h"
#include "uKezTools.h"
#include "vastrel/files/Paths.h"

namespace {

const char* const kTaskName = "zembra.xml";
const char* const kResultName = "zembra.result";

// "PackPattern": Mode, FitsList, OutputFitsList (unpacking only), ResPath.
void WritePackTask(const std::string& taskFile, const std::string& mode, const std::string& fitsFile,
                   const std::string* target, const std::string& resultFile) {
    TKezXmlDocument doc;
    _xmlNode* root = doc.NewRoot("PackPattern");
    AddChild(root, NewTextElement(doc.Doc(), "Mode", mode));
    AddChild(AddElement(AddElement(root, "FitsList"), "input"), NewTextElement(doc.Doc(), "string", fitsFile));
    if (target)
        AddChild(AddElement(AddElement(root, "OutputFitsList"), "output"),
                 NewTextElement(doc.Doc(), "string", *target));
    AddChild(root, NewTextElement(doc.Doc(), "ResPath", resultFile));
    doc.Save(taskFile);
}

}  // namespace

void WriteIsPackedTask(const std::string& taskFile, const std::string& fitsFile, const std::string& resultFile) {
    WritePackTask(taskFile, "ISPACK", fitsFile, nullptr, resultFile);
}

void WriteUnpackTask(const std::string& taskFile, const std::string& fitsFile, const std::string& target,
                     const std::string& resultFile) {
    WritePackTask(taskFile, "UNPACK", fitsFile, &target, resultFile);
}

// Any code other than kZembraPacked gives false, but a result that is missing or cannot be read
// throws, so false means that the tool did answer.
bool ReadIsPackedResult(const std::string& resultFile) {
    // FirstResult returns a pointer into this document's tree, so the document has to be held
    // until Code has been read.
    const auto result = OpenResultFile(resultFile);
    return GetChildInt(FirstResult(*result, resultFile), "Code") == kZembraPacked;
}

void ReadUnpackResult(const std::string& resultFile, const std::string& target) {
    {
        const auto result = OpenResultFile(resultFile);
        _xmlNode* first = FirstResult(*result, resultFile);
        // Description is read only for a code other than 0, since GetChildText throws when that
        // element is missing or empty.
        if (GetChildInt(first, "Code") != 0)
            throw EKezExceptionTools(rstextpackererror + "!\n" + GetChildText(first, "Description"));
    }
    // A code of 0 is not enough: the unpacked file itself must exist before the run counts as
    // done.
    if (!vastrelUtils::FileExists(target))
        throw EKezExceptionTools(rstextpackererror + "!\n" + rstextfilenotfound + "\n" + target);
}

bool IsPackedFits(const std::string& fitsFile) {
    bool packed = false;
    // The body runs before RunInWorkFolder returns, so packed can be captured by reference. The
    // result has to be read inside the body, as the folder is removed right after it.
    RunInWorkFolder("Zembra", [&](const std::string& folder) {
        const std::string task = folder + kTaskName, result = folder + kResultName;
        WriteIsPackedTask(task, fitsFile, result);
        RunZembra(task);
        packed = ReadIsPackedResult(result);
    });
    return packed;
}

void UnpackFrame(std::string& target, const std::string& fitsFile) {
    const std::string targetFolder = ExtractFilePath(fitsFile) + "vastrel/temp-unpack/";
    std::error_code ec;
    std::filesystem::create_directories(targetFolder, ec);
    // The error code of the creation is not looked at; whether the folder exists now decides.
    if (!vastrelUtils::DirectoryExists(targetFolder))
        throw EKezExceptionTools(rstextdirerrorcreate + "\n" + targetFolder);
    // For "/data/a.fit" the copy becomes "/data/vastrel/temp-unpack/a.fit".
    const std::string copy = targetFolder + ExtractFileName(fitsFile);
    // The tool never writes over a file; an old copy that cannot go makes it fail.
    std::filesystem::remove(copy, ec);
    RunInWorkFolder("Zembra", [&](const std::string& work) {
        const std::string task = work + kTaskName, result = work + kResultName;
        WriteUnpackTask(task, fitsFile, copy, result);
        RunZembra(task);
        ReadUnpackResult(result, copy);
    });
    // Set only after the run succeeded, so an exception leaves the caller's string as it was, and
    // target may even be the same string as fitsFile.
    target = copy;
}
