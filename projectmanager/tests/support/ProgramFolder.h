#pragma once
// A temporary program folder for the project manager's tests: "orvex/default" with the
// shipped configuration schema, the built orvexconfigcli linked in, and a configuration
// home (XDG_CONFIG_HOME) of its own for the cipher key. Installed, the profile and the
// log of a program "orvexprojectmanager" in that folder are those of the run until the
// object goes.
#include <filesystem>
#include <memory>
#include <string>

#include "Stubs.h"
#include "TempDir.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/profile/uWulProfile.h"

namespace pmtest {

class ProgramFolder {
public:
    explicit ProgramFolder(bool install = true) : configHome_("XDG_CONFIG_HOME", dir_.file("config")) {
        fs::create_directories(Product() + "default");
        fs::copy_file(ORVEX_SOURCE_DIR "/config/schema/schema-userconf.xsd", Product() + "default/schema-userconf.xsd");
        fs::create_symlink(ORVEX_BINARY_DIR "/bin/orvexconfigcli", Dir() + "orvexconfigcli");
        if (install) Install();
    }
    ~ProgramFolder() { Uninstall(); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // Makes the profile and the log of the folder's program those of the run.
    void Install() {
        Uninstall();
        log_ = std::make_unique<wul::TWulLog>(Dir());
        profile_ = std::make_unique<wul::TWulProfile>(Exe());
        wul::SetWulLog(log_.get());
        wul::SetWulProfile(profile_.get());
    }
    // Removes them again; this writes the changed profiles and the buffered log lines,
    // as the end of the program does.
    void Uninstall() {
        if (wul::WulProfile() == profile_.get()) wul::SetWulProfile(nullptr);
        if (wul::WulLog() == log_.get()) wul::SetWulLog(nullptr);
        profile_.reset();
        log_.reset();
    }

    // The program folder, with a trailing separator.
    std::string Dir() const { return dir_.str() + "/prog/"; }
    // Dir without it, as programs started in the folder see it.
    std::string DirNoSlash() const { return dir_.str() + "/prog"; }
    std::string Product() const { return Dir() + "orvex/"; }
    std::string Exe() const { return Dir() + "orvexprojectmanager"; }
    std::string ConfigHome() const { return dir_.file("config"); }
    std::string KeySettings() const { return ConfigHome() + "/Orvex/orvexprojectmanager.ini"; }
    std::string LogFile() const { return Product() + "logs/orvexprojectmanager.log"; }
    std::string Schema() const { return Product() + "default/schema-userconf.xsd"; }
    // A folder of the test outside the program folder.
    std::string Outside(const std::string& name) const {
        fs::create_directories(dir_.file("outside"));
        return dir_.file("outside/" + name);
    }
    const orvextest::TempDir& Temp() const { return dir_; }
    wul::TWulProfile& Profile() { return *profile_; }
    wul::TWulLog& Log() { return *log_; }

private:
    orvextest::TempDir dir_;
    ScopedEnvVar configHome_;
    std::unique_ptr<wul::TWulLog> log_;
    std::unique_ptr<wul::TWulProfile> profile_;
};

}  // namespace pmtest
