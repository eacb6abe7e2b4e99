/*
 * Reads and writes the address, user and password as single nodes of one XML document, which the
 * profile object owns. The constructor opens that document and reads the cipher key once, so a key
 * changed on disk later is not noticed by an existing object. A setter goes through
 * TXml::SetValue, which rewrites the whole file at once; there is no separate save step.
 */
#include "uprofile.h"

#include <QSettings>
#include <QString>

#include "uutils.h"

namespace {

std::string WithSlash(const std::string& dir) {
    return (dir.empty() || dir.back() == '/') ? dir : dir + "/";
}

// A missing file or setting gives an empty key, which turns password storage off.
std::string ReadCipherKey(const std::string& iniPath) {
    QSettings ini(QString::fromStdString(iniPath), QSettings::IniFormat);
    return ini.value("CipherKey").toString().toStdString();
}

}  // namespace

std::string TProfile::ProfilePath(const std::string& programDir) {
    return WithSlash(programDir) + "orvex" + "/" + "orvexfox.xml";
}

std::string TProfile::KeySettingsPath(const std::string& programDir) {
    return WithSlash(programDir) + "orvex" + "/" + "orvexfox.ini";
}

TProfile::TProfile(const std::string& programDir)
    : xml_(std::make_unique<TXml>(ProfilePath(programDir))), cipherKey_(ReadCipherKey(KeySettingsPath(programDir))) {}

// Defined here, where TXml is complete; the header only declares it, and unique_ptr needs the full
// type to delete it.
TProfile::~TProfile() = default;

std::string TProfile::GetAddress() const { return xml_->GetValue("/root/address", "localhost"); }

void TProfile::SetAddress(const std::string& value) { xml_->SetValue("/root/address", value); }

std::string TProfile::GetAuthUser() const { return xml_->GetValue("/root/authuser", ""); }

void TProfile::SetAuthUser(const std::string& value) { xml_->SetValue("/root/authuser", value); }

std::string TProfile::GetAuthPass() const {
    if (cipherKey_.empty()) return {};
    const std::string stored = xml_->GetValue("/root/authpass", "");
    if (stored.empty()) return {};
    try {
        return DecryptString(cipherKey_, stored);
    } catch (const std::exception&) {
        return {};
    }
}

void TProfile::SetAuthPass(const std::string& value) {
    // Returns before SetValue, so a password stored earlier stays in the file untouched.
    if (cipherKey_.empty()) return;
    std::string stored;
    if (!value.empty()) {
        try {
            stored = EncryptString(cipherKey_, value);
        } catch (const std::exception&) {
            // A failed encipherment stores an empty element, which replaces the previous password.
            stored.clear();
        }
    }
    xml_->SetValue("/root/authpass", stored);
}
