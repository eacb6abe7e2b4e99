// TStorXml: XPath reads of one XML file through libxml2.
#include <climits>
#include <fstream>
#include <sstream>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "uKezProfile.h"
#include "uKezStrConvert.h"

namespace {

// A null pointer becomes an empty string, because building a std::string from null is undefined
// behaviour and libxml2 leaves content null on some nodes.
std::string Text(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// The node value as a DOM gives it: the text of text, CDATA, comment and processing
// instruction nodes; nothing for elements and the rest.
std::string NodeValue(xmlNodePtr node) {
    // ReadValues passes the first child of a selected node here, so an element whose first child
    // is another element yields an empty value.
    switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return Text(node->content);
        default:
            return std::string();
    }
}

std::string NodeName(xmlNodePtr node) {
    switch (node->type) {
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            return "#document";
        case XML_NAMESPACE_DECL: {
            // A namespace node of the set is an xmlNs, not an xmlNode.
            const xmlNs* ns = reinterpret_cast<const xmlNs*>(node);
            // A declaration of prefix p is named "xmlns:p"; the default namespace has no prefix
            // and is named plain "xmlns".
            return ns->prefix ? "xmlns:" + Text(ns->prefix) : "xmlns";
        }
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            // A prefixed element or attribute keeps its prefix, as in "a:item", since libxml2
            // holds the prefix apart in ns and name has just the local part.
            if (node->ns && node->ns->prefix) return Text(node->ns->prefix) + ":" + Text(node->name);
            return Text(node->name);
        default:
            return Text(node->name);
    }
}

// libxml2 calls this with the string that XPathResult put in userData. The first message is kept
// and later ones are dropped; trimming removes the line end that libxml2 puts on its messages.
void CollectError(void* userData, xmlErrorPtr error) {
    auto* message = static_cast<std::string*>(userData);
    if (error && error->message && message->empty()) *message = TrimText(error->message);
}

// The nodes an expression selects, in document order.
class XPathResult {
public:
    XPathResult(xmlDocPtr doc, const std::string& xpath) {
        ctx_ = xmlXPathNewContext(doc);
        if (!ctx_) throw EXPathError("XPath: out of memory");
        // Relative paths start at the root element, not at the document: with <cfg><a/></cfg>, "a"
        // finds the element and "cfg/a" finds nothing.
        ctx_->node = xmlDocGetRootElement(doc);
        std::string message;
        ctx_->error = CollectError;
        ctx_->userData = &message;
        obj_ = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx_);
        // The context lives as long as this object but message ends with the constructor, so the
        // pointer to it is taken back here.
        ctx_->userData = nullptr;
        // The destructor does not run when a constructor throws, so each error path has to free by
        // hand what was obtained so far.
        if (!obj_) {
            xmlXPathFreeContext(ctx_);
            throw EXPathError("Invalid XPath expression \"" + xpath + "\"" + (message.empty() ? "" : ": " + message));
        }
        // An expression such as count(//a) evaluates to a number and has no node list for size()
        // and at() to read.
        if (obj_->type != XPATH_NODESET) {
            xmlXPathFreeObject(obj_);
            xmlXPathFreeContext(ctx_);
            throw EXPathError("The XPath expression \"" + xpath + "\" does not select nodes");
        }
    }
    ~XPathResult() {
        xmlXPathFreeObject(obj_);
        xmlXPathFreeContext(ctx_);
    }
    // A copy would hold the same two pointers, and both destructors would free them.
    XPathResult(const XPathResult&) = delete;
    XPathResult& operator=(const XPathResult&) = delete;

    // libxml2 may leave nodesetval null for an empty result. at() does not test for that, so its
    // index must be below size().
    int size() const { return obj_->nodesetval ? obj_->nodesetval->nodeNr : 0; }
    xmlNodePtr at(int i) const { return obj_->nodesetval->nodeTab[i]; }

private:
    xmlXPathContextPtr ctx_ = nullptr;
    xmlXPathObjectPtr obj_ = nullptr;
};

}  // namespace

TStorXml::TStorXml(const std::string& fileName) : fileName_(fileName) {
    if (fileName.empty()) return;
    // Read here, not by libxml2: the name is a path, never a URL, and a missing file is
    // no message on the console, only a store without a document.
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open()) return;
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad()) return;
    const std::string text = data.str();
    // xmlReadMemory takes the length as an int, and a larger size would be cut by the cast.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return;
    xmlInitParser();
    // The flags forbid network access and keep the parser quiet. A text that does not parse gives
    // null, which leaves the store without a document.
    doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // From here on a non-null doc_ has a root element, which XPathResult uses as its context node.
    if (doc_ && !xmlDocGetRootElement(doc_)) {
        xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
}

TStorXml::~TStorXml() {
    if (doc_) xmlFreeDoc(doc_);
}

std::vector<xmlNodePtr> TStorXml::SelectNodes(const std::string& xpath) const {
    std::vector<xmlNodePtr> list;
    // Without a document the expression is not even compiled, so an invalid one throws EXPathError
    // only when a file was loaded.
    if (!doc_) return list;
    XPathResult nodes(doc_, xpath);
    for (int i = 0; i < nodes.size(); ++i) list.push_back(nodes.at(i));
    return list;
}

// Values are appended to whatever list already holds; the return value counts just those added by
// this call.
int TStorXml::ReadValues(const std::string& xpath, std::vector<std::string>& list) const {
    if (!doc_) return 0;
    XPathResult nodes(doc_, xpath);
    int added = 0;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes.at(i);
        // A namespace node is an xmlNs, so its children must not be read. Nodes without a child,
        // such as empty elements or text nodes selected directly, add nothing.
        if (node->type == XML_NAMESPACE_DECL || !node->children) continue;
        // Just the first child counts: <a>12<b/>34</a> gives "12".
        std::string value = TrimText(NodeValue(node->children));
        if (value.empty()) continue;
        list.push_back(std::move(value));
        ++added;
    }
    return added;
}

int TStorXml::ReadNames(const std::string& xpath, std::vector<std::string>& list) const {
    if (!doc_) return 0;
    XPathResult nodes(doc_, xpath);
    // Unlike ReadValues this skips no node, so the number of names added equals the size of the
    // result.
    for (int i = 0; i < nodes.size(); ++i) list.push_back(TrimText(NodeName(nodes.at(i))));
    return nodes.size();
}

std::string TStorXml::ReadString(const std::string& xpath, const std::string& defaultValue) const {
    std::vector<std::string> values;
    // Exactly one non-empty value is required. Two matches with text give the default, while
    // <a>x</a><a/> still gives "x".
    return ReadValues(xpath, values) == 1 ? values.front() : defaultValue;
}

int TStorXml::ReadInteger(const std::string& xpath, int defaultValue) const {
    int v = 0;
    // ReadString yields "" when there is no single value, and TryStrToInt refuses that just as it
    // refuses "12.5", so both cases end at defaultValue.
    return TryStrToInt(ReadString(xpath, ""), v) ? v : defaultValue;
}

bool TStorXml::ReadBool(const std::string& xpath, bool defaultValue) const {
    // Case is ignored, but other spellings such as "1" or "yes" fall through to the default.
    const std::string s = UpperCaseAscii(ReadString(xpath, ""));
    if (s == "TRUE") return true;
    if (s == "FALSE") return false;
    return defaultValue;
}

double TStorXml::ReadFloat(const std::string& xpath, double defaultValue) const {
    // The decimal separator is a point; "1,5" or a missing value gives the default.
    return StrToFloatDefDot(ReadString(xpath, ""), defaultValue);
}
