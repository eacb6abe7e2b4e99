#pragma once
// The project manager's identity and places: its version information, the program
// folder, the product folder "orvex" beside the programs, the shared profile "orvex.xml"
// that every program of the product reads, and its own profile with the stored
// credentials. Changes reach the profile files when the object is destroyed.
#include <string>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

struct TVersionInfo {
    std::string CompanyName;
    std::string LegalCopyright;
    std::string ProductName;
    std::string ProductVersion;
    TWulDateTime ProductDate;
    std::string InternalName;
    std::string FileDescription;
    std::string FileVersion;
};

// The version information the program is built with.
TVersionInfo BuildVersionInfo();

class TWulProfile {
public:
    // The profile of the running program.
    TWulProfile();
    // The profile of a program at exeName (full path).
    explicit TWulProfile(const std::string& exeName);
    TWulProfile(const TWulProfile&) = delete;
    TWulProfile& operator=(const TWulProfile&) = delete;

    const TVersionInfo& VersionInfo() const { return versionInfo_; }
    const std::string& ExeName() const { return exeName_; }
    // The folder of ExeName with a trailing separator.
    const std::string& ProgramDir() const { return programDir_; }
    // ProgramDir + "orvex/".
    const std::string& ProductDir() const { return productDir_; }

    TWulXmlFile& SharedProfile() { return sharedProfile_; }
    TWulXmlFile& Profile() { return profile_; }

    // Full path of another program: the text of "./modulesPaths/<key>" in the shared
    // profile (defaultName when missing or blank) with its first "%exe%" removed,
    // taken relative to the program folder, "." and ".." resolved.
    std::string ModulePath(const std::string& key, const std::string& defaultName);

    // The stored service password, deciphered; empty when none is stored or it does
    // not decipher under the key.
    std::string ReadPassword();
    // Stores the password enciphered (empty stores empty).
    void WritePassword(const std::string& password);

private:
    TVersionInfo versionInfo_;
    std::string exeName_;
    std::string programDir_;
    std::string productDir_;
    TWulXmlFile sharedProfile_;
    TWulXmlFile profile_;
};

// The key of the stored password's cipher: "Credentials/CipherKey" of the settings file
// "Orvex/orvexprojectmanager.ini" in the user's configuration folder ($XDG_CONFIG_HOME,
// else ~/.config), readable by the user alone. A deployment puts there the key that its
// older profiles were written with; when none is set a random one ("{GUID}") is made and
// stored. Throws EWulSysUtils when no key can be read or stored.
std::string PasswordKey();
// Where PasswordKey keeps it.
std::string PasswordKeySettingsFile();

// The program's profile for the run, installed by its start-up (not owned).
TWulProfile* WulProfile();
void SetWulProfile(TWulProfile* profile);

}  // namespace wul
