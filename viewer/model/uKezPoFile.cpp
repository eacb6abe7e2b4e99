/*
 * Parses a .po translation file line by line into a map from lower-case identifier to original and
 * translated text. One entry is collected at a time: comments and keywords fill it, and quoted
 * lines extend the string opened last. A blank line, a comment after a complete entry, a new
 * keyword or the end of the file closes the entry and decides whether it is kept. The caller's map
 * is filled only after the whole file has been accepted.
 */
#include "uKezPoFile.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "uKezStrConvert.h"

namespace {

// The text of one quoted .po string ("..." with C escapes); false when it is not one.
bool Unquote(const std::string& s, std::string& out) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    out.clear();
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash right before the closing quote has nothing to escape, so the string is
        // refused; size() - 1 is the index of that quote.
        if (++i >= s.size() - 1) return false;
        switch (s[i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            default:
                if (s[i] >= '0' && s[i] <= '7') {
                    int v = 0;
                    for (int k = 0; k < 3 && i < s.size() - 1 && s[i] >= '0' && s[i] <= '7'; ++k, ++i)
                        v = v * 8 + (s[i] - '0');
                    // The digit loop stops one past the last digit and the outer loop steps on
                    // again, so step back. For \101 the value is 1*64 + 0*8 + 1 = 65, the letter
                    // A.
                    --i;
                    out += static_cast<char>(v);
                } else {
                    return false;
                }
        }
    }
    return true;
}

struct Entry {
    std::string context;
    std::string reference;
    std::string msgid;
    std::string msgstr;
    bool hasContext = false;
    bool hasId = false;
    bool hasStr = false;
    bool fuzzy = false;
    bool plural = false;
};

}  // namespace

bool ReadPoFile(const std::string& fileName, std::map<std::string, TPoEntry>& entries, std::string* error) {
    entries.clear();
    auto fail = [&](const std::string& why) {
        entries.clear();
        if (error) *error = why;
        return false;
    };
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open()) return fail("cannot open " + fileName);

    std::map<std::string, TPoEntry> found;
    Entry cur;
    std::string* target = nullptr;  // the string that continuation lines extend
    auto finish = [&]() {
        if (cur.hasId && cur.hasStr && !cur.fuzzy && !cur.plural && !cur.msgid.empty() && !cur.msgstr.empty()) {
            // A context decides the key even when it is empty; the entry is then dropped, not
            // keyed by its reference. A later entry with the same key replaces an earlier one.
            const std::string key = LowerCaseAscii(cur.hasContext ? cur.context : cur.reference);
            if (!key.empty()) found[key] = TPoEntry{cur.msgid, cur.msgstr};
        }
        cur = Entry();
        // target points into cur, whose strings now belong to the next entry; left set, a stray
        // quoted line would be added there instead of being refused.
        target = nullptr;
    };

    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string where = fileName + ":" + std::to_string(lineNo);
        line = TrimText(line);
        if (line.empty()) {
            finish();
            continue;
        }
        if (line[0] == '#') {
            // A comment after a complete entry starts the next one.
            if (cur.hasStr) finish();
            if (line.rfind("#~", 0) == 0) continue;  // obsolete
            if (line.rfind("#:", 0) == 0 && cur.reference.empty()) {
                std::istringstream refs(line.substr(2));
                refs >> cur.reference;
            } else if (line.rfind("#,", 0) == 0) {
                if (line.find("fuzzy") != std::string::npos) cur.fuzzy = true;
            }
            continue;
        }
        std::string text;
        if (line[0] == '"') {
            if (!target || !Unquote(line, text)) return fail(where + ": unexpected text");
            *target += text;
            continue;
        }
        const std::size_t space = line.find_first_of(" \t");
        if (space == std::string::npos) return fail(where + ": keyword without text");
        const std::string keyword = line.substr(0, space);
        if (!Unquote(TrimText(line.substr(space)), text)) return fail(where + ": bad string");
        if (keyword == "msgctxt") {
            if (cur.hasId) finish();
            cur.context = text;
            cur.hasContext = true;
            target = &cur.context;
        } else if (keyword == "msgid") {
            // An id is already held, so this msgid opens a new entry even without a blank line
            // before it. A context read just before has no id yet and stays.
            if (cur.hasId) finish();
            cur.msgid = text;
            cur.hasId = true;
            target = &cur.msgid;
        } else if (keyword == "msgid_plural") {
            if (!cur.hasId) return fail(where + ": msgid_plural without msgid");
            cur.plural = true;
            target = nullptr;
        } else if (keyword == "msgstr" || keyword.rfind("msgstr[", 0) == 0) {
            if (!cur.hasId) return fail(where + ": msgstr without msgid");
            if (keyword == "msgstr") {
                cur.msgstr = text;
                target = &cur.msgstr;
            } else {
                // The text of msgstr[n] is not kept, yet hasStr below marks the entry complete so
                // that the next comment closes it.
                target = nullptr;
            }
            cur.hasStr = true;
        } else {
            return fail(where + ": unknown keyword " + keyword);
        }
    }
    // getline also stops at a read error; without this test a file read half way would pass as
    // complete.
    if (in.bad()) return fail("cannot read " + fileName);
    finish();
    entries = std::move(found);
    return true;
}
