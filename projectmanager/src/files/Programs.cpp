/*
 * Runs other programs through QProcess, either waiting for the end and collecting the output or
 * starting them detached. Arguments go over as a list, so spaces in file names need no quoting.
 */
#include <QProcess>
#include <QString>
#include <QStringList>

#include "FilesCommon.h"
#include "projectmanager/files/uWulPrograms.h"

namespace wul {

namespace {

QStringList Arguments(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    return list;
}

}  // namespace

TWulProgramRun RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    TWulProgramRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Error output is dropped, and a program that reads its input meets the end at once instead of
    // waiting.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), Arguments(arguments), QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) return run;
    // Waits without a time limit; the output is read afterwards so that it is complete.
    process.waitForFinished(-1);
    run.Output = process.readAllStandardOutput().toStdString();
    // A crash also counts as not started, and the exit code is then -1.
    run.Started = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart;
    run.ExitCode = run.Started ? process.exitCode() : -1;
    return run;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder) {
    return QProcess::startDetached(QString::fromStdString(program), Arguments(arguments),
                                   QString::fromStdString(workingFolder));
}

// Empty without a profile. Trailing slashes are cut, but the root "/" stays.
std::string ProgramFolderForPrograms() {
    std::string folder = WulProfile() != nullptr ? WulProfile()->ProgramDir() : std::string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace wul
