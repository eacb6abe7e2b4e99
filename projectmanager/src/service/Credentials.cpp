/*
 * Loads and saves the service address, user, password and unpack limit through the installed
 * profile. Both directions take a lock under the same name, so a reader does not meet half-stored
 * credentials. The address lives in the shared profile, the rest in the program's own.
 */
#include <mutex>

#include "projectmanager/profile/uWulProfile.h"
#include "projectmanager/service/uWulService.h"

namespace wul {

namespace {

// The profile documents are plain objects: the monitor thread reads the credentials
// while the main window may be storing new ones.
const char* const CredentialsLock = "{6F1C2B7E-93A4-4D0B-8E51-0C7A9F3D2E64}";

TWulProfile& InstalledProfile() {
    TWulProfile* profile = WulProfile();
    if (profile == nullptr) throw EWulService("No profile to read the service credentials from");
    return *profile;
}

}  // namespace

void TWulServiceCredentials::Load() {
    TWulProfile& profile = InstalledProfile();
    TWulLocker locker(CredentialsLock);
    std::lock_guard<TWulLocker> guard(locker);
    ServerAddress = profile.SharedProfile().ReadString("./ServerAddress", "localhost");
    User = profile.Profile().ReadString("./credentials/authuser", "");
    Password = profile.ReadPassword();
    const std::string limit = profile.Profile().ReadString("./service/unpackLimitMB", "");
    // The limit stays 0 unless the text consists of 1 to 12 digits. "500" gives 500, "5x" gives 0,
    // and the length bound keeps stoull from overflowing.
    UnpackLimitMB = 0;
    if (!limit.empty() && limit.size() <= 12 && limit.find_first_not_of("0123456789") == std::string::npos)
        UnpackLimitMB = std::stoull(limit);
}

void TWulServiceCredentials::Save() const {
    TWulProfile& profile = InstalledProfile();
    TWulLocker locker(CredentialsLock);
    std::lock_guard<TWulLocker> guard(locker);
    profile.SharedProfile().WriteString("./ServerAddress", ServerAddress);
    profile.Profile().WriteString("./credentials/authuser", User);
    profile.WritePassword(Password);
}

}  // namespace wul
