// The table of user texts, the shipped Russian translation and the language object.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKezLanguage.h"
#include "uKezPoFile.h"
#include "uKezProfile.h"

namespace fs = std::filesystem;

namespace {

using orvextest::WriteAll;
using viewertest::ViewerFolders;

// ORVEX_SOURCE_DIR has to be a string literal, since it is joined to the path by literal
// concatenation. The path points into the source tree, so the tests read the translation kept
// there and not an installed copy.
const std::string kShippedPo = ORVEX_SOURCE_DIR "/viewer/lng/peerlux.ru.po";

// The format directives of a text, in order ("%s", "%d", "%.2f", "%0:s", ...).
std::vector<std::string> Directives(const std::string& text) {
    std::vector<std::string> out;
    // Resuming at i = j skips the closing character of a directive, so "%%" counts as one
    // directive and its second sign does not start another.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // For "%.2f" at i = 0, j passes ".2" and stops at the "f" in position 3, so substr takes 3
        // - 0 + 1 = 4 characters.
        std::size_t j = i + 1;
        while (j < text.size() && std::string("0123456789:-.*").find(text[j]) != std::string::npos) ++j;
        // A "%" with nothing but flags or digits up to the end of the text is dropped, because it
        // has no conversion letter.
        if (j < text.size()) out.push_back(text.substr(i, j - i + 1));
        i = j;
    }
    return out;
}

// Works on UTF-8 bytes: 0xD0 and 0xD1 are the lead bytes of U+0400 to U+047F, which holds the
// whole Russian alphabet. One such letter is enough.
bool HasCyrillic(const std::string& s) { return s.find("\xd0") != std::string::npos || s.find("\xd1") != std::string::npos; }

TEST(LanguageTable, NamesAndEnglishTexts) {
    const auto& table = KezResStrings();
    // The same number is expected of the Russian file below, so a new text needs both counts
    // raised and a new entry in the file.
    ASSERT_EQ(table.size(), 376u);
    std::set<std::string> names;
    for (const auto& rs : table) {
        SCOPED_TRACE(rs.Name);
        EXPECT_TRUE(names.insert(rs.Name).second) << "twice";
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(std::string(rs.Name).rfind("rs", 0), 0u);
        EXPECT_FALSE(std::string(rs.English).empty());
        // Value points at the live text that a loaded translation replaces. It equals the English
        // one here only while no translation is loaded, which is why the Language fixture puts the
        // built-in texts back after each test.
        EXPECT_EQ(*rs.Value, rs.English);
    }
    EXPECT_EQ(std::string(table.front().Name), "rsfmmaincaption");
    EXPECT_EQ(std::string(table.back().Name), "rstextimagefilterseries");
    // Texts whose wording and placeholders the callers rely on.
    EXPECT_EQ(rsfmmaincaption, "peerlux - viewing and editing orvex-data");
    EXPECT_EQ(rstextexception, "Class name: %s\r\nMessage: %s");
    EXPECT_EQ(rstextinvalidvalueinrowcoloffile, "%s: invalid value <%s>, row = %d, column (\"column_name\") = %d (\"%s\")");
    EXPECT_EQ(rsravikerrorwebserver,
              "Error a web-server <%s>, code = %d\r\nPlease check the availability of the Internet and/or web-resource <%s>");
    EXPECT_EQ(rstextpntnotrgn, "Point (%.2f; %.2f) is not included in the frame region");
    EXPECT_EQ(rsfrprogresslabelcancel, "Processing interrupted by user...");
    EXPECT_EQ(rstextok, "Ok");
    EXPECT_EQ(rstextnotoall, "No to All");
}

TEST(LanguageTable, ShippedRussianFileIsCompleteAndValid) {
    // GNU gettext's own check, with its checks of the format directives.
    ASSERT_EQ(orvextest::RunQuiet({"msgfmt", "--check", "-o", "/dev/null", kShippedPo}), 0);
    std::map<std::string, TPoEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadPoFile(kShippedPo, entries, &error)) << error;
    // Together with the lookup of each table name below, the equal count shows that the file holds
    // no entry for a text that has left the table.
    EXPECT_EQ(entries.size(), 376u);
    for (const auto& rs : KezResStrings()) {
        SCOPED_TRACE(rs.Name);
        // Entries are keyed by the "#:" reference of the file, the unit name and the text name
        // joined by a dot.
        auto it = entries.find(std::string("ukezlanguage.") + rs.Name);
        ASSERT_NE(it, entries.end());
        // Fails when an English text was reworded in the code but its msgid in the file was not.
        EXPECT_EQ(it->second.Original, rs.English);
        // Order matters as well as kind: arguments are filled in by position, so a translation
        // that swaps "%s" and "%d" would receive the wrong ones.
        EXPECT_EQ(Directives(it->second.Translation), Directives(rs.English));
        // Some texts are the same in both languages ("Fits", "Ra, De").
        if (it->second.Translation != rs.English) {
            EXPECT_TRUE(HasCyrillic(it->second.Translation)) << it->second.Translation;
        }
    }
}

TEST(PoFile, EntriesAsTheTranslationsWriteThem) {
    orvextest::TempDir dir;
    // The raw string keeps the backslash sequences as two characters, so the reader has to decode
    // them. The text also ends right after the last quote, without a line break, so the last entry
    // must be stored at the end of the file too.
    WriteAll(dir.file("t.po"), R"(# header
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

#: ukezlanguage.rsone
msgid "One"
msgstr "Один"

#: ukezlanguage.rstwo
#, object-pascal-format
msgctxt "ukezlanguage.RSTWO"
msgid "Two %d"
msgstr ""
"Два "
"%d\t\"x\"\\\r\n"

#: ukezlanguage.rsfuzzy
#, fuzzy
msgid "Fuzzy"
msgstr "Нечётко"

#: ukezlanguage.rsuntranslated
msgid "Untranslated"
msgstr ""

#~ msgid "Old"
#~ msgstr "Старое"
#: ukezlanguage.rslast
msgid "Last"
msgstr "Последний")");
    std::map<std::string, TPoEntry> e;
    std::string error;
    ASSERT_TRUE(ReadPoFile(dir.file("t.po"), e, &error)) << error;
    // Left are rsone, rstwo and rslast. The header, the fuzzy entry, the one with an empty msgstr
    // and the "#~" lines do not count.
    EXPECT_EQ(e.size(), 3u);
    EXPECT_EQ(e["ukezlanguage.rsone"].Translation, "Один");
    EXPECT_EQ(e["ukezlanguage.rstwo"].Original, "Two %d");
    // The value is joined from three quoted pieces, the first of them empty. The key is in lower
    // case as in the "#:" line, although msgctxt writes the name in upper case.
    EXPECT_EQ(e["ukezlanguage.rstwo"].Translation, "Два %d\t\"x\"\\\r\n");
    EXPECT_EQ(e["ukezlanguage.rslast"].Translation, "Последний");
    // count is used because operator[] would insert the very key whose absence is tested.
    EXPECT_FALSE(e.count("ukezlanguage.rsfuzzy"));
    EXPECT_FALSE(e.count("ukezlanguage.rsuntranslated"));

    // Each text breaks one rule: words after the closing quote, a msgstr without msgid, an
    // unclosed string, an unknown keyword, a string that belongs to no keyword, and the unknown
    // escape \q.
    const char* broken[] = {
        "msgid \"a\"\nmsgstr \"b\" trailing\n",
        "msgstr \"b\"\n",
        "msgid \"a\nmsgstr \"b\"\n",
        "msgid \"a\"\nmsgbogus \"b\"\n",
        "\"orphan\"\n",
        "msgid \"a\\q\"\nmsgstr \"b\"\n",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        WriteAll(dir.file("b.po"), text);
        EXPECT_FALSE(ReadPoFile(dir.file("b.po"), e, &error));
        // In the first round the map still holds the three entries read above, so this also proves
        // that a failed read leaves no old entries behind.
        EXPECT_TRUE(e.empty());
    }
    EXPECT_FALSE(ReadPoFile(dir.file("missing.po"), e, &error));
}

// A profile and language of a program folder of the test's own.
class Language : public ::testing::Test {
protected:
    // The order counts: the profile file must exist before TKezProfile is built, and KezProfile
    // must be set before TKezLanguage, whose constructor gets no argument and so can learn the
    // language only through the global. An empty language means no profile file at all.
    void Start(const std::string& language) {
        if (!language.empty()) folders.WriteProfile("<root><Language>" + language + "</Language><Type>SAT</Type></root>");
        profile = std::make_unique<TKezProfile>(folders.Exe());
        KezProfile = profile.get();
        language_ = std::make_unique<TKezLanguage>();
        KezLanguage = language_.get();
    }
    // The globals are cleared before their objects go, so neither points at a destroyed object,
    // and the language goes before the profile. The texts are process-wide variables, so without
    // the last call Russian would leak into later tests.
    void TearDown() override {
        KezLanguage = nullptr;
        language_.reset();
        KezProfile = nullptr;
        profile.reset();
        RestoreBuiltInTexts();
    }

    ViewerFolders folders;
    std::unique_ptr<TKezProfile> profile;
    std::unique_ptr<TKezLanguage> language_;
};

TEST_F(Language, ProfileLanguageRuLoadsRussian) {
    folders.InstallRussian();
    Start("RU");
    EXPECT_EQ(KezLanguage->GetLanguage(), "ru");
    EXPECT_EQ(rsfmmaincaption, "peerlux - просмотр и редактирование данных orvex");
    EXPECT_EQ(rstextcancel, "Отмена");
    // The mode comes from the "SAT" type that Start writes beside the language.
    EXPECT_EQ(GetAppModeText(), "спутники (sat)");
}

TEST_F(Language, UnknownLanguageIsEnglish) {
    folders.InstallRussian();
    Start("de");
    EXPECT_EQ(KezLanguage->GetLanguage(), "en");
    EXPECT_EQ(rstextcancel, "Cancel");
    EXPECT_EQ(GetAppModeText(), "satellites (sat)");
}

TEST_F(Language, NoProfileNoFileStaysEnglish) {
    Start("");
    EXPECT_EQ(KezLanguage->GetLanguage(), "en");
    KezLanguage->SetLanguage("ru");  // no "lng" folder
    EXPECT_EQ(KezLanguage->GetLanguage(), "en");
    EXPECT_EQ(rstextcancel, "Cancel");
    EXPECT_EQ(GetAppModeText(), "all objects (full)");
}

TEST_F(Language, EnglishComesBackWithoutAnEnglishFile) {
    folders.InstallRussian();
    Start("ru");
    ASSERT_EQ(rstextyes, "Да");
    KezLanguage->SetLanguage("EN");
    EXPECT_EQ(KezLanguage->GetLanguage(), "en");
    // Checks the whole table, since with no English file the texts can only come back from the
    // built-in ones.
    for (const auto& rs : KezResStrings()) EXPECT_EQ(*rs.Value, rs.English) << rs.Name;
}

TEST_F(Language, EntriesAFileLacksStayEnglish) {
    folders.InstallRussian();
    Start("ru");
    ASSERT_EQ(rstextno, "Нет");
    // Back to English, then a Russian file with one entry only.
    KezLanguage->SetLanguage("en");
    // The second entry has the right text name but another unit, so it must not be applied.
    WriteAll(folders.Prog() + "lng/peerlux.ru.po",
             "#: ukezlanguage.rstextyes\nmsgid \"Yes\"\nmsgstr \"Да\"\n\n#: otherunit.rstextno\nmsgid \"No\"\nmsgstr \"Нет\"\n");
    KezLanguage->SetLanguage("ru");
    EXPECT_EQ(KezLanguage->GetLanguage(), "ru");
    EXPECT_EQ(rstextyes, "Да");
    // "No" shows two things: the earlier "Нет" was not kept, and the entry of otherunit was
    // ignored.
    EXPECT_EQ(rstextno, "No");
    EXPECT_EQ(rstextcancel, "Cancel");
}

TEST_F(Language, ABrokenFileChangesNothing) {
    Start("");
    fs::create_directories(folders.Prog() + "lng");
    // The last string has no closing quote, so the whole file is refused, and the language stays
    // English with it.
    WriteAll(folders.Prog() + "lng/peerlux.ru.po", "#: ukezlanguage.rstextyes\nmsgid \"Yes\"\nmsgstr \"Да\n");
    KezLanguage->SetLanguage("ru");
    EXPECT_EQ(KezLanguage->GetLanguage(), "en");
    EXPECT_EQ(rstextyes, "Yes");
}

// Counts calls in an int owned by the test. Other adds 100, so a call of the wrong method could
// not pass for an UpdateLanguage call.
class Window {
public:
    explicit Window(int& counter) : counter_(counter) {}
    void UpdateLanguage() { ++counter_; }
    void Other() { counter_ += 100; }

private:
    int& counter_;
};

TEST_F(Language, HandlersAreCalledOncePerWindow) {
    folders.InstallRussian();
    Start("");
    int a = 0, b = 0;
    Window wa(a), wb(b);
    KezLanguage->AddHandler(&Window::UpdateLanguage, &wa);
    KezLanguage->AddHandler(&Window::UpdateLanguage, &wa);  // the same pair once
    KezLanguage->AddHandler(&Window::UpdateLanguage, &wb);  // the same method of another window
    EXPECT_EQ(KezLanguage->HandlerCount(), 2u);
    KezLanguage->SetLanguage("ru");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // Setting the language it already has calls nobody.
    KezLanguage->SetLanguage("RU");
    EXPECT_EQ(a, 1);
    // A missing translation still tells the windows.
    fs::remove(folders.Prog() + "lng/peerlux.ru.po");
    KezLanguage->SetLanguage("en");
    KezLanguage->SetLanguage("ru");
    EXPECT_EQ(KezLanguage->GetLanguage(), "en");
    // The calls add up as 1 for the first "ru", 0 for the repeated "RU", 1 for "en" and 1 for the
    // "ru" whose file is gone and which falls back to English.
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    // A handler is identified by object and method together, so the same window with another
    // method removes nothing.
    KezLanguage->RemoveHandler(&Window::Other, &wa);  // not registered: nothing
    KezLanguage->RemoveHandler(&Window::UpdateLanguage, &wa);
    EXPECT_EQ(KezLanguage->HandlerCount(), 1u);
    KezLanguage->SetLanguage("xx");  // means "en", which it is: nothing
    KezLanguage->RemoveHandler(&Window::UpdateLanguage, &wb);
    EXPECT_EQ(KezLanguage->HandlerCount(), 0u);
}

TEST_F(Language, HandlersMayRemoveThemselves) {
    folders.InstallRussian();
    Start("");
    struct SelfRemoving {
        int calls = 0;
        void UpdateLanguage() {
            ++calls;
            // Runs while SetLanguage is going through the handlers, so that walk must stand a list
            // that shrinks under it.
            KezLanguage->RemoveHandler(&SelfRemoving::UpdateLanguage, this);
        }
    } first, second;
    KezLanguage->AddHandler(&SelfRemoving::UpdateLanguage, &first);
    KezLanguage->AddHandler(&SelfRemoving::UpdateLanguage, &second);
    KezLanguage->SetLanguage("ru");
    EXPECT_EQ(first.calls, 1);
    // A walk by index over the shrinking list would skip the second handler, and this count would
    // be 0.
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(KezLanguage->HandlerCount(), 0u);
}

TEST_F(Language, AppNamesAndTexts) {
    Start("");
    EXPECT_EQ(GetAppName(), "peerlux");
    EXPECT_EQ(GetAppVendor(), "vastrel");
    EXPECT_EQ(ReplaceAppNames("About peerlux of vastrel"), "About peerlux of vastrel");
    // The names are changed after the language object was built, so the functions must read them
    // from the profile at each call.
    KezProfile->AppName = "viewer";
    KezProfile->AppVendor = "Acme";
    // The match is case-sensitive: "Peerlux" with a capital stays as it is.
    EXPECT_EQ(ReplaceAppNames("peerlux, vastrel, Peerlux"), "viewer, Acme, Peerlux");
    // The vendor word also in upper case.
    EXPECT_EQ(ReplaceAppNames("VASTREL data, Vastrel"), "ACME data, Vastrel");
    EXPECT_EQ(FormatAppText(rsfmaboutappversion, {1, 2, 3, 4}), "application version: 1.2.3.4");
    // With no arguments to fill in, the new name can only come from the name replacement, so
    // FormatAppText does that step as well.
    EXPECT_EQ(FormatAppText(rsfmaboutcaption, {}), "About viewer");
}

}  // namespace
