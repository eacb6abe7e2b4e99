/*
 * Runs slow outside work, namely a Java tool, a mail and a star query. RunThresholdsTool and
 * SendEmail open the progress panel first and finish it on both ways out; the query has no panel
 * and waits in short steps that let events run. The catch blocks repeat the clean-up of the normal
 * path and then throw on, so a change to one belongs in the other too.
 */
#include "uKezToolsGui.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <memory>

#include "pluSeqcharts.h"
#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezTools.h"
#include "uRavikShell.h"
#include "ufrProgress.h"
#include "vastrel/files/Paths.h"

void RunJavaJar(const std::string& jarPath) {
    // Java would start even without the jar and fail by itself, so a missing file has to be caught
    // before.
    CheckProgramFile(jarPath);
    const std::string jarName = vastrelUtils::ExtractFileName(jarPath, "/");
    QProcess process;
    process.setProgram("java");
    // The bare file name is enough because the process starts in the jar's own folder.
    process.setArguments({"-jar", QString::fromStdString(jarName)});
    process.setWorkingDirectory(QString::fromStdString(vastrelUtils::ExtractPath(jarPath) + "/"));
    // The tool's output goes straight to the viewer's own streams, so no pipe has to be read while
    // it runs.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) throw EKezProcessStart(process.errorString().toStdString());
    // The process state changes only as events are handled, so the loop that follows depends on
    // SetPosition to run them.
    GetProgress()->SetText(rsfmprofilecaption + " " + GetAppVendor() + ": " + jarName + "...");
    while (process.state() != QProcess::NotRunning) GetProgress()->SetPosition(-1);
}

void RunThresholdsTool(QWidget* owner) {
    ShowProgress(GetAppName(), "<" + ReplaceAppNames(rsfmprofilecaption + " " + GetAppVendor()) + ">...", -1, false,
                 owner);
    try {
        // The name is appended as it is, so the program folder must end with a separator. Without
        // a profile the path is relative to the current folder.
        RunJavaJar((KezProfile ? KezProfile->GetAppDir() : std::string()) + "thresholds.jar");
    } catch (...) {
        GetProgress()->Finish();
        throw;
    }
    GetProgress()->Finish();
}

namespace {

void RaiseNotDefined(const std::string& name) { throw EKezExceptionTools(name + "\n" + rstextvaluenotdefined); }

}  // namespace

void TSendMailProgress::Progress(int step, int steps, const std::string& text) {
    // Step 1 of 3 gives 33 and step 2 gives 67; a step count of zero gives 0 instead of a division
    // by zero.
    const int position = steps > 0 ? static_cast<int>(std::lround(step * 100.0 / steps)) : 0;
    GetProgress()->SetPosition(position);
    GetProgress()->SetText(text);
}

void SendEmail(const std::string& host, const std::string& port, const std::string& from, const std::string& password,
               const std::string& whom, const std::string& subject, const std::vector<std::string>& lines,
               QWidget* owner) {
    ShowProgress(GetAppName(), rstextsendingemail, 0, false, owner);
    try {
        // The order of the table decides which name is reported when several settings are empty.
        // The check sits inside the try because the panel is already open.
        const std::pair<const std::string*, const std::string*> settings[] = {
            {&host, &rstextsmtpserver}, {&port, &rstextport},       {&from, &rstextfrom},
            {&password, &rstextpassword}, {&whom, &rstextwhom}, {&subject, &rstextsubject}};
        for (const auto& [value, name] : settings)
            if (value->empty()) RaiseNotDefined(*name);
        TSendMailProgress mail;
        mail.Sender = "<" + from + ">";
        mail.Receivers = {whom};
        mail.Subject = subject;
        mail.Lines = lines;
        mail.SMTP.UserName = from;
        mail.SMTP.Password = password;
        mail.SMTP.TargetHost = host;
        mail.SMTP.TargetPort = port;
        mail.SMTP.FullSSL = true;
        mail.SMTP.AutoTLS = true;
        mail.Send();
    } catch (...) {
        GetProgress()->Finish();
        throw;
    }
    GetProgress()->Finish();
}

int32_t QueryVspStars(TCmpMarks& stars, double ra, double de, double radius, double limit) {
    stars.clear();
    int32_t result = 0;
    ShellLoad();
    ShellConnect();
    // Declared outside the try so that the catch block can destroy the task while the shell is
    // still connected.
    std::unique_ptr<pluseqcharts::TTask> task;
    try {
        // The radius arrives in degrees and is passed on in arc minutes: 0.5 becomes 30.
        task = std::make_unique<pluseqcharts::TTask>(ra, de, radius * 60, limit);
        while (!task->Check()) DelayWithEvents(100);
        if (task->Status != 0) throw EKezExceptionTools(RavikStatusMessage(task->Status, task->TaskIdent));
        result = task->ItemCount;
        if (result > 0) {
            stars.resize(static_cast<std::size_t>(result));
            for (int32_t i = 0; i < result; ++i) {
                pluseqcharts::TItem item;
                task->GetItems(i, item);
                TCmpMark& s = stars[static_cast<std::size_t>(i)];
                s.Sequence = item.Sequence;
                s.AUID = item.AUID;
                s.Ra = item.Ra;
                s.De = item.De;
                const std::pair<const char*, double> bands[] = {
                    {"U", item.U},   {"B", item.B}, {"V", item.V}, {"BV", item.BV}, {"Rc", item.Rc}, {"Ic", item.Ic},
                    {"J", item.J},   {"H", item.H}, {"K", item.K}, {"P", item.P},   {"Z", item.Z}};
                for (const auto& [band, value] : bands) AddMagnitude(s.Mags, band, value);
            }
        }
    } catch (...) {
        task.reset();
        ShellDisconnect();
        ShellUnload();
        throw;
    }
    // The task goes before the connection and the connection before the library, the reverse of
    // how they were set up.
    task.reset();
    ShellDisconnect();
    ShellUnload();
    return result;
}
