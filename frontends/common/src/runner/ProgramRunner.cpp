/*
 * Starts another program, a .jar through Java and anything else directly, and notes its process id
 * in up to two log files. With `wait` the call lasts until the program ends; otherwise the program
 * is started detached and lives on by itself. A program that is missing or does not start makes
 * RunProgram return without a log line, and the caller gets no result either way.
 */
#include "frontends/runner/ProgramRunner.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <fstream>

#include "frontends/types/TypesUnit.h"
#include "vastrel/files/Paths.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The folder part of a path; "" for a bare name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A bare name such as "run.log" has no folder part and is refused, so no log is written for it.
bool FolderGivenAndThere(const std::string& path) {
    const std::string folder = FolderOf(path);
    return !folder.empty() && vastrelUtils::DirectoryExists(folder);
}

}  // namespace

void WriteLogLine(const std::string& logPath, const std::string& message) {
    if (!FolderGivenAndThere(logPath)) return;
    try {
        // Changes the defaults of the whole process, not just of this line, and has to come before
        // the copy is taken below.
        SetPointDateTimeFormats();
        const TFormatSettings settings = DefaultFormatSettings();
        const auto now = std::chrono::system_clock::now();
        std::ofstream out(logPath, std::ios::app);
        out << DateToStr(now, settings) << ' ' << TimeToStr(now, settings) << ' ' << message << '\n';
    } catch (...) {
        // A log line is never worth a failure of the start it records.
    }
}

void RunProgram(const std::vector<std::string>& arguments, const std::string& programPath,
                const std::string& javaPath, bool wait, const std::string& logPath, const std::string& logPath2) {
    const QFileInfo program(Q(programPath));
    if (programPath.empty() || !program.exists() || program.isDir()) return;

    QString executable;
    QStringList args;
    const std::string jar = ".jar";
    const bool isJar = programPath.size() >= jar.size() &&
                       programPath.compare(programPath.size() - jar.size(), jar.size(), jar) == 0;
    if (isJar) {
        executable = Q(javaPath);
        args << "-jar" << Q(programPath);
    } else {
        // A relative path names the file that was found here, not one on the search path.
        executable = program.absoluteFilePath();
    }
    for (const auto& a : arguments) args << Q(a);

    QProcess process;
    process.setProgram(executable);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (wait) {
        // The program's output goes where ours goes; nothing reads it.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        if (!process.waitForStarted(-1)) return;
        pid = process.processId();
    } else if (!process.startDetached(&pid)) {
        return;
    }

    // The lines are written before the wait, so the log shows a long run while it is still going.
    const std::string id = std::to_string(pid);
    if (FolderGivenAndThere(logPath)) WriteLogLine(logPath, "running " + programPath + " PID=" + id);
    if (!logPath2.empty()) WriteLogLine(logPath2, programPath + " PID=\t" + id);

    // -1 sets no time limit. The QProcess destructor kills a child that is still running, so
    // returning earlier would end the program.
    if (wait) process.waitForFinished(-1);
}
