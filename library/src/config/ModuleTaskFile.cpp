/*
 * Builds and reads small XML documents with TinyXML. A TaskFile starts as a declaration and one
 * root; callers hang value elements and finished containers below the root, in the order the
 * elements are to appear, and saving comes last. Ownership flows one way: a container belongs to
 * its unique_ptr until Add hands it to its parent, which frees it from then on. The reading
 * helpers copy texts out, so their results outlive the document.
 */
#include "ModuleTaskFile.h"

#include "TaskNumbers.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils::moduletask {

TaskFile::TaskFile(const std::string& path, const char* rootName) : doc_(path), root_(nullptr) {
    // The modules read a declaration of the version alone.
    doc_.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    // Once linked, root_ is only a borrowed pointer: doc_ deletes the element.
    root_ = new TiXmlElement(rootName);
    doc_.LinkEndChild(root_);
}

bool TaskFile::Save() { return doc_.SaveFile(); }

void Add(TiXmlElement* parent, Container child) { parent->LinkEndChild(child.release()); }

void Text(TiXmlElement* parent, const char* name, const std::string& value, const std::string& comment) {
    writeRecord(parent, name, value, comment);
}

void Flag(TiXmlElement* parent, const char* name, bool value) { writeRecord(parent, name, value, ""); }

void Int(TiXmlElement* parent, const char* name, int32_t value) { writeRecord(parent, name, value, ""); }

void Count(TiXmlElement* parent, const char* name, unsigned long value) {
    parent->LinkEndChild(setTextNode(name, value, ""));
}

void Fixed(TiXmlElement* parent, const char* name, double value, int decimals, const std::string& comment) {
    writeRecord(parent, name, Str9(value, decimals), comment);
}

void TextList(TiXmlElement* parent, const char* listName, const char* itemName, const std::vector<std::string>& items) {
    Container list = NewContainer(listName);
    TiXmlElement* el = list.get();
    for (const std::string& item : items) Text(el, itemName, item);
    Add(parent, std::move(list));
}

std::string ElementText(const TiXmlElement* element) {
    // A null element and one without text both end as an empty string, so a failed lookup can be
    // passed straight in.
    const char* t = element ? element->GetText() : nullptr;
    return t ? std::string(t) : std::string();
}

void AppendListTexts(TiXmlElement* root, const char* listName, const char* itemName, std::vector<std::string>& out) {
    using taskread::firstChild;
    using taskread::nextSibling;
    for (TiXmlElement* list = firstChild(root, listName); list; list = nextSibling(list, listName))
        for (TiXmlElement* item = firstChild(list, itemName); item; item = nextSibling(item, itemName))
            out.push_back(ElementText(item));
}

}  // namespace vastrelUtils::moduletask
