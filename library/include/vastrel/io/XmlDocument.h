#pragma once
// The XML document of every file the library reads or writes, and the typed readers
// and writers of one child element's text.
//
// Readers never report missing data: a missing element, an element without content or
// a missing attribute leaves the out-parameter exactly as it was, so callers preset their
// defaults first. Numbers are read and written with "." whatever the process locale.
#include <string>

#include <tinyxml.h>

namespace vastrelUtils {

class TvastrelXmlDocument : public TiXmlDocument {
public:
    // Stores the file name and turns the process-wide white-space condensing off,
    // so leading and trailing blanks of element texts reach the readers.
    explicit TvastrelXmlDocument(const std::string& fileName);
    ~TvastrelXmlDocument() override;

    TvastrelXmlDocument(const TvastrelXmlDocument&) = default;
    TvastrelXmlDocument& operator=(const TvastrelXmlDocument&) = default;

    // Parses the whole file; false when it cannot be opened or parsed.
    bool LoadFile();
    // Prints the whole tree into the file. The tree is written to a temporary file in
    // the same folder and renamed over the old file, so a failed write leaves the old
    // file as it was; false when nothing could be written (missing folder, no rights).
    bool SaveFile();

private:
    std::string fileName_;
};

// ---- readers: the first direct child element of `parent` named `name` ----
void GetText(TiXmlElement* parent, const std::string& name, double& value);
void GetText(TiXmlElement* parent, const std::string& name, int& value);
void GetText(TiXmlElement* parent, const std::string& name, short& value);
void GetText(TiXmlElement* parent, const std::string& name, long& value);
void GetText(TiXmlElement* parent, const std::string& name, unsigned long long& value);
void GetText(TiXmlElement* parent, const std::string& name, std::string& value);
void GetText(TiXmlElement* parent, const std::string& name, bool& value);
// Value, then the attributes "min" and "max" (each only when present); nothing at all
// is read from an element without content.
void GetText(TiXmlElement* parent, const std::string& name, double& value, double& min, double& max);
void GetText(TiXmlElement* parent, const std::string& name, int& value, int& min, int& max);
void GetText(TiXmlElement* parent, const std::string& name, short& value, short& min, short& max);
// Value, then the attribute "list" when present; nothing from an element without content.
void GetText(TiXmlElement* parent, const std::string& name, std::string& value, std::string& list);
void GetText(TiXmlElement* parent, const std::string& name, short& value, std::string& list);
// The text and found = true; an empty text and found = false when there is none.
std::string GetTXT(TiXmlElement* parent, const std::string& name, bool& found);
// The named attribute of the element, whether or not the element has content.
void GetAttr(TiXmlElement* parent, const std::string& name, const std::string& attrName, std::string& result);
void GetAttrMinMax(TiXmlElement* parent, const std::string& name, double& min, double& max);
void GetAttrMinMax(TiXmlElement* parent, const std::string& name, int& min, int& max);
void GetAttrMinMax(TiXmlElement* parent, const std::string& name, short& min, short& max);

// ---- writers ----
// A new element holding the value's text ("true"/"false", "%d", "%lu", doubles with six
// fixed decimals) and, when the comment is not empty, the attribute "comment". The
// caller owns it until it is linked under a parent.
TiXmlElement* setTextNode(const std::string& name, const std::string& value, const std::string& comment);
// Without this a string literal would pick the bool overload.
TiXmlElement* setTextNode(const std::string& name, const char* value, const std::string& comment);
TiXmlElement* setTextNode(const std::string& name, bool value, const std::string& comment);
TiXmlElement* setTextNode(const std::string& name, int value, const std::string& comment);
TiXmlElement* setTextNode(const std::string& name, double value, const std::string& comment);
TiXmlElement* setTextNode(const std::string& name, unsigned long value, const std::string& comment);

// Builds the element as setTextNode does and links it as the parent's last child.
void writeRecord(TiXmlElement*& parent, const std::string& name, bool value, const std::string& comment);
void writeRecord(TiXmlElement*& parent, const std::string& name, int value, const std::string& comment);
void writeRecord(TiXmlElement*& parent, const std::string& name, double value, const std::string& comment);
void writeRecord(TiXmlElement*& parent, const std::string& name, const std::string& value, const std::string& comment);
void writeRecord(TiXmlElement*& parent, const std::string& name, const char* value, const std::string& comment);

}  // namespace vastrelUtils

// The document class is spelt with or without its namespace.
using vastrelUtils::TvastrelXmlDocument;
