/*
 * Locates outside programs and starts them, either waiting for the end or detached. RunMezlar and
 * RunZembra resolve their path through GetModulePath and hand it to RunProgramAndWait, which
 * checks the file, starts it and blocks the calling thread. A missing file or a failed start
 * raises an exception there, whereas StartProgram answers false.
 */
#include "uKezTools.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "vastrel/files/Paths.h"

using vastrelUtils::FileExists;

namespace {

QStringList ToQt(const std::vector<std::string>& list) {
    QStringList out;
    for (const auto& s : list) out << QString::fromStdString(s);
    return out;
}

}  // namespace

std::string GetModulePath(const std::string& key, const std::string& defaultName) {
    std::string value;
    try {
        if (KezProfile) value = KezProfile->OpenXmlProfile()->ReadString("/root/modulesPaths/" + key, defaultName);
    } catch (...) {
        // An unreadable profile means the default name, without a message.
        value.clear();
    }
    // Covers an unreadable profile, an empty setting and no profile at all.
    if (value.empty()) value = defaultName;
    const std::size_t exe = value.find("%exe%");
    // Five is the length of "%exe%": "mezlar%exe%" becomes "mezlar", to which the program folder
    // is prefixed.
    if (exe != std::string::npos) value.erase(exe, 5);
    return (KezProfile ? KezProfile->GetAppDir() : std::string()) + value;
}

void CheckProgramFile(const std::string& path) {
    if (!FileExists(path)) throw EKezExceptionTools(rstextfilenotfound + "\n" + path);
}

void RunProgramAndWait(const std::string& path, const std::vector<std::string>& arguments) {
    CheckProgramFile(path);
    QProcess process;
    process.setProgram(QString::fromStdString(path));
    process.setArguments(ToQt(arguments));
    process.setWorkingDirectory(QString::fromStdString(vastrelUtils::ExtractPath(path) + "/"));
    // The program's output goes straight to the viewer's own output channels instead of being
    // collected in QProcess.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // -1 means no time limit, here and in the wait for the end, so a program that hangs holds the
    // caller.
    if (!process.waitForStarted(-1)) throw EKezProcessStart(process.errorString().toStdString());
    process.waitForFinished(-1);
}

void RunMezlar(const std::string& taskFile, const std::string& mode) {
    RunProgramAndWait(GetModulePath("MezlarPath", "mezlar%exe%"), {taskFile, mode});
}

void RunZembra(const std::string& taskFile) { RunProgramAndWait(GetModulePath("ZembraPath", "zembra%exe%"), {taskFile}); }

bool StartProgram(const std::string& path, const std::string& folder, const std::vector<std::string>& arguments) {
    if (!FileExists(path)) return false;
    return QProcess::startDetached(QString::fromStdString(path), ToQt(arguments), QString::fromStdString(folder));
}

void OnSeriesAdded(const std::string&) {}
