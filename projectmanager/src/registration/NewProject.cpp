/*
 * Registers a new project from the user's form and can take the registration back. Register first
 * checks the whole input, then copies the files to a repository, registers project and files in
 * the service, and at last records everything in the database. Each stage needs what the earlier
 * ones left in the members: checked paths, repository file names, then the service's ids. A
 * failure leaves Register as an exception, and the clients kept in the members tell UnRegister
 * which stages have something to undo.
 */
#include <filesystem>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/files/uWulConfFile.h"
#include "projectmanager/files/uWulRepository.h"
#include "projectmanager/files/uWulTaskFile.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/registration/uWulNewProject.h"
#include "projectmanager/service/uWulService.h"

namespace fs = std::filesystem;

namespace wul {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The error_code overload makes a path that cannot be examined count as missing instead of
// throwing.
bool FolderExists(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

// The message of a refused upload: which project, which of the user's files.
std::string UploadRefused(const char* what, int64_t projectId, const std::string& originFileName) {
    return std::string(what) + "\nProject " + std::to_string(projectId) + "\n" + Quoted(originFileName);
}

}  // namespace

TProject::TProject(TWulNewProjectForm& form) : Form(form) {}

TProject::~TProject() = default;

// The cancel check comes first, so a cancelled registration does not announce a step it will not
// take. Register's stages go through here, which makes every step a point where the user can stop.
void TProject::Step(const std::string& progress) {
    Form.CheckCancel();
    Form.SetProgress(progress);
}

// The order matters: the four checks change nothing outside this object, so bad input is refused
// before any file is copied or any project created. The database comes last because its rows carry
// the ids the service hands out.
void TProject::Register() {
    CheckProjectName();
    CheckDownloadParameters();
    CheckRawSources();
    CheckTaskFiles();
    CopyToRepository();
    RegisterInService();
    RegisterInDatabase();
}

// The name is trimmed before the test, so one made of blanks only is refused too. The 0 in the
// exception stands where list errors give a row number, which counts from 1.
void TProject::CheckProjectName() {
    Step("check project name");
    Name = TrimText(Form.ReadName());
    if (Name.empty()) throw EFailedRegistration("Project name is empty", 0, TRegistrationFocus::Name);
}

void TProject::CheckDownloadParameters() {
    Step("check download parameters");
    std::string directory;
    Form.ReadDownload(Download, directory);
    // Without downloading, the directory is dropped even if the form holds one, so the database
    // later receives an empty text.
    DownloadDirectory = Download ? WithoutTrailingSeparators(directory) : std::string();
    if (Download && !FolderExists(DownloadDirectory))
        throw EFailedRegistration("Download directory " + Quoted(DownloadDirectory) + " does not exist", 0,
                                  TRegistrationFocus::DownloadDirectory);
}

// Rebuilds the list from the form and checks it row by row. At least one raw source is required,
// while the list of task files may be empty. Ids and repository names start as 0 and empty; the
// later stages fill them in.
void TProject::CheckRawSources() {
    Step("check raw sources");
    RawSources.clear();
    for (const auto& [directory, confFile] : Form.ReadRawSources())
        RawSources.push_back(TWulEntryRawSource::Make(0, "", confFile, directory));
    if (RawSources.empty())
        throw EFailedRegistration("Raw sources are undefined", 0, TRegistrationFocus::RawSources);
    for (size_t i = 0; i < RawSources.size(); ++i) {
        TWulEntryRawSource& entry = RawSources[i];
        const int row = static_cast<int>(i) + 1;
        // It throws every time, so the code after a call to fail can rely on the condition having
        // been met.
        auto fail = [row](const std::string& reason) {
            throw EFailedRegistration("Raw source are invalid. " + reason, row, TRegistrationFocus::RawSources);
        };
        const std::string directory = WithoutTrailingSeparators(entry.Directory);
        if (directory.empty()) throw EFailedRegistration("Raw sources are invalid. The directory is undefined", row,
                                                         TRegistrationFocus::RawSources);
        if (!FolderExists(directory)) fail("The directory " + Quoted(directory) + " does not exist");
        // Comparing only with earlier rows covers each pair once: row 3 is held against rows 1 and
        // 2, and the later row of a clashing pair gets the blame. The earlier directories have
        // already been replaced by their trimmed form.
        for (size_t j = 0; j < i; ++j)
            if (DirsShareRoot(RawSources[j].Directory, directory))
                fail("Directories " + Quoted(RawSources[j].Directory) + " and " + Quoted(directory) +
                     " share the same root");
        if (Download && DirsShareRoot(DownloadDirectory, directory))
            fail("Download directory " + Quoted(DownloadDirectory) + " and raw source directory " + Quoted(directory) +
                 " share the same root");
        const std::string confFile = TWulConfFile::FullName(entry.ConfFile.OriginFileName);
        if (confFile.empty()) fail("The configuration file is undefined");
        std::string message;
        if (!TWulConfFile::Validate(confFile, message)) fail(message);
        // Written back only after all checks of the row have passed; from here on the entry holds
        // the full name that is copied to the repository.
        entry.Directory = directory;
        entry.ConfFile.OriginFileName = confFile;
    }
}

// Works like CheckRawSources, but accepts an empty list and looks for repeated files instead of
// nested directories.
void TProject::CheckTaskFiles() {
    Step("check task files");
    TaskFiles.clear();
    for (const std::string& file : Form.ReadTaskFiles()) TaskFiles.push_back({0, "", file});
    for (size_t i = 0; i < TaskFiles.size(); ++i) {
        TWulEntryTaskFile& entry = TaskFiles[i];
        const int row = static_cast<int>(i) + 1;
        auto fail = [row](const std::string& reason) {
            throw EFailedRegistration("Task files are invalid. " + reason, row, TRegistrationFocus::TaskFiles);
        };
        const std::string file = TWulTaskFile::FullName(entry.OriginFileName);
        if (file.empty()) fail("The task file is undefined");
        std::string message;
        if (!TWulTaskFile::Validate(file, message)) fail(message);
        // The test for repeats compares full names, since the earlier entries were replaced by
        // theirs at the end of their own turn. The same file entered in two ways is thus found if
        // FullName gives one result for both.
        for (size_t j = 0; j < i; ++j)
            if (CompareFileNames(TaskFiles[j].OriginFileName, file) == 0)
                fail("File " + Quoted(file) + " is repeated in the list");
        entry.OriginFileName = file;
    }
}

// Registers each file in the repository and keeps the name it got there. That copy is what the
// service is sent later, while OriginFileName stays the user's own path for error messages. The
// repository is stored in the member before the first copy, so UnRegister can drop it even if a
// copy fails halfway.
void TProject::CopyToRepository() {
    Step("copy configuration files to repository");
    Repository = std::make_unique<TWulRepository>();
    TWulRepository::TItem item;
    for (TWulEntryRawSource& entry : RawSources) {
        Repository->Get(Repository->Register(entry.ConfFile.OriginFileName), item);
        entry.ConfFile.FileName = item.FileName;
    }
    if (TaskFiles.empty()) return;
    Step("copy task files to repository");
    for (TWulEntryTaskFile& entry : TaskFiles) {
        Repository->Get(Repository->Register(entry.OriginFileName), item);
        entry.FileName = item.FileName;
    }
}

// Creates the project and uploads the repository copies, keeping each id the service answers; an
// id of 0 means failure. ProjectId is set before the uploads, so if one of them fails,
// UnRegisterFromService still knows which project to close.
void TProject::RegisterInService() {
    Step("register project in the service");
    ServiceClient = std::make_unique<TWulServiceClient>();
    TWulServiceClient& client = *ServiceClient;
    if (!client.Connect())
        throw EExceptRegistration("Failed to connect to the service" + DetailsText(client.LastError()));
    ProjectId = client.CreateProject(Name, lpsOpen, lptAsteroids);
    if (ProjectId == 0)
        throw EExceptRegistration("Failed to register the project in the service" + DetailsText(client.LastError()));
    // Read after the connection is made; InsertProject needs it later.
    UserId = client.UserId();

    Step("register configuration files in the service");
    for (TWulEntryRawSource& entry : RawSources) {
        entry.ConfFile.Id = client.RegisterSettingsFile(ProjectId, entry.ConfFile.FileName);
        if (entry.ConfFile.Id == 0)
            throw EExceptRegistration(UploadRefused("Failed to register configuration file in the service", ProjectId,
                                                    entry.ConfFile.OriginFileName) +
                                      DetailsText(client.LastError()));
    }
    Step("register task files in the service");
    for (TWulEntryTaskFile& entry : TaskFiles) {
        entry.Id = client.RegisterTaskFile(ProjectId, entry.FileName);
        if (entry.Id == 0)
            throw EExceptRegistration(UploadRefused("Failed to register task file in the service", ProjectId,
                                                    entry.OriginFileName) +
                                      DetailsText(client.LastError()));
    }
}

// Writes the project and its files in one transaction, so the database gets all rows or none. The
// steps inside pass the cancel check as well, and an exception from there rolls back just like a
// failed insert. The exception is thrown on, so the caller still learns the reason.
void TProject::RegisterInDatabase() {
    Step("register project in the database");
    DatabaseClient = std::make_unique<TWulDatabaseClient>(ProjectId);
    TWulDatabaseClient& database = *DatabaseClient;
    database.StartTransaction();
    // Whatever leaves the transaction open ends it here, so the project's lock never
    // stays with this thread (a failed statement has ended it already).
    try {
        database.InsertProject(Name, lpsOpen, UserId, DownloadDirectory);
        Step("register raw sources in the database");
        for (const TWulEntryRawSource& entry : RawSources) database.InsertRawSource(entry);
        Step("register task files in the database");
        for (const TWulEntryTaskFile& entry : TaskFiles) database.InsertTaskFile(entry);
        database.Commit();
    } catch (...) {
        database.Rollback();
        throw;
    }
}

// Undoes the stages in reverse order. Each one catches and logs its own exceptions, so a failure
// in one does not keep the others from running. Clear has to come last, because the stages before
// it still need ProjectId and the clients.
void TProject::UnRegister() noexcept {
    UnRegisterFromDatabase();
    UnRegisterFromService();
    UnRegisterFromRepository();
    try {
        Clear();
    } catch (const std::exception& error) {
        WulLogFmt("TfmNewProject.TProject.Clear(), %s, %s", ExceptionClassName(error).c_str(), error.what());
    }
}

void TProject::UnRegisterFromDatabase() noexcept {
    if (!DatabaseClient) return;
    try {
        // Calls SetProgress directly instead of Step, so undoing does not pass the cancel check.
        Form.SetProgress("change project status in the database");
        DatabaseClient->UpdateProjectStatus(lpsClose);
    } catch (const std::exception& error) {
        WulLogFmt("TfmNewProject.TProject.UnRegisterFromDatabase(), Project %lld, %s, %s",
                  static_cast<long long>(ProjectId), ExceptionClassName(error).c_str(), error.what());
    }
}

// Without a client or with ProjectId 0 no project was created, and there is nothing to close. A
// refusal by the service comes back as false and is logged, just as an exception is.
void TProject::UnRegisterFromService() noexcept {
    if (!ServiceClient || ProjectId == 0) return;
    try {
        Form.SetProgress("close project on the service");
        if (!ServiceClient->UpdateProjectStatus(ProjectId, lpsClose))
            WulLogFmt("TfmNewProject.TProject.UnRegisterFromService(), Project %lld is not closed, %s",
                      static_cast<long long>(ProjectId), ServiceClient->LastError().c_str());
    } catch (const std::exception& error) {
        WulLogFmt("TfmNewProject.TProject.UnRegisterFromService(), Project %lld, %s, %s",
                  static_cast<long long>(ProjectId), ExceptionClassName(error).c_str(), error.what());
    }
}

void TProject::UnRegisterFromRepository() noexcept {
    if (!Repository) return;
    try {
        Form.SetProgress("drop repository");
        Repository->Drop();
    } catch (const std::exception& error) {
        WulLogFmt("TfmNewProject.TProject.UnRegisterFromRepository(), Repository Path \"%s\", %s, %s",
                  Repository->Path().c_str(), ExceptionClassName(error).c_str(), error.what());
    }
}

void TProject::Clear() {
    ProjectId = 0;
    UserId = 0;
    Name.clear();
    Download = false;
    DownloadDirectory.clear();
    RawSources.clear();
    TaskFiles.clear();
    Repository.reset();
    ServiceClient.reset();
}

}  // namespace wul
