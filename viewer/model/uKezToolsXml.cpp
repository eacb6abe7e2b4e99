// Work folders of the runs of outside programs, and the XML of their task and result
// files, through libxml2.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/stat.h>

#include <fstream>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezTools.h"
#include "vastrel/files/Paths.h"

namespace {

// Casts without copying, so the pointer lives only as long as the string. That is enough for
// libxml2's node builders, which copy the names and texts they get.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string Text(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

}  // namespace

void RunInWorkFolder(const std::string& prefix, const std::function<void(const std::string& folder)>& body) {
    if (!KezProfile) throw EKezExceptionTools(rstextdirerrorcreate + "\n" + prefix);
    const std::string folder = KezProfile->NewTempDir(prefix);
    // The one folder, not its parents: the run folder must be there already.
    if (::mkdir(vastrelUtils::DeleteLastSlash(folder).c_str(), 0700) != 0)
        throw EKezExceptionTools(rstextdirerrorcreate + "\n" + folder);
    // The folder is removed on both ways out, and an error from the body is passed on after the
    // removal, so files in the folder must be used inside the body.
    try {
        body(folder);
    } catch (...) {
        RemoveFolderTree(folder);
        throw;
    }
    RemoveFolderTree(folder);
}

TKezXmlDocument::TKezXmlDocument() : doc_(xmlNewDoc(X("1.0"))) {}

// Frees the whole tree, so every node pointer taken from this document ends with it.
TKezXmlDocument::~TKezXmlDocument() { xmlFreeDoc(doc_); }

std::unique_ptr<TKezXmlDocument> TKezXmlDocument::Load(const std::string& path) {
    // Clears an error left by an earlier libxml2 call, so that the message below belongs to this
    // file.
    xmlResetLastError();
    // No network access while parsing, and no printing by the library: the error is taken from
    // xmlGetLastError and thrown instead.
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        std::string message = e && e->message ? TrimText(e->message) : std::string("unreadable");
        if (e && e->line > 0) message = "line " + std::to_string(e->line) + ": " + message;
        throw EXMLReadError("In \"" + path + "\": " + message);
    }
    return std::unique_ptr<TKezXmlDocument>(new TKezXmlDocument(doc));
}

_xmlNode* TKezXmlDocument::Root() const { return xmlDocGetRootElement(doc_); }

_xmlNode* TKezXmlDocument::NewRoot(const std::string& name) {
    xmlNodePtr root = xmlNewDocNode(doc_, nullptr, X(name), nullptr);
    // libxml2 unlinks the old root and hands it back without freeing it, so it is freed here.
    xmlNodePtr old = xmlDocSetRootElement(doc_, root);
    if (old) xmlFreeNode(old);
    return root;
}

void TKezXmlDocument::Save(const std::string& path) const {
    xmlChar* text = nullptr;
    int size = 0;
    // The 1 asks for indented output. libxml2 allocates the buffer, so xmlFree releases it after
    // the bytes are copied.
    xmlDocDumpFormatMemoryEnc(doc_, &text, &size, "UTF-8", 1);
    const std::string bytes = text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                                   : std::string();
    xmlFree(text);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    // Checked after close, because buffered bytes may fail to be written only there.
    if (bytes.empty() || !out) throw EFCreateError("Unable to create file \"" + path + "\"");
}

// The new element has no parent yet; once AddChild links it, the document frees it with the tree.
_xmlNode* NewTextElement(_xmlDoc* document, const std::string& name, const std::string& text) {
    xmlNodePtr node = xmlNewDocNode(document, nullptr, X(name), nullptr);
    // A text node holds its text as it is; the writer escapes it.
    xmlAddChild(node, xmlNewDocTextLen(document, X(text), static_cast<int>(text.size())));
    return node;
}

_xmlNode* NewIntElement(_xmlDoc* document, const std::string& name, int32_t value) {
    return NewTextElement(document, name, std::to_string(value));
}

_xmlNode* NewFloatElement(_xmlDoc* document, const std::string& name, double value) {
    return NewTextElement(document, name, FloatToStrDot(value));
}

_xmlNode* AddElement(_xmlNode* parent, const std::string& name) {
    return xmlAddChild(parent, xmlNewDocNode(parent->doc, nullptr, X(name), nullptr));
}

_xmlNode* AddChild(_xmlNode* parent, _xmlNode* child) { return xmlAddChild(parent, child); }

std::string GetChildText(_xmlNode* element, const std::string& name) {
    // Direct children only. The first element of that name decides: when it is empty, the search
    // ends and the exception below is thrown, just as when there is none.
    for (xmlNodePtr child = element ? element->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || Text(child->name) != name) continue;
        xmlChar* content = xmlNodeGetContent(child);
        std::string text = Text(content);
        xmlFree(content);
        if (text.empty()) break;
        return text;
    }
    throw EKezExceptionTools("...");
}

int32_t GetChildInt(_xmlNode* element, const std::string& name) {
    const std::string text = GetChildText(element, name);
    int value = 0;
    // Spaces around the number are trimmed for the conversion, while the message quotes the text
    // as it was read.
    if (!TryStrToInt(TrimText(text), value)) throw EConvertError("\"" + text + "\" is an invalid integer");
    return value;
}

std::unique_ptr<TKezXmlDocument> OpenResultFile(const std::string& path) {
    if (!vastrelUtils::FileExists(path)) throw EKezExceptionTools(rstextfilenotfound + "\n" + path);
    auto doc = TKezXmlDocument::Load(path);
    // FirstResult follows Root() without a null test and relies on this check.
    if (!doc->Root())
        throw EKezExceptionTools(rstextfileivalidfmt + "!\n" + rstextrootnotfound + "\n" + path);
    return doc;
}

_xmlNode* FirstResult(const TKezXmlDocument& result, const std::string& path) {
    // Text nodes, such as the line breaks of an indented file, are passed over.
    for (xmlNodePtr child = result.Root()->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return child;
    throw EKezExceptionTools(rstextfileivalidfmt + "!\n" + rstextnodenotfound + "\n" + path);
}
