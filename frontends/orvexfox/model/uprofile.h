#pragma once
// The front end's profile "orvex/orvexfox.xml" beside the program: service address, user
// and password (stored enciphered). The cipher key is the setting "CipherKey" of
// "orvex/orvexfox.ini" beside the profile; without it the password is neither read nor
// written. The profile is never created, nor are missing elements: such values read as
// their defaults and are not stored.
#include <memory>
#include <string>

class TXml;

class TProfile {
public:
    // programDir: the folder of the orvexfox program, with or without a trailing "/".
    explicit TProfile(const std::string& programDir);
    ~TProfile();
    TProfile(const TProfile&) = delete;
    TProfile& operator=(const TProfile&) = delete;

    static std::string ProfilePath(const std::string& programDir);
    static std::string KeySettingsPath(const std::string& programDir);

    std::string GetAddress() const;
    void SetAddress(const std::string& value);
    std::string GetAuthUser() const;
    void SetAuthUser(const std::string& value);
    // Empty when nothing is stored, there is no key, or the stored text does not decipher.
    std::string GetAuthPass() const;
    // An empty value is stored as an empty element; without a key nothing is written.
    void SetAuthPass(const std::string& value);

    bool HasCipherKey() const { return !cipherKey_.empty(); }

private:
    std::unique_ptr<TXml> xml_;
    std::string cipherKey_;
};
