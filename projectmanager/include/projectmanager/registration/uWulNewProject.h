#pragma once
// The registration of a new project: the checks of what the user entered, the private
// copies of its configuration and task files, the project and its files on the
// processing service, and the project's database; and the undoing of all of it after a
// cancel or a failure. The window of the new project is only the form it reads from.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "projectmanager/entries/uWulEntries.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

class TWulDatabaseClient;
class TWulRepository;
class TWulServiceClient;

// The user canceled the registration.
class ECancelRegistration : public EWulError {
public:
    ECancelRegistration() : EWulError("New project registration canceled") {}
    const char* ClassName() const noexcept override { return "ECancelRegistration"; }
};

// The field of the form that a failed check puts the focus on.
enum class TRegistrationFocus { None, Name, DownloadDirectory, RawSources, TaskFiles };

// A check of the user's entries failed. Row is the grid row of the faulty entry, counted
// as the grid counts it: 1 for the first data row under the title row, 0 for none.
class EFailedRegistration : public EWulError {
public:
    EFailedRegistration(const std::string& message, int row, TRegistrationFocus focus)
        : EWulError(message), Row(row), FocusControl(focus) {}
    const char* ClassName() const noexcept override { return "EFailedRegistration"; }
    int Row;
    TRegistrationFocus FocusControl;
};

// The service refused a step or could not be reached.
class EExceptRegistration : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EExceptRegistration"; }
};

// What the registration reads from the new project's window and tells it. Called from
// the registration's own thread.
class TWulNewProjectForm {
public:
    virtual ~TWulNewProjectForm() = default;
    // The project name as typed.
    virtual std::string ReadName() = 0;
    // The "Download processed frames" box and the download folder as typed.
    virtual void ReadDownload(bool& download, std::string& directory) = 0;
    // Every data row of the raw-source grid: its folder and its configuration file.
    virtual std::vector<std::pair<std::string, std::string>> ReadRawSources() = 0;
    // Every data row of the task-file grid.
    virtual std::vector<std::string> ReadTaskFiles() = 0;
    // Shows the progress text and returns once it is shown.
    virtual void SetProgress(const std::string& text) = 0;
    // Throws ECancelRegistration when the user has canceled; waits while the user is
    // still being asked.
    virtual void CheckCancel() = 0;
};

class TProject {
public:
    explicit TProject(TWulNewProjectForm& form);
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // Checks the form's entries, copies the files into a new repository, registers the
    // project and its files with the service and writes the project's database. Each
    // step begins by checking for a cancel. Throws EFailedRegistration for a failed
    // check, EExceptRegistration for a refusal of the service, ECancelRegistration, and
    // the errors of the repository and the database as they come.
    void Register();
    // Undoes what Register did, in reverse order: the project closed in its database and
    // on the service, the repository deleted, every field cleared. Never throws; its
    // errors are logged.
    void UnRegister() noexcept;
    void Clear();

    TWulNewProjectForm& Form;
    int64_t ProjectId = 0;
    int64_t UserId = 0;
    std::string Name;
    bool Download = false;
    std::string DownloadDirectory;
    TWulEntryRawSourceArray RawSources;
    TWulEntryTaskFileArray TaskFiles;
    std::unique_ptr<TWulRepository> Repository;
    std::unique_ptr<TWulServiceClient> ServiceClient;
    std::unique_ptr<TWulDatabaseClient> DatabaseClient;

private:
    // A cancel check, then the progress text.
    void Step(const std::string& progress);
    void CheckProjectName();
    void CheckDownloadParameters();
    void CheckRawSources();
    void CheckTaskFiles();
    void CopyToRepository();
    void RegisterInService();
    void RegisterInDatabase();
    void UnRegisterFromDatabase() noexcept;
    void UnRegisterFromService() noexcept;
    void UnRegisterFromRepository() noexcept;
};

}  // namespace wul
