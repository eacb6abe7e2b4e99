#include "uKezToolsGui.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezTools.h"
#include "ufrProgress.h"
#include "vastrel/files/Paths.h"

void RunJavaJar(const std::string& jarPath) {
    CheckProgramFile(jarPath);
    const std::string jarName = vastrelUtils::ExtractFileName(jarPath, "/");
    QProcess process;
    process.setProgram("java");
    process.setArguments({"-jar", QString::fromStdString(jarName)});
    process.setWorkingDirectory(QString::fromStdString(vastrelUtils::ExtractPath(jarPath) + "/"));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) throw EKezProcessStart(process.errorString().toStdString());
    GetProgress()->SetText(rsfmprofilecaption + " " + GetAppVendor() + ": " + jarName + "...");
    while (process.state() != QProcess::NotRunning) GetProgress()->SetPosition(-1);
}

void RunThresholdsTool(QWidget* owner) {
    ShowProgress(GetAppName(), "<" + ReplaceAppNames(rsfmprofilecaption + " " + GetAppVendor()) + ">...", -1, false,
                 owner);
    try {
        RunJavaJar((KezProfile ? KezProfile->GetAppDir() : std::string()) + "thresholds.jar");
    } catch (...) {
        GetProgress()->Finish();
        throw;
    }
    GetProgress()->Finish();
}
