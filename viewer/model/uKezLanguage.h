#pragma once
// The viewer's user texts and its language. Every text the viewer shows comes from one
// table of named strings with built-in English texts (uKezLanguageTable.inc); the
// language object replaces them with the texts of a translation file
// ("lng/peerlux.<code>.po" beside the program) and tells every registered window to set
// its texts again.
#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <typeinfo>
#include <vector>

#include "uKezMethodKey.h"
#include "uKezStrConvert.h"

#define KEZ_RS(name, text) extern std::string name;
#include "uKezLanguageTable.inc"
#undef KEZ_RS

// One entry of the table: its name, the variable that holds its current text and its
// built-in English text.
struct TKezResString {
    const char* Name;
    std::string* Value;
    const char* English;
};

// All entries, in table order.
const std::vector<TKezResString>& KezResStrings();

// A text-refresh method together with the object it is called on.
struct TOnChange : TKezMethodKey {
    std::function<void()> Call;
};
using TOnChangeList = std::vector<TOnChange>;

template <class T>
TOnChange MakeOnChange(void (T::*method)(), T* object) {
    TOnChange h;
    h.SetKey(method, object);
    h.Call = [method, object] { (object->*method)(); };
    return h;
}

class TKezLanguage {
public:
    // English first, then the language of the shared profile ("/root/Language"); nothing
    // on that way stops the start: on any error the texts stay English.
    TKezLanguage();
    TKezLanguage(const TKezLanguage&) = delete;
    TKezLanguage& operator=(const TKezLanguage&) = delete;

    // "en" or "ru" in any case; any other code means "en". Setting the current language
    // again does nothing; otherwise the texts change when the translation can be applied
    // ("en" always restores the built-in texts) and every handler is called once, in
    // registration order.
    void SetLanguage(const std::string& code);
    const std::string& GetLanguage() const { return language_; }

    template <class T>
    void AddHandler(void (T::*method)(), T* object) {
        AddHandler(MakeOnChange(method, object));
    }
    template <class T>
    void RemoveHandler(void (T::*method)(), T* object) {
        RemoveHandler(MakeOnChange(method, object));
    }
    void AddHandler(const TOnChange& handler);
    void RemoveHandler(const TOnChange& handler);
    std::size_t HandlerCount() const { return handlers_.size(); }

    // The translation file of a language, beside the program.
    static std::string TranslationFile(const std::string& code);
    // The known languages, in order.
    static const std::vector<std::string>& Languages();

private:
    void LoadFromProfile();
    bool ApplyTranslation(const std::string& code);

    std::string language_ = "en";
    TOnChangeList handlers_;
};

// The one language object of the run.
extern TKezLanguage* KezLanguage;

// Every text back to its built-in English.
void RestoreBuiltInTexts();

// The text of the profile's application mode.
std::string GetAppModeText();
// The vendor word "vastrel" and the program word "peerlux" replaced by those the profile
// holds (case-sensitive).
std::string ReplaceAppNames(const std::string& text);
std::string FormatAppText(const std::string& format, std::initializer_list<TFormatArg> args);
std::string GetAppName();
std::string GetAppVendor();
