// Runs one new-project registration, for the tests that kill it part-way. Usage:
//   projectmanager_registration_runner PROGRAM-DIR NAME DOWNLOAD-DIR TASK-FILE DIR CONF [DIR CONF ...]
// It names each step on standard output as the registration shows it, and after each
// line waits for one byte on standard input, so the test can stop it at a known point;
// "registered" ends a complete run.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "projectmanager/log/uWulLog.h"
#include "projectmanager/profile/uWulProfile.h"
#include "projectmanager/registration/uWulNewProject.h"

namespace {

void Say(const std::string& line) {
    std::string text = line + "\n";
    if (::write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
    char go = 0;
    if (::read(0, &go, 1) != 1) std::_Exit(4);
}

class Form : public wul::TWulNewProjectForm {
public:
    std::string Name, DownloadDirectory;
    std::vector<std::pair<std::string, std::string>> RawSources;
    std::vector<std::string> TaskFiles;

    std::string ReadName() override { return Name; }
    void ReadDownload(bool& download, std::string& directory) override {
        download = true;
        directory = DownloadDirectory;
    }
    std::vector<std::pair<std::string, std::string>> ReadRawSources() override { return RawSources; }
    std::vector<std::string> ReadTaskFiles() override { return TaskFiles; }
    void SetProgress(const std::string& text) override { Say(text); }
    void CheckCancel() override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7 || (argc - 5) % 2 != 0) {
        std::fprintf(stderr, "usage: %s PROGRAM-DIR NAME DOWNLOAD-DIR TASK-FILE DIR CONF [DIR CONF ...]\n", argv[0]);
        return 2;
    }
    try {
        const std::string dir = argv[1];
        wul::TWulLog log(dir + "/");
        wul::TWulProfile profile(dir + "/orvexprojectmanager");
        wul::SetWulLog(&log);
        wul::SetWulProfile(&profile);
        Form form;
        form.Name = argv[2];
        form.DownloadDirectory = argv[3];
        form.TaskFiles = {argv[4]};
        for (int i = 5; i + 1 < argc; i += 2) form.RawSources.emplace_back(argv[i], argv[i + 1]);
        wul::TProject project(form);
        project.Register();
        Say("registered " + std::to_string(project.ProjectId));
        wul::SetWulProfile(nullptr);
        wul::SetWulLog(nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
