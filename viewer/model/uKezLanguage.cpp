/*
 * Keeps the viewer's texts in global strings and overwrites them in place when the language
 * changes. The table include is expanded once to define the variables and once to pair each name
 * with its variable and English text. A change runs from SetLanguage through ApplyTranslation,
 * which reads the file, resets the strings and fills in what it found, and then reaches the
 * registered handlers. The functions at the end put the profile's own names into texts. KezProfile
 * may be null, and the code here has a fallback for that.
 */
#include "uKezLanguage.h"

#include <map>

#include "uKezPoFile.h"
#include "uKezProfile.h"

#define KEZ_RS(name, text) std::string name = text;
#include "uKezLanguageTable.inc"
#undef KEZ_RS

TKezLanguage* KezLanguage = nullptr;

namespace {

// Translation files name their strings after this unit.
const char* const kUnit = "ukezlanguage";

// The search resumes behind the inserted text, so a replacement that contains the searched word
// ("peerlux" to "peerlux2") is not replaced again without end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

}  // namespace

const std::vector<TKezResString>& KezResStrings() {
    static const std::vector<TKezResString> table = {
#define KEZ_RS(name, text) {#name, &name, text},
#include "uKezLanguageTable.inc"
#undef KEZ_RS
    };
    return table;
}

void RestoreBuiltInTexts() {
    for (const auto& rs : KezResStrings()) *rs.Value = rs.English;
}

TKezLanguage::TKezLanguage() {
    try {
        LoadFromProfile();
    } catch (...) {
        // The language never stops the start; the texts stay English.
    }
}

void TKezLanguage::LoadFromProfile() {
    if (!KezProfile) return;
    SetLanguage(KezProfile->OpenXmlProfile()->ReadString("/root/Language", language_));
}

const std::vector<std::string>& TKezLanguage::Languages() {
    static const std::vector<std::string> known = {"en", "ru"};
    return known;
}

std::string TKezLanguage::TranslationFile(const std::string& code) {
    if (!KezProfile) return std::string();
    return KezProfile->GetAppDir() + "lng/" + Format("peerlux.%s.po", {code});
}

bool TKezLanguage::ApplyTranslation(const std::string& code) {
    std::map<std::string, TPoEntry> entries;
    const std::string file = TranslationFile(code);
    // The file is read before any text is touched, so a failed read leaves the texts of the
    // current language in place.
    if (file.empty() || !ReadPoFile(file, entries, nullptr)) return false;
    // Entries the file lacks stay English, not in the language shown before.
    RestoreBuiltInTexts();
    const std::string prefix = std::string(kUnit) + ".";
    for (const auto& rs : KezResStrings()) {
        // Entries are looked up by unit and name, such as "ukezlanguage.rsappmodefull".
        auto it = entries.find(prefix + rs.Name);
        if (it != entries.end()) *rs.Value = it->second.Translation;
    }
    return true;
}

void TKezLanguage::SetLanguage(const std::string& code) {
    std::string lang = LowerCaseAscii(code);
    if (!MatchStr(lang, Languages())) lang = "en";
    // During construction language_ is already "en", so a profile that says "en" ends here without
    // a file being read.
    if (lang == language_) return;
    if (lang == "en") {
        // The built-in texts are English: no file is needed to get back to them, and an
        // English file, when there is one, still applies.
        if (!ApplyTranslation(lang)) RestoreBuiltInTexts();
        language_ = lang;
    } else if (ApplyTranslation(lang)) {
        language_ = lang;
    }
    // A copy: a handler may remove itself or others while the texts are refreshed.
    const TOnChangeList handlers = handlers_;
    // The handlers also run when the translation could not be applied; texts and language_ are
    // then unchanged.
    for (const auto& h : handlers)
        if (h.Call) h.Call();
}

void TKezLanguage::AddHandler(const TOnChange& handler) {
    for (const auto& h : handlers_)
        if (h.SameAs(handler)) return;
    handlers_.push_back(handler);
}

void TKezLanguage::RemoveHandler(const TOnChange& handler) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
        if (it->SameAs(handler)) {
            handlers_.erase(it);
            return;
        }
    }
}

std::string GetAppModeText() {
    switch (KezProfile ? KezProfile->AppMode : amFull) {
        case amAster:
            return rsappmodeaster;
        case amSat:
            return rsappmodesat;
        case amStar:
            return rsappmodestar;
        case amFull:
        default:
            return rsappmodefull;
    }
}

std::string GetAppName() { return KezProfile ? KezProfile->AppName : std::string("peerlux"); }

std::string GetAppVendor() { return KezProfile ? KezProfile->AppVendor : std::string("vastrel"); }

// Upper-case vendor words get the upper-cased vendor: with the vendor "nord", "vastrel VASTREL"
// becomes "nord NORD". The program word is replaced in lower case only.
std::string ReplaceAppNames(const std::string& text) {
    const std::string vendor = GetAppVendor();
    std::string out = ReplaceAll(text, "vastrel", vendor);
    out = ReplaceAll(out, UpperCaseAscii("vastrel"), UpperCaseAscii(vendor));
    return ReplaceAll(out, "peerlux", GetAppName());
}

// Formatting comes first, so the words are also replaced where they came in through an argument.
std::string FormatAppText(const std::string& format, std::initializer_list<TFormatArg> args) {
    return ReplaceAppNames(Format(format, args));
}
