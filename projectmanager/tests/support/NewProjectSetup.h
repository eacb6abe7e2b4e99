#pragma once
// What the new-project tests share: a program folder signed in to the fake service, a
// valid configuration in the configuration folder and one outside it, raw-source
// folders, a download folder and a task file; and readers of what a registration left.
#include <filesystem>
#include <string>
#include <vector>

#include "FakeService.h"
#include "ProgramFolder.h"
#include "RunProcess.h"
#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/files/uWulConfFile.h"
#include "projectmanager/files/uWulTaskFile.h"

namespace pmtest {

inline const std::string kNewProjectUser = "user@orvex.test";
inline const std::string kNewProjectPassword = "secret pw";
inline constexpr int64_t kNewProjectUserId = 4242;

class NewProjectSetup {
public:
    NewProjectSetup() {
        Fake.SetScenario({{"accounts", {{{"email", kNewProjectUser}, {"password", kNewProjectPassword},
                                         {"id", kNewProjectUserId}}}},
                          {"firstId", 7000}});
        Folder.Profile().SharedProfile().WriteString("./ServerAddress", Fake.Address());
        Folder.Profile().Profile().WriteString("./credentials/authuser", kNewProjectUser);
        Folder.Profile().WritePassword(kNewProjectPassword);

        ConfInFolder = CopyFile(ValidConf(), wul::TWulConfFile::ConfDir() + "asteroids.conf");
        // Named as the first: the repository keeps the two copies in two subfolders.
        ConfOutside = CopyFile(ValidConf(), Folder.Outside("my confs/asteroids.conf"));
        InvalidConf = Folder.Outside("bad.conf");
        std::string text = orvextest::ReadAll(ValidConf());
        const std::string from = "<PixelWidth>9</PixelWidth>";
        text.replace(text.find(from), from.size(), "<PixelWidth>nine</PixelWidth>");
        orvextest::WriteAll(InvalidConf, text);

        TaskFile = wul::TWulTaskFile::TaskDir() + "task one.xml";
        std::filesystem::create_directories(wul::TWulTaskFile::TaskDir());
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PhotometryTask>\n";
        for (const std::string& node : wul::TWulTaskFile::RequiredNodes())
            xml += "  <" + node.substr(2) + ">value</" + node.substr(2) + ">\n";
        orvextest::WriteAll(TaskFile, xml + "</PhotometryTask>\n");

        RawA = Folder.Outside("frames/A");
        RawB = Folder.Outside("frames/B");
        Download = Folder.Outside("download");
        for (const std::string& d : {RawA, RawB, Download}) std::filesystem::create_directories(d);
    }

    static std::string ValidConf() { return ORVEX_SOURCE_DIR "/config/schema/asteroids-default.conf"; }

    static std::string CopyFile(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    // The folders under the program's repository root (one per repository made).
    std::vector<std::string> Repositories() const {
        std::vector<std::string> found;
        const std::string root = Folder.Product() + "orvexprojectmanager";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(root, ec))
            if (entry.is_directory() && entry.path().filename().string().size() > 30) found.push_back(entry.path());
        return found;
    }

    // The result of a query on the project database, as the sqlite3 program prints it.
    static std::string Sql(const std::string& database, const std::string& query) {
        ProcessResult result = RunProcess({"/usr/bin/sqlite3", "-readonly", database, query});
        if (result.exitCode != 0) throw std::runtime_error("sqlite3 failed on " + database);
        return result.output;
    }

    // Requests of the fake other than the sign-in, as "METHOD path".
    std::vector<nlohmann::json> ProjectRequests() const {
        std::vector<nlohmann::json> requests;
        for (const nlohmann::json& r : Fake.Records())
            if (r.at("path").get<std::string>().rfind("/auth/", 0) != 0) requests.push_back(r);
        return requests;
    }

    ProgramFolder Folder;
    FakeService Fake;
    std::string ConfInFolder, ConfOutside, InvalidConf, TaskFile;
    std::string RawA, RawB, Download;
};

}  // namespace pmtest
