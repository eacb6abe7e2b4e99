// The registration of a new project, driven without its window: the checks, the
// repository copies, the requests to the (fake) service, the project database, and the
// undoing after a cancel or a refusal.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/NewProjectSetup.h"
#include "projectmanager/files/uWulRepository.h"
#include "projectmanager/registration/uWulNewProject.h"

namespace fs = std::filesystem;
using namespace wul;

namespace {

// Stands in for the window: what the user typed, the progress seen, and a cancel that a
// test asks for when a given progress text shows.
class Form : public TWulNewProjectForm {
public:
    std::string Name = "Comets of May";
    bool Download = true;
    std::string DownloadDirectory;
    // Each pair is a raw source folder and its configuration file. The file may be a bare name,
    // which is looked up in that folder, or a full path elsewhere.
    std::vector<std::pair<std::string, std::string>> RawSources;
    std::vector<std::string> TaskFiles;
    std::vector<std::string> Progress;
    std::string CancelAt;  // the progress text after which a cancel is confirmed
    bool Canceled = false;

    std::string ReadName() override { return Name; }
    // The typed folder is handed over even when Download is false, so it is up to the project to
    // ignore it. WithoutDownloadTheFolderIsNeitherCheckedNorKept relies on this.
    void ReadDownload(bool& download, std::string& directory) override {
        download = Download;
        directory = DownloadDirectory;
    }
    std::vector<std::pair<std::string, std::string>> ReadRawSources() override { return RawSources; }
    std::vector<std::string> ReadTaskFiles() override { return TaskFiles; }
    // Only notes the cancel and never throws, so the step just announced still starts. The
    // exception comes from CheckCancel, whenever the project next calls it.
    void SetProgress(const std::string& text) override {
        Progress.push_back(text);
        // The whole text must match, and an empty CancelAt asks for no cancel. Once set, Canceled
        // stays set, also while UnRegister runs.
        if (!CancelAt.empty() && text == CancelAt) Canceled = true;
    }
    void CheckCancel() override {
        if (Canceled) throw ECancelRegistration();
    }
};

// Gives the digest of a file's bytes as lower-case hex, the form in which the fake service records
// an uploaded file, so the two can be compared as strings.
std::string Sha256(const std::string& file) {
    const std::string data = orvextest::ReadAll(file);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    std::string hex;
    // Room for two hex digits and the closing zero that snprintf writes.
    char two[3];
    for (unsigned char c : digest) {
        // The padding keeps every byte at two digits: 0x0a gives "0a", not "a", so the result is
        // always 64 characters long.
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// Holds a setup and a form filled with valid input. GoogleTest builds a new fixture for each test,
// so every test starts with its own fake service and folders, and changes just the fields it is
// about.
class Registration : public ::testing::Test {
protected:
    Registration() {
        // The trailing slash is deliberate input: the project is expected to keep the folder
        // without it.
        form.DownloadDirectory = setup.Download + "/";
        // The two sources cover both ways of typing: a folder with a slash and a bare file name,
        // then a folder without a slash and a full path outside it. Both files are named
        // asteroids.conf, so their copies would collide in a single folder.
        form.RawSources = {{setup.RawA + "/", "asteroids.conf"}, {setup.RawB, setup.ConfOutside}};
        form.TaskFiles = {"task one.xml"};
    }

    pmtest::NewProjectSetup setup;
    // TProject works on this object itself, not on a copy: tests read Progress from it after
    // Register. The form therefore has to outlive the project, here and in the loops that use a
    // local one.
    Form form;
};

// Follows one registration through all its results: progress, repository copies, requests, ids
// given by the service, and database rows. The later parts build on the earlier ones, so sizes are
// asserted before anything is indexed.
TEST_F(Registration, ACompleteRegistrationCopiesRegistersAndWritesTheDatabase) {
    TProject project(form);
    ASSERT_NO_THROW(project.Register());

    // The order matters as much as the texts. All checks come before the first copy, the copies
    // before the first request, and the requests before the database, which needs the ids the
    // service gives. The undo tests depend on this order.
    EXPECT_EQ(form.Progress, (std::vector<std::string>{
                                 "check project name", "check download parameters", "check raw sources",
                                 "check task files", "copy configuration files to repository",
                                 "copy task files to repository", "register project in the service",
                                 "register configuration files in the service", "register task files in the service",
                                 "register project in the database", "register raw sources in the database",
                                 "register task files in the database"}));
    EXPECT_EQ(project.Name, "Comets of May");
    EXPECT_EQ(project.DownloadDirectory, setup.Download);
    EXPECT_EQ(project.UserId, pmtest::kNewProjectUserId);
    ASSERT_EQ(project.ProjectId, 7000);

    // Copies in numbered folders of one repository, in the order registered.
    ASSERT_TRUE(project.Repository);
    const std::string repository = project.Repository->Path();
    ASSERT_EQ(project.RawSources.size(), 2u);
    ASSERT_EQ(project.TaskFiles.size(), 1u);
    // Configuration and task files are numbered separately, each from 0000, so the first task file
    // shares folder 0000 with the first configuration file.
    EXPECT_EQ(project.RawSources[0].ConfFile.FileName, repository + "0000/asteroids.conf");
    EXPECT_EQ(project.RawSources[1].ConfFile.FileName, repository + "0001/asteroids.conf");
    EXPECT_EQ(project.TaskFiles[0].FileName, repository + "0000/task one.xml");
    EXPECT_EQ(project.RawSources[0].ConfFile.OriginFileName, setup.ConfInFolder);
    EXPECT_EQ(project.RawSources[0].Directory, setup.RawA);
    EXPECT_EQ(project.TaskFiles[0].OriginFileName, setup.TaskFile);
    for (const auto& [copy, origin] : std::vector<std::pair<std::string, std::string>>{
             {project.RawSources[0].ConfFile.FileName, setup.ConfInFolder},
             {project.TaskFiles[0].FileName, setup.TaskFile}})
        EXPECT_EQ(orvextest::ReadAll(copy), orvextest::ReadAll(origin)) << copy;

    // The project, then one settings upload per raw source and one task upload per task file.
    const auto requests = setup.ProjectRequests();
    ASSERT_EQ(requests.size(), 4u);
    const std::string base = "/user/" + std::to_string(pmtest::kNewProjectUserId) + "/project";
    EXPECT_EQ(requests[0].at("method"), "POST");
    EXPECT_EQ(requests[0].at("path"), base);
    // The ids travel as strings, and the project's own id is "0" because the service has yet to
    // assign one.
    EXPECT_EQ(requests[0].at("json"), nlohmann::json({{"id", "0"},
                                                      {"idUser", std::to_string(pmtest::kNewProjectUserId)},
                                                      {"projectName", "Comets of May"},
                                                      {"projectStatus", "PROJECT_OPEN"},
                                                      {"projectType", "ASTEROIDS"}}));
    const std::vector<std::tuple<std::string, std::string, std::string>> uploads = {
        {"settings", "inputSettingsFile", project.RawSources[0].ConfFile.FileName},
        {"settings", "inputSettingsFile", project.RawSources[1].ConfFile.FileName},
        {"task", "inputTaskFile", project.TaskFiles[0].FileName}};
    // Request 0 created the project, so upload i is request i + 1: uploads[2], the task file, is
    // requests[3].
    for (size_t i = 0; i < uploads.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [kind, field, file] = uploads[i];
        const nlohmann::json& r = requests[i + 1];
        EXPECT_EQ(r.at("method"), "POST");
        EXPECT_EQ(r.at("path"), base + "/7000/" + kind);
        ASSERT_EQ(r.at("fields").size(), 1u);
        EXPECT_EQ(r.at("fields")[0].at("name"), field);
        // Only the last part of the path is sent as the file name. Both settings uploads are thus
        // called asteroids.conf, and the origin or the numbered folder does not reach the service.
        EXPECT_EQ(r.at("fields")[0].at("filename"), fs::path(file).filename().string());
        // The hash is taken from the repository copy, which shows that the uploaded bytes are
        // those of the file kept there.
        EXPECT_EQ(r.at("fields")[0].at("sha256"), Sha256(file));
    }
    // The fake service numbers projects and files from one counter: the project took 7000, so the
    // three uploads get 7001 to 7003 in the order they were sent.
    EXPECT_EQ(project.RawSources[0].ConfFile.Id, 7001);
    EXPECT_EQ(project.RawSources[1].ConfFile.Id, 7002);
    EXPECT_EQ(project.TaskFiles[0].Id, 7003);

    const std::string db = ProjectDatabaseFileName(7000);
    // The query result has columns joined by "|" and a newline after each row. Status 0 is the
    // open project; closing it turns this into 1.
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(
                  db, "select project_id, project_name, project_status, user_id, download_directory from project"),
              "7000|Comets of May|0|4242|" + setup.Download + "\n");
    // Without the ordering SQLite promises no row order, and the comparison is with one fixed
    // text.
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select conffile_id, conffile_file_name, conffile_origin_file_name, "
                                               "rawsource_directory from rawsources order by conffile_id"),
              "7001|" + repository + "0000/asteroids.conf|" + setup.ConfInFolder + "|" + setup.RawA + "\n" +
                  "7002|" + repository + "0001/asteroids.conf|" + setup.ConfOutside + "|" + setup.RawB + "\n");
    // Selecting every column also pins their number and order: id, repository copy, origin.
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select * from taskfiles"),
              "7003|" + repository + "0000/task one.xml|" + setup.TaskFile + "\n");
}

TEST_F(Registration, WithoutDownloadTheFolderIsNeitherCheckedNorKept) {
    form.Download = false;
    // This folder does not exist, so registering succeeds only if the download check is skipped.
    form.DownloadDirectory = setup.Folder.Outside("missing");
    form.TaskFiles.clear();
    TProject project(form);
    ASSERT_NO_THROW(project.Register());
    EXPECT_EQ(project.DownloadDirectory, "");
    // The folder is empty in memory but NULL in the database. The ifnull makes that visible, as
    // NULL and an empty string would otherwise print alike.
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(ProjectDatabaseFileName(project.ProjectId),
                                           "select ifnull(download_directory, 'null') from project"),
              "null\n");
    // Without task files there is no step for them.
    for (const std::string& step : form.Progress) EXPECT_EQ(step.find("task files to repository"), std::string::npos);
}

// One wrong input and the error it must give. Change spoils a valid form, and may also create
// folders in the setup, which stay there for the cases that follow.
struct CheckCase {
    const char* Name;
    std::function<void(Form&, const pmtest::NewProjectSetup&)> Change;
    std::string Message;  // "%A", "%B", "%D", "%I", "%T" stand for the setup's names
    // Counts from 1 in the list concerned, so a fault in RawSources[1] is row 2. It is 0 when the
    // error belongs to no single row.
    int Row;
    TRegistrationFocus Focus;
};

TEST_F(Registration, FailedChecksNameTheFieldAndUndoNothingButTheRun) {
    const std::vector<CheckCase> cases = {
        {"blank name", [](Form& f, auto&) { f.Name = "  \t "; }, "Project name is empty", 0, TRegistrationFocus::Name},
        {"empty download folder", [](Form& f, auto&) { f.DownloadDirectory = ""; },
         "Download directory \"\" does not exist", 0, TRegistrationFocus::DownloadDirectory},
        {"missing download folder", [](Form& f, auto& s) { f.DownloadDirectory = s.Folder.Outside("none/"); },
         "Download directory \"%O\" does not exist", 0, TRegistrationFocus::DownloadDirectory},
        {"no raw source", [](Form& f, auto&) { f.RawSources.clear(); }, "Raw sources are undefined", 0,
         TRegistrationFocus::RawSources},
        {"empty folder", [](Form& f, auto&) { f.RawSources[1].first = ""; },
         "Raw sources are invalid. The directory is undefined", 2, TRegistrationFocus::RawSources},
        {"missing folder", [](Form& f, auto& s) { f.RawSources[1].first = s.Folder.Outside("none"); },
         "Raw source are invalid. The directory \"%O\" does not exist", 2, TRegistrationFocus::RawSources},
        {"folder inside another",
         [](Form& f, auto& s) {
             // The folder is really made, so that the case cannot fail for a missing folder
             // instead. The slash typed after "B" is absent from the expected message, which names
             // the folder without it.
             fs::create_directories(s.RawA + "/B");
             f.RawSources[1].first = s.RawA + "/B/";
         },
         "Raw source are invalid. Directories \"%A\" and \"%A/B\" share the same root", 2,
         TRegistrationFocus::RawSources},
        {"folder inside the download folder",
         [](Form& f, auto& s) {
             fs::create_directories(s.Download + "/frames");
             f.RawSources[1].first = s.Download + "/frames";
         },
         "Raw source are invalid. Download directory \"%D\" and raw source directory \"%D/frames\" share the same root",
         2, TRegistrationFocus::RawSources},
        {"no configuration", [](Form& f, auto&) { f.RawSources[0].second = ""; },
         "Raw source are invalid. The configuration file is undefined", 1, TRegistrationFocus::RawSources},
        {"invalid configuration", [](Form& f, auto& s) { f.RawSources[1].second = s.InvalidConf; },
         "Raw source are invalid. %V", 2, TRegistrationFocus::RawSources},
        {"empty task file", [](Form& f, auto&) { f.TaskFiles = {""}; },
         "Task files are invalid. The task file is undefined", 1, TRegistrationFocus::TaskFiles},
        {"task file twice", [](Form& f, auto& s) { f.TaskFiles = {"task one.xml", s.TaskFile}; },
         "Task files are invalid. File \"%T\" is repeated in the list", 2, TRegistrationFocus::TaskFiles},
    };
    // The validator's own text is fetched here and expected inside the registration's message, so
    // its exact wording is not repeated in the table.
    std::string invalidMessage;
    TWulConfFile::Validate(setup.InvalidConf, invalidMessage);
    ASSERT_NE(invalidMessage.find("not valid"), std::string::npos) << invalidMessage;

    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case spoils a copy, which leaves the fixture's form valid for the next case and for
        // the registration after the loop.
        Form f = form;
        f.Progress.clear();
        c.Change(f, setup);
        std::string expected = c.Message;
        auto put = [&expected](const std::string& key, const std::string& value) {
            // Replaces every occurrence, as "%A" can appear twice in a message. The search
            // restarts from the beginning each time, so a value must not contain its own key or
            // the loop would not end.
            for (size_t at; (at = expected.find(key)) != std::string::npos;) expected.replace(at, key.size(), value);
        };
        put("%A", setup.RawA);
        put("%D", setup.Download);
        put("%T", setup.TaskFile);
        put("%O", setup.Folder.Outside("none"));
        // Filled in last, so that nothing in the validator's text can be taken for another key.
        put("%V", invalidMessage);

        TProject project(f);
        try {
            project.Register();
            // Records the failure without leaving the test, so UnRegister below still runs.
            ADD_FAILURE() << "no check failed";
        } catch (const EFailedRegistration& error) {
            EXPECT_EQ(error.what(), expected);
            EXPECT_EQ(error.Row, c.Row);
            EXPECT_EQ(error.FocusControl, c.Focus);
        }
        // Undoing must also work when Register stopped at a check, before there was a repository
        // or a project to undo.
        project.UnRegister();
        EXPECT_FALSE(project.Repository);
        EXPECT_TRUE(project.RawSources.empty());
        EXPECT_TRUE(project.TaskFiles.empty());
        // The setup is shared by all cases, so these lists cover the whole run so far: no case may
        // have got as far as copying a file or sending a project request.
        EXPECT_TRUE(setup.Repositories().empty());
        EXPECT_TRUE(setup.ProjectRequests().empty());
    }
    // Unchecked, the empty folder that failed above is accepted.
    form.Download = false;
    form.DownloadDirectory = "";
    TProject project(form);
    EXPECT_NO_THROW(project.Register());
}

TEST_F(Registration, ACancelAfterTheSettingsUploadsClosesTheProjectAndDropsTheRepository) {
    form.CancelAt = "register configuration files in the service";
    TProject project(form);
    EXPECT_THROW(project.Register(), ECancelRegistration);
    // The path is saved before the undo, so the check afterwards does not depend on
    // project.Repository still being set.
    const std::string repository = project.Repository->Path();
    EXPECT_TRUE(fs::exists(repository + "0000"));
    // The form still counts as canceled here, so a cancel exception let out of the undo would fail
    // the test.
    project.UnRegister();
    EXPECT_FALSE(fs::exists(repository));
    EXPECT_EQ(project.ProjectId, 0);
    const auto requests = setup.ProjectRequests();
    // The cancel is noted as the settings step begins, yet both files are uploaded: it takes
    // effect only at the check after the step.
    ASSERT_EQ(requests.size(), 4u);  // project, two settings, close: no task upload
    EXPECT_EQ(requests[1].at("path").get<std::string>().substr(requests[1].at("path").get<std::string>().rfind('/')),
              "/settings");
    EXPECT_EQ(requests[3].at("method"), "PATCH");
    EXPECT_EQ(requests[3].at("path"), "/user/4242/project/7000");
    // The new status is looked for in the request's headers. The flag stays false if the header is
    // missing, so that fails the test too.
    bool closed = false;
    for (const auto& [name, value] : pmtest::RecordHeaders(requests[3]))
        if (name == "projectStatus") closed = value == "PROJECT_CLOSE";
    EXPECT_TRUE(closed);
    // The cancel came before the database steps, so there is no file to close or remove.
    EXPECT_FALSE(fs::exists(ProjectDatabaseFileName(7000)));
    // UnRegister reports its steps through the same form, and dropping the repository comes last,
    // after the close request.
    EXPECT_EQ(form.Progress.back(), "drop repository");
}

TEST_F(Registration, ACancelAtTheLastDatabaseStepLeavesTheDatabaseClosed) {
    form.CancelAt = "register task files in the database";
    TProject project(form);
    // The step itself completes; the cancel is seen at the next check.
    ASSERT_NO_THROW(project.Register());
    // No check follows the last step inside Register, so the request to cancel is still pending.
    // The test makes the check itself, then undoes the finished registration as a caller would.
    EXPECT_THROW(form.CheckCancel(), ECancelRegistration);
    const std::string repository = project.Repository->Path();
    project.UnRegister();
    EXPECT_FALSE(fs::exists(repository));
    const std::string db = ProjectDatabaseFileName(7000);
    // Once written, the database is kept and marked as closed, with its raw source rows intact.
    // Only the repository is deleted.
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select project_status from project"), "1\n");
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select count(*) from rawsources"), "2\n");
    EXPECT_EQ(setup.ProjectRequests().back().at("method"), "PATCH");
}

struct RefusalCase {
    const char* Name;
    // Keyed by method and path, each with the answer the fake service gives instead of its normal
    // one.
    nlohmann::json Faults;
    std::string Message;  // before the details
    std::string Details;  // a part of the client's error in the details block
    bool Closed;          // the project was made and is closed again
};

TEST_F(Registration, RefusalsOfTheServiceCarryTheClientsErrorAndAreUndone) {
    const std::vector<RefusalCase> cases = {
        {"project refused", {{"POST /user/4242/project", {{"status", 503}, {"reason", "Busy"}}}},
         "Failed to register the project in the service", "Busy", false},
        {"project id 0", {{"POST /user/4242/project", {{"json", {{"id", 0}}}}}},
         "Failed to register the project in the service", "", false},
        {"settings refused", {{"POST /user/4242/project/7000/settings", {{"status", 500}}}},
         "Failed to register configuration file in the service\nProject 7000\n\"%C\"", "500",
         true},
        {"task refused", {{"POST /user/4242/project/7000/task", {{"status", 500}}}},
         "Failed to register task file in the service\nProject 7000\n\"%T\"", "500", true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts over on a fresh fake state: ids from 7000 again.
        pmtest::NewProjectSetup fresh;
        // The name and the bare task file name carry over. The other paths must be set again,
        // since they point into the fixture's setup and not into the fresh one.
        Form f = form;
        f.DownloadDirectory = fresh.Download;
        f.RawSources = {{fresh.RawA, "asteroids.conf"}, {fresh.RawB, fresh.ConfOutside}};
        // The fault paths name project 7000, so the first id has to be 7000. With another one the
        // upload faults would match no request and the registration would succeed.
        fresh.Fake.SetScenario({{"accounts", {{{"email", pmtest::kNewProjectUser},
                                              {"password", pmtest::kNewProjectPassword},
                                              {"id", pmtest::kNewProjectUserId}}}},
                                {"firstId", 7000},
                                {"faults", c.Faults}});
        std::string message = c.Message;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"%C", fresh.ConfInFolder}, {"%T", fresh.TaskFile}})
            if (size_t at = message.find(key); at != std::string::npos) message.replace(at, key.size(), value);
        TProject project(f);
        try {
            project.Register();
            ADD_FAILURE() << "no refusal";
        } catch (const EExceptRegistration& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.substr(0, message.size()), message);
            const std::string rest = text.substr(message.size());
            // The "project id 0" case has no details to look for: the service answers normally
            // there, and it is the id that is rejected.
            if (!c.Details.empty()) {
                // Searching backwards from position 0 can match only at the start, so this tests
                // that the details block directly follows the message.
                EXPECT_EQ(rest.rfind("\n \nDetails:\n> ", 0), 0u) << text;
                EXPECT_NE(rest.find(c.Details), std::string::npos) << text;
            }
        }
        // The copies are made before the service is asked to create the project, so a repository
        // exists in all of these cases.
        const std::string repository = project.Repository->Path();
        project.UnRegister();
        EXPECT_FALSE(fs::exists(repository));
        EXPECT_TRUE(fresh.Repositories().empty());
        const auto requests = fresh.ProjectRequests();
        ASSERT_FALSE(requests.empty());
        // A close is sent exactly when a project was created. If creation itself was refused, the
        // last request is still the POST.
        EXPECT_EQ(requests.back().at("method") == "PATCH", c.Closed);
        EXPECT_FALSE(fs::exists(ProjectDatabaseFileName(7000)));
    }
}

// Two faults are set: the task upload fails and starts the undo, then the close request of that
// undo fails as well. UnRegister must not throw and has to finish its remaining work.
TEST_F(Registration, ErrorsOfTheUndoAreOnlyLogged) {
    setup.Fake.SetScenario({{"accounts", {{{"email", pmtest::kNewProjectUser},
                                          {"password", pmtest::kNewProjectPassword},
                                          {"id", pmtest::kNewProjectUserId}}}},
                            {"firstId", 7000},
                            {"faults", {{"POST /user/4242/project/7000/task", {{"status", 500}}},
                                        {"PATCH /user/4242/project/7000", {{"status", 500}, {"reason", "Down"}}}}}});
    TProject project(form);
    EXPECT_THROW(project.Register(), EExceptRegistration);
    const std::string repository = project.Repository->Path();
    project.UnRegister();
    // The refused close does not stop the rest of the undo.
    EXPECT_FALSE(fs::exists(repository));
    // The id is cleared even though the service refused the close, so the project object no longer
    // refers to it.
    EXPECT_EQ(project.ProjectId, 0);
    EXPECT_EQ(setup.ProjectRequests().back().at("method"), "PATCH");
    // Writes out what the log still holds, since the file is read directly on the next line.
    setup.Folder.Log().Flush(true);
    const std::string log = orvextest::ReadAll(setup.Folder.LogFile());
    EXPECT_NE(log.find("TfmNewProject.TProject.UnRegisterFromService(), Project 7000 is not closed, "), std::string::npos)
        << log;
}

TEST_F(Registration, AnUnreachableServiceIsAConnectFailure) {
    // Stopped before the project is made, so the failure is one of connecting and not a refused
    // request, and the message has to differ accordingly.
    setup.Fake.Stop();
    TProject project(form);
    try {
        project.Register();
        ADD_FAILURE() << "registered without a service";
    } catch (const EExceptRegistration& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Failed to connect to the service\n \nDetails:\n> ", 0), 0u)
            << error.what();
    }
    project.UnRegister();
    // The undo has to leave no repository behind even though the service cannot be reached.
    EXPECT_TRUE(setup.Repositories().empty());
}

}  // namespace
