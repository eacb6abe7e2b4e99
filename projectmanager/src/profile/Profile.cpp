/*
 * Locates the program's folders and XML profiles, holds its build information and keeps the
 * service password encrypted. The paths derive from the executable's name: its folder, then the
 * "orvex/" subfolder with a shared profile and one named after InternalName. The encrypted
 * password sits in the second profile, while its key sits in a separate settings file under the
 * user's configuration folder, made on first need. The installed profile is reached through a
 * process-wide pointer that does not own it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <atomic>
#include <filesystem>

#include "WulBuildVersion.h"
#include "projectmanager/profile/uWulProfile.h"

namespace fs = std::filesystem;

namespace wul {

namespace {

std::atomic<TWulProfile*> installedProfile{nullptr};

const char* const KeySetting = "Credentials/CipherKey";

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string FolderOf(const std::string& exeName) {
    std::error_code ec;
    fs::path exe = fs::absolute(exeName, ec);
    if (ec) exe = exeName;
    return WithTrailingSeparator(exe.parent_path().string());
}

// The settings file holds a secret: only its owner may read it.
void CreatePrivateFile(const std::string& file) {
    std::error_code ec;
    fs::path folder = fs::path(file).parent_path();
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) throw EWulSysUtils("Cannot create the folder \"" + folder.string() + "\": " + ec.message());
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    // Without O_TRUNC an existing file keeps its settings. The mode given to open counts only for
    // a new file and is narrowed by the umask, so fchmod sets it again for both cases.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw EWulSysUtils("Cannot create the settings file \"" + file + "\"");
    ::fchmod(fd, 0600);
    ::close(fd);
}

}  // namespace

TVersionInfo BuildVersionInfo() {
    using namespace std::chrono;
    TVersionInfo info;
    info.CompanyName = WUL_COMPANY_NAME;
    info.LegalCopyright = WUL_LEGAL_COPYRIGHT;
    info.ProductName = WUL_PRODUCT_NAME;
    info.ProductVersion = WUL_PRODUCT_VERSION;
    info.ProductDate = ParseProductDate(WUL_PRODUCT_DATE, TWulDateTime{local_days{2009y / January / 1}});
    info.InternalName = WUL_INTERNAL_NAME;
    info.FileDescription = WUL_FILE_DESCRIPTION;
    info.FileVersion = WUL_FILE_VERSION;
    return info;
}

TWulProfile::TWulProfile() : TWulProfile(RunningExeName()) {}

// The paths build on one another, so the class must declare these members in this order:
// initialisation follows the declarations, not this list.
TWulProfile::TWulProfile(const std::string& exeName)
    : versionInfo_(BuildVersionInfo()),
      exeName_(exeName),
      programDir_(FolderOf(exeName)),
      productDir_(programDir_ + "orvex/"),
      sharedProfile_(productDir_ + "orvex.xml"),
      profile_(productDir_ + versionInfo_.InternalName + ".xml") {}

// With the program in /opt/app/ and the value "../bin/run%exe%", the mark is cut out and the path
// normalises to /opt/bin/run. Whether that file exists is not checked.
std::string TWulProfile::ModulePath(const std::string& key, const std::string& defaultName) {
    std::string name = sharedProfile_.ReadString("./modulesPaths/" + key, defaultName);
    // "%exe%" stands for the executable suffix, which Linux does not have.
    if (size_t at = name.find("%exe%"); at != std::string::npos) name.erase(at, 5);
    return fs::path(programDir_ + name).lexically_normal().string();
}

// An empty answer can mean that no password is stored, that it does not decrypt with the current
// key, or that the key could not be obtained.
std::string TWulProfile::ReadPassword() {
    std::string stored = profile_.ReadString("./credentials/authpass", "");
    if (stored.empty()) return {};
    try {
        return DecryptText(stored, PasswordKey());
    } catch (const EWulSysUtils&) {
        return {};
    }
}

// An empty password is stored as empty text, so clearing it neither needs nor creates a key.
void TWulProfile::WritePassword(const std::string& password) {
    profile_.WriteString("./credentials/authpass", password.empty() ? "" : EncryptText(password, PasswordKey()));
}

std::string PasswordKeySettingsFile() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (base + "/Orvex/orvexprojectmanager.ini").toStdString();
}

// Answers the stored key, or makes and stores a new one. The file gets its private mode before the
// key goes into it. A failed store throws, because a password encrypted with a key that was not
// kept could not be read back.
std::string PasswordKey() {
    std::string file = PasswordKeySettingsFile();
    {
        QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
        std::string key = TrimText(settings.value(KeySetting).toString().toStdString());
        if (!key.empty()) return key;
    }
    std::string key = "{" + NewGuidText() + "}";
    CreatePrivateFile(file);
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    settings.setValue(KeySetting, QString::fromStdString(key));
    settings.sync();
    if (settings.status() != QSettings::NoError) throw EWulSysUtils("Cannot store the cipher key in \"" + file + "\"");
    ::chmod(file.c_str(), 0600);
    return key;
}

TWulProfile* WulProfile() { return installedProfile.load(); }

void SetWulProfile(TWulProfile* profile) { installedProfile.store(profile); }

}  // namespace wul
