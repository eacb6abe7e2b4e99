#include "vastrel/io/XmlDocument.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vastrel/files/Replace.h"

namespace vastrelUtils {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Digits up to the first other character; wraps in 64 bits like a plain C conversion
// stored into a narrower variable.
long long textToInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    uint64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + static_cast<uint64_t>(s[i] - '0');
    if (neg) v = 0u - v;
    return static_cast<long long>(v);
}

double textToDouble(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    // A second sign is not a number ("+-1" gives 0).
    if (i >= s.size() || s[i] == '+' || s[i] == '-') return 0.0;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return 0.0;
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero or a subnormal, as the C conversion
        // does; run under the C locale so the point stays the separator.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string num(first, ptr);
        v = strtod_l(num.c_str(), nullptr, cLocale);
    }
    return neg ? -v : v;
}

TiXmlElement* child(TiXmlElement* parent, const std::string& name) {
    return parent ? parent->FirstChildElement(name.c_str()) : nullptr;
}

// The value of the element's first child node, when the element has one.
bool contentOf(TiXmlElement* el, std::string& out) {
    if (!el) return false;
    const TiXmlNode* n = el->FirstChild();
    if (!n) return false;
    out = n->ValueStr();
    return true;
}

bool attrOf(TiXmlElement* el, const char* name, std::string& out) {
    if (!el) return false;
    const char* a = el->Attribute(name);
    if (!a) return false;
    out = a;
    return true;
}

template <class T>
void readInt(TiXmlElement* parent, const std::string& name, T& value) {
    std::string t;
    if (contentOf(child(parent, name), t)) value = static_cast<T>(textToInt(t));
}

// "min" and "max" of an element, integers through 32 bits first.
template <class T>
void readMinMax(TiXmlElement* el, T& min, T& max) {
    std::string t;
    if constexpr (std::is_floating_point_v<T>) {
        if (attrOf(el, "min", t)) min = textToDouble(t);
        if (attrOf(el, "max", t)) max = textToDouble(t);
    } else {
        if (attrOf(el, "min", t)) min = static_cast<T>(static_cast<int32_t>(textToInt(t)));
        if (attrOf(el, "max", t)) max = static_cast<T>(static_cast<int32_t>(textToInt(t)));
    }
}

template <class T>
void readWithMinMax(TiXmlElement* parent, const std::string& name, T& value, T& min, T& max) {
    TiXmlElement* el = child(parent, name);
    std::string t;
    if (!contentOf(el, t)) return;
    if constexpr (std::is_floating_point_v<T>)
        value = textToDouble(t);
    else
        value = static_cast<T>(textToInt(t));
    readMinMax(el, min, max);
}

template <class T>
std::string intText(T v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string doubleText(double v) {
    // Fixed notation of the largest double needs about 320 characters.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

TiXmlElement* makeElement(const std::string& name, const std::string& text, const std::string& comment) {
    auto* el = new TiXmlElement(name);
    el->LinkEndChild(new TiXmlText(text));
    if (!comment.empty()) el->SetAttribute("comment", comment);
    return el;
}

// NULs after the text handed to the parser: more than the longest UTF-8 sequence.
constexpr size_t kXmlPadding = 8;

// Element nesting the parser is given at most. TinyXML descends once per level, so a
// file of a hundred thousand nested elements overflowed the stack; every file of the
// system nests a handful of levels.
constexpr size_t kMaxXmlDepth = 256;

// Skips from p to just past `end`; the end of the text when it never comes.
size_t SkipPast(const std::string& t, size_t p, const char* end) {
    const size_t at = t.find(end, p);
    return at == std::string::npos ? t.size() : at + std::char_traits<char>::length(end);
}

// Whether elements nest deeper than `limit`, scanned the way TinyXML reads them:
// comments, CDATA, declarations and other "<!" or "<?" nodes hold no elements; an
// attribute value is quoted only right after its "="; "/>" closes an empty element. Where
// the scan and the parser could disagree, the scan counts a level too many, never one
// too few.
bool NestedDeeperThan(const std::string& t, size_t limit) {
    size_t depth = 0;
    size_t p = 0;
    const size_t n = t.size();
    while ((p = t.find('<', p)) != std::string::npos) {
        if (t.compare(p, 4, "<!--") == 0) {
            p = SkipPast(t, p + 4, "-->");
        } else if (t.compare(p, 9, "<![CDATA[") == 0) {
            p = SkipPast(t, p + 9, "]]>");
        } else if (t.compare(p, 2, "<?") == 0) {
            p = SkipPast(t, p + 2, "?>");
        } else if (t.compare(p, 2, "<!") == 0) {
            p = SkipPast(t, p + 2, ">");
        } else if (t.compare(p, 2, "</") == 0) {
            if (depth > 0) --depth;
            p = SkipPast(t, p + 2, ">");
        } else {
            // A start tag, up to its ">" outside quoted values.
            size_t q = p + 1;
            bool empty = false;
            while (q < n && t[q] != '>') {
                if (t[q] == '=') {
                    size_t v = q + 1;
                    while (v < n && isBlank(t[v])) ++v;
                    if (v < n && (t[v] == '"' || t[v] == '\'')) {
                        const size_t close = t.find(t[v], v + 1);
                        q = close == std::string::npos ? n : close + 1;
                        continue;
                    }
                }
                empty = t[q] == '/' && q + 1 < n && t[q + 1] == '>';
                ++q;
            }
            if (!empty && ++depth > limit) return true;
            p = q;
        }
    }
    return false;
}

}  // namespace

TvastrelXmlDocument::TvastrelXmlDocument(const std::string& fileName) : TiXmlDocument(fileName), fileName_(fileName) {
    TiXmlBase::SetCondenseWhiteSpace(false);
}

TvastrelXmlDocument::~TvastrelXmlDocument() = default;

bool TvastrelXmlDocument::LoadFile() {
    FILE* fp = std::fopen(fileName_.c_str(), "rb");
    if (!fp) return false;
    // TinyXML sizes its buffer by seeking to the end, which means nothing for a folder
    // or a pipe.
    struct stat st {};
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(fp);
        return false;
    }
    std::string text;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0) text.append(chunk, n);
    const bool readOk = std::ferror(fp) == 0;
    std::fclose(fp);
    Clear();
    if (!readOk) {
        SetError(TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    if (text.empty()) {
        SetError(TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    // As TinyXML's own file reader: line ends become "\n", and the text ends at the first
    // NUL. TinyXML steps over a UTF-8 sequence by the length its lead byte announces,
    // NUL or not, so a file ending in a lead byte made it read up to three bytes past
    // the terminating NUL, beyond its buffer; the padding of NULs keeps every such step
    // inside.
    size_t out = 0;
    for (size_t in = 0; in < text.size() && text[in] != '\0'; ++in) {
        if (text[in] == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
    if (NestedDeeperThan(text, kMaxXmlDepth)) {
        SetError(TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    text.append(kXmlPadding, '\0');
    Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !Error();
}

bool TvastrelXmlDocument::SaveFile() {
    if (fileName_.empty()) return false;
    vastrelUtils::FileReplacement out(fileName_);
    if (!out.opened()) return false;
    if (!TiXmlDocument::SaveFile(out.stream())) out.fail(EIO);
    return out.commit();
}

// ---- readers ----

void GetText(TiXmlElement* parent, const std::string& name, double& value) {
    std::string t;
    if (contentOf(child(parent, name), t)) value = textToDouble(t);
}
void GetText(TiXmlElement* parent, const std::string& name, int& value) { readInt(parent, name, value); }
void GetText(TiXmlElement* parent, const std::string& name, short& value) { readInt(parent, name, value); }
void GetText(TiXmlElement* parent, const std::string& name, long& value) { readInt(parent, name, value); }
void GetText(TiXmlElement* parent, const std::string& name, unsigned long long& value) {
    readInt(parent, name, value);
}
void GetText(TiXmlElement* parent, const std::string& name, std::string& value) {
    std::string t;
    if (contentOf(child(parent, name), t)) value = std::move(t);
}
void GetText(TiXmlElement* parent, const std::string& name, bool& value) {
    std::string t;
    if (contentOf(child(parent, name), t)) value = t == "true";
}

void GetText(TiXmlElement* parent, const std::string& name, double& value, double& min, double& max) {
    readWithMinMax(parent, name, value, min, max);
}
void GetText(TiXmlElement* parent, const std::string& name, int& value, int& min, int& max) {
    readWithMinMax(parent, name, value, min, max);
}
void GetText(TiXmlElement* parent, const std::string& name, short& value, short& min, short& max) {
    readWithMinMax(parent, name, value, min, max);
}

void GetText(TiXmlElement* parent, const std::string& name, std::string& value, std::string& list) {
    TiXmlElement* el = child(parent, name);
    std::string t;
    if (!contentOf(el, t)) return;
    value = std::move(t);
    attrOf(el, "list", list);
}
void GetText(TiXmlElement* parent, const std::string& name, short& value, std::string& list) {
    TiXmlElement* el = child(parent, name);
    std::string t;
    if (!contentOf(el, t)) return;
    value = static_cast<short>(textToInt(t));
    attrOf(el, "list", list);
}

std::string GetTXT(TiXmlElement* parent, const std::string& name, bool& found) {
    std::string t;
    found = contentOf(child(parent, name), t);
    return found ? t : std::string();
}

void GetAttr(TiXmlElement* parent, const std::string& name, const std::string& attrName, std::string& result) {
    attrOf(child(parent, name), attrName.c_str(), result);
}
void GetAttrMinMax(TiXmlElement* parent, const std::string& name, double& min, double& max) {
    readMinMax(child(parent, name), min, max);
}
void GetAttrMinMax(TiXmlElement* parent, const std::string& name, int& min, int& max) {
    readMinMax(child(parent, name), min, max);
}
void GetAttrMinMax(TiXmlElement* parent, const std::string& name, short& min, short& max) {
    readMinMax(child(parent, name), min, max);
}

// ---- writers ----

TiXmlElement* setTextNode(const std::string& name, const std::string& value, const std::string& comment) {
    return makeElement(name, value, comment);
}
TiXmlElement* setTextNode(const std::string& name, const char* value, const std::string& comment) {
    return makeElement(name, value ? value : "", comment);
}
TiXmlElement* setTextNode(const std::string& name, bool value, const std::string& comment) {
    return makeElement(name, value ? "true" : "false", comment);
}
TiXmlElement* setTextNode(const std::string& name, int value, const std::string& comment) {
    return makeElement(name, intText(value), comment);
}
TiXmlElement* setTextNode(const std::string& name, double value, const std::string& comment) {
    return makeElement(name, doubleText(value), comment);
}
TiXmlElement* setTextNode(const std::string& name, unsigned long value, const std::string& comment) {
    return makeElement(name, intText(value), comment);
}

void writeRecord(TiXmlElement*& parent, const std::string& name, bool value, const std::string& comment) {
    parent->LinkEndChild(setTextNode(name, value, comment));
}
void writeRecord(TiXmlElement*& parent, const std::string& name, int value, const std::string& comment) {
    parent->LinkEndChild(setTextNode(name, value, comment));
}
void writeRecord(TiXmlElement*& parent, const std::string& name, double value, const std::string& comment) {
    parent->LinkEndChild(setTextNode(name, value, comment));
}
void writeRecord(TiXmlElement*& parent, const std::string& name, const std::string& value, const std::string& comment) {
    parent->LinkEndChild(setTextNode(name, value, comment));
}
void writeRecord(TiXmlElement*& parent, const std::string& name, const char* value, const std::string& comment) {
    parent->LinkEndChild(setTextNode(name, value, comment));
}

}  // namespace vastrelUtils
