/*
 * Keeps text values in an XML file, addressed by XPath. The constructor loads the file or starts
 * an empty document, reads and writes then work on the tree in memory, and the destructor saves it
 * if a value changed. Reading and writing both look a path up with Doc::Find, and the save goes
 * through TFileReplacer.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "FileReplacer.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Takes the place of libxml2's default handler, which would print XPath errors to stderr.
void IgnoreError(void*, xmlErrorPtr) {}

void InitLibrary() {
    // libxml2 must be set up once, before threads use it.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// xmlNodeGetContent returns a copy that the caller must free; for an element it joins the text of
// everything below it.
std::string NodeText(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

void SetNodeText(xmlNodePtr node, const std::string& value) {
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        // These setters read entity references; escape so the value is taken as written.
        xmlChar* escaped = xmlEncodeSpecialChars(node->doc, X(value));
        xmlNodeSetContent(node, escaped);
        xmlFree(escaped);
    } else {
        // Other nodes, such as text, store the value as it stands; escaping here would leave the
        // entities in it.
        xmlNodeSetContent(node, X(value));
    }
}

xmlNodePtr ChildElement(xmlNodePtr parent, const std::string& name) {
    for (xmlNodePtr c = parent->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(c->name)) return c;
    return nullptr;
}

// Splits a path into the element names to create below the document element. The part before the
// first slash is dropped and blank parts are skipped, so "./a/b" gives "a" and "b".
std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = TrimText(path.substr(start, end - start));
        if (!first && !part.empty()) parts.push_back(part);
        first = false;
        start = end + 1;
    }
    return parts;
}

}  // namespace

struct TWulXmlFile::Doc {
    xmlDocPtr document = nullptr;
    ~Doc() { xmlFreeDoc(document); }

    // The one node the XPath expression selects from the document element, or none.
    xmlNodePtr Find(const std::string& path) const {
        xmlXPathContextPtr context = xmlXPathNewContext(document);
        if (context == nullptr) return nullptr;
        // Relative paths start at the document element, so "./a" means its child.
        context->node = xmlDocGetRootElement(document);
        context->error = IgnoreError;
        xmlXPathObjectPtr result = xmlXPathEvalExpression(X(path), context);
        xmlNodePtr node = nullptr;
        // Several matches count as none, so an ambiguous path never picks a node by chance. The
        // node belongs to the document and outlives the result object freed below.
        if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr &&
            result->nodesetval->nodeNr == 1)
            node = result->nodesetval->nodeTab[0];
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        return node;
    }
};

TWulXmlFile::TWulXmlFile(const std::string& fileName) : fileName_(fileName), doc_(std::make_unique<Doc>()) {
    InitLibrary();
    std::error_code ec;
    if (std::filesystem::is_regular_file(fileName_, ec)) {
        // Dropping blank nodes lets the formatted save indent the tree afresh; with the old
        // whitespace kept, libxml2 would not.
        doc_->document = xmlReadFile(fileName_.c_str(), nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc_->document != nullptr && xmlDocGetRootElement(doc_->document) == nullptr) {
            xmlFreeDoc(doc_->document);
            doc_->document = nullptr;
        }
    }
    // Reached for a missing file and for one that cannot be parsed. Nothing is marked as modified
    // here, so an unreadable file stays on disk until a value is written.
    if (doc_->document == nullptr) {
        doc_->document = xmlNewDoc(X("1.0"));
        xmlDocSetRootElement(doc_->document, xmlNewNode(nullptr, X("root")));
    }
}

TWulXmlFile::~TWulXmlFile() {
    if (!modified_) return;
    try {
        std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc_->document, &text, &size, "UTF-8", 1);
        if (text == nullptr) return;
        // Copied so the libxml2 buffer is freed before the file steps, which may throw.
        std::string bytes(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
        xmlFree(text);
        TFileReplacer out(fileName_);
        out.Write(bytes);
        out.Commit();
    } catch (const std::exception&) {
        // A profile that cannot be saved must not keep the program from ending.
    }
}

// A missing node and a blank one both give defaultValue, so an empty value cannot be told from an
// absent one.
std::string TWulXmlFile::ReadString(const std::string& path, const std::string& defaultValue) const {
    xmlNodePtr node = doc_->Find(path);
    std::string text = node != nullptr ? TrimText(NodeText(node)) : std::string();
    return text.empty() ? defaultValue : text;
}

void TWulXmlFile::WriteString(const std::string& path, const std::string& value) {
    xmlNodePtr node = doc_->Find(path);
    if (node == nullptr) {
        std::vector<std::string> parts = PathParts(path);
        // All names are checked before the first element is made, so a refused path leaves the
        // tree unchanged. A path with a predicate, such as "./a[@k='1']", can therefore change a
        // node that exists but not create one.
        for (const std::string& part : parts)
            if (xmlValidateNCName(X(part), 0) != 0)
                throw EWulSysUtils("\"" + part + "\" of the path \"" + path + "\" cannot name an element");
        node = xmlDocGetRootElement(doc_->document);
        for (const std::string& part : parts) {
            xmlNodePtr child = ChildElement(node, part);
            node = child != nullptr ? child : xmlNewChild(node, nullptr, X(part), nullptr);
        }
    }
    // Rewriting the same value does not cause a save. Writing "" to a missing path adds elements
    // in memory only, which makes no difference to ReadString.
    if (NodeText(node) != value) {
        SetNodeText(node, value);
        modified_ = true;
    }
}

}  // namespace wul
