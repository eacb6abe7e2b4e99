#pragma once
// Reader of GNU gettext .po translation files as the viewer's translations use them: each
// entry names its string by an identifier, the lower-case unit name and the string's name
// joined by a point ("ukezlanguage.rsfmmaincaption"), given as the entry's context or as
// its first source reference ("#: ..."). Fuzzy, obsolete and untranslated entries and the
// header are left out.
#include <map>
#include <string>

struct TPoEntry {
    std::string Original;     // msgid
    std::string Translation;  // msgstr
};

// Identifier (lower case) to entry. False, with the reason in `error`, when the file
// cannot be read or is not a well-formed .po file; the map is then left empty.
bool ReadPoFile(const std::string& fileName, std::map<std::string, TPoEntry>& entries, std::string* error);
