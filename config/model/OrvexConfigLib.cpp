/*
 * Builds a tree of parameters from an XML schema, fills it from configuration files and writes it
 * back as XML. `loadXSD` creates the tree, `loadXML_knStruct` walks it and looks up an element for
 * each node by key, and `_rec_createElements` turns it into a document again in the order of the
 * children. Loading and writing share their results: 0 is done, 1 is done with logged gaps, 2 is
 * failed. `updateXML` joins both directions: it loads the default, puts the user's values over it,
 * and validates and repairs the text before it replaces the output file.
 */
#include "OrvexConfigLib.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <QXmlInputSource>
#include <QXmlSimpleReader>
#include <QXmlStreamReader>
#include <QXmlSchema>
#include <QXmlSchemaValidator>

#include "MessageHandler.h"
#include "vastrel/files/Replace.h"

using namespace orvexconf;

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// The path is made absolute because Qt's schema classes take this URL as the base of the document,
// whatever the working directory is.
QUrl LocalUrl(const std::string& path) { return QUrl::fromLocalFile(QFileInfo(Q(path)).absoluteFilePath()); }

std::string LocationLine(const MessageHandler& handler) {
    return "file is invalid at: line: " + std::to_string(handler.sourceLocation.line()) +
           ", column: " + std::to_string(handler.sourceLocation.column());
}

// Reads a whole file into a DOM document without namespace processing. The SAX reader
// is the one way in Qt 5 to keep text nodes of blanks only: a value of blanks is a value.
bool ReadDom(QFile& file, QDomDocument& doc) {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QXmlInputSource source(&file);
    QXmlSimpleReader reader;
    // With namespaces off, tags and attributes keep their names as written, prefix included. The
    // look-ups for "xs:element" and its like compare exactly those names.
    reader.setFeature("http://xml.org/sax/features/namespaces", false);
    reader.setFeature("http://xml.org/sax/features/namespace-prefixes", true);
    return doc.setContent(&source, &reader);
    QT_WARNING_POP
}

// Levels of elements that a file of this tree can hold: a value one, a list two (its
// items), a TLE list three (items and their lines), a section one more than its
// deepest child.
int TreeDepth(const Parameter* node) {
    switch (node->getGlobalType()) {
        case Parameter::Simple: return 1;
        case Parameter::List: return 2;
        case Parameter::ListTLEs: return 3;
        case Parameter::Complex: break;
    }
    // A section without children counts 1. A root with one section that holds a TLE list gives 1 +
    // (1 + 3) = 5.
    int deepest = 0;
    if (auto* complex = dynamic_cast<const ParameterComplex*>(node))
        for (const Parameter* child : complex->getChildrenPtrs()) deepest = std::max(deepest, TreeDepth(child));
    return 1 + deepest;
}

// Whether the file's elements nest deeper than `limit`, read as a stream: no tree is
// built and nothing recurses, so a hostile file cannot exhaust the stack the way the
// DOM reader's recursion can. A file that is not well-formed is left to the DOM reader.
bool NestedDeeperThan(QFile& file, int limit) {
    QXmlStreamReader reader(&file);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // The limit itself is allowed: with a limit of 3 the fourth open element ends the read at
        // once. The depth grows on start tags alone, as the second operand is not evaluated for
        // other tokens.
        if (token == QXmlStreamReader::StartElement && ++depth > limit) return true;
        if (token == QXmlStreamReader::EndElement) --depth;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- schema

int OrvexConfigLib::validateXSD(Log& log, const std::string& xsdPath) {
    QFile file(Q(xsdPath));
    if (!file.open(QIODevice::ReadOnly)) {
        log.push_back("XSD schema is not opened");
        return 2;
    }
    // Declared before the schema, so that it outlives the object that points to it, and set before
    // loading, so that the position is there when the load fails.
    MessageHandler handler;
    QXmlSchema schema;
    schema.setMessageHandler(&handler);
    if (!schema.load(&file, LocalUrl(xsdPath))) {
        log.push_back("XSD schema is not load");
        log.push_back(LocationLine(handler));
        return 2;
    }
    if (!schema.isValid()) {
        log.push_back("XSD schema is not valid");
        log.push_back(LocationLine(handler));
        return 2;
    }
    return 0;
}

int OrvexConfigLib::loadXSD(Log& log, ParameterComplex*& root, const std::string& xsdPath) {
    if (validateXSD(log, xsdPath) != 0) return 2;
    // Opened a second time because `validateXSD` works on a file of its own and leaves nothing
    // behind but its log.
    QFile file(Q(xsdPath));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !ReadDom(file, doc)) {
        log.push_back("XSD schema is not dom document");
        return 2;
    }
    // Takes the first global element of the schema. Type definitions before it are passed over,
    // but another global element placed before "root" would make the schema be refused.
    QDomElement rootEl = doc.documentElement().firstChildElement("xs:element");
    if (rootEl.attribute("name") != "root") {
        log.push_back("XSD schema is not orvex schema");
        return 2;
    }
    // The new tree belongs to the caller. `root` is overwritten without deleting what it pointed
    // to, and it stays untouched when one of the checks above fails.
    auto* node = new ParameterComplex(nullptr, "root", Parameter::VisualParams{});
    root = node;
    _rec_createParameters(node, rootEl);
    return 0;
}

namespace orvexconf {

ParameterSimple::SimpleType _toSimpleType(const std::string& name) {
    static const std::pair<const char*, ParameterSimple::SimpleType> kTypes[] = {
        {"xs:integer", ParameterSimple::Integer},        {"xs:decimal", ParameterSimple::Decimal},
        {"xs:boolean", ParameterSimple::Boolean},        {"xs:string", ParameterSimple::String},
        {"DirpathType", ParameterSimple::Dirpath},       {"FilepathType", ParameterSimple::Filepath},
        {"EmailType", ParameterSimple::Email},           {"PasswordType", ParameterSimple::Password},
        {"headerKeysType", ParameterSimple::HeaderKeys}, {"filterKeysType", ParameterSimple::FilterKeys},
        {"TLEType", ParameterSimple::TLE},
    };
    for (const auto& t : kTypes)
        if (name == t.first) return t.second;
    // An unlisted base type becomes String, so the tree does not know its rule. A value that
    // breaks it is noticed when the file is validated against the schema.
    return ParameterSimple::String;
}

Parameter::VisualParams _parseAnnotation(const QDomElement& annotation) {
    Parameter::VisualParams vp;
    if (annotation.isNull()) return vp;
    // Qt's null elements give empty text and empty attributes, so a missing documentation element
    // needs no test of its own here.
    QDomElement doc = annotation.firstChildElement("xs:documentation");
    vp.documentation = S(doc.text());
    vp.source = S(doc.attribute("source"));
    QDomElement info = annotation.firstChildElement("xs:appinfo");
    if (info.isNull()) return vp;
    vp.name_en = S(info.firstChildElement("name_en").text());
    vp.dimension = S(info.firstChildElement("dimension").text());
    // Importance and visibility are converted only when their elements exist; otherwise the
    // defaults of `VisualParams` remain. Converting the empty text of a missing element would
    // overwrite them.
    QDomElement importance = info.firstChildElement("importance");
    if (!importance.isNull()) vp.importance = ParameterSimple::value2int(S(importance.text()));
    QDomElement visible = info.firstChildElement("isvisible");
    if (!visible.isNull()) vp.isvisible = ParameterSimple::value2bool(S(visible.text()));
    QDomElement services = info.firstChildElement("services");
    for (QDomElement s = services.firstChildElement(); !s.isNull(); s = s.nextSiblingElement())
        vp.services.push_back(S(s.text()));
    return vp;
}

ParameterSimple::Fasets _parseRestriction(const QDomElement& restriction) {
    ParameterSimple::Fasets f;
    bool bounds = false;
    for (QDomElement c = restriction.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QString tag = c.tagName();
        const std::string value = S(c.attribute("value"));
        if (tag == "xs:enumeration") {
            f.enumeration.push_back(value);
        } else if (tag == "xs:minInclusive") {
            f.minInclusive = ParameterSimple::value2double(value);
            bounds = true;
        } else if (tag == "xs:maxInclusive") {
            f.maxInclusive = ParameterSimple::value2double(value);
            bounds = true;
        }
    }
    // An enumeration wins over bounds. One bound is enough for Bounds, and the other then keeps
    // the default of `Fasets`. Further facets, such as patterns, are not taken over into the tree
    // and are left to the schema validation.
    f.type = !f.enumeration.empty() ? ParameterSimple::Enumeration
             : bounds                ? ParameterSimple::Bounds
                                     : ParameterSimple::None;
    return f;
}

// Chooses the node's class from the shape of the schema element. `_rec_createParameters` does not
// store the result anywhere, so the parent handed to the constructor is the one link this code
// makes between the new node and the tree.
Parameter* _createParameter(ParameterComplex* parent, const QDomElement& element) {
    const std::string key = S(element.attribute("name"));
    const Parameter::VisualParams vp = _parseAnnotation(element.firstChildElement("xs:annotation"));
    QDomElement simple = element.firstChildElement("xs:simpleType");
    if (!simple.isNull()) {
        QDomElement restriction = simple.firstChildElement("xs:restriction");
        return new ParameterSimple(parent, key, vp, _toSimpleType(S(restriction.attribute("base"))),
                                   _parseRestriction(restriction));
    }
    QDomElement complex = element.firstChildElement("xs:complexType");
    // An element that names its type in an attribute, with no inline definition, makes no node.
    // Its content is then neither loaded nor written.
    if (complex.isNull()) return nullptr;
    QDomElement sequence = complex.firstChildElement("xs:sequence");
    // The attributes of the sequence decide: none makes a section, while one such as minOccurs
    // makes a list. Giving a section's sequence an attribute in the schema would therefore turn
    // the section into a list.
    if (sequence.isNull() || sequence.attributes().count() == 0) return new ParameterComplex(parent, key, vp);

    QDomElement item = sequence.firstChildElement("xs:element");
    const std::string listKey = S(item.attribute("name"));
    const ParameterSimple::SimpleType type = _toSimpleType(S(item.attribute("type")));
    if (type == ParameterSimple::TLE) return new ParameterListTLEs(parent, key, listKey, vp);
    ParameterSimple::Fasets f;
    f.type = ParameterSimple::Bounds;
    // The lower bound comes from the schema, while the upper is a fixed number: a maxOccurs in the
    // schema does not reach the tree.
    f.minInclusive = ParameterSimple::value2int(S(sequence.attribute("minOccurs")));
    f.maxInclusive = 9999999.9;
    return new ParameterList(parent, key, listKey, vp, type, f);
}

void _rec_createParameters(ParameterComplex* parent, const QDomElement& element) {
    QDomElement sequence = element.firstChildElement("xs:complexType").firstChildElement("xs:sequence");
    // Children are created in schema order, and writing later follows the order of the children.
    // An xs:sequence demands that order, so a written file would fail validation if it were
    // changed.
    for (QDomElement child = sequence.firstChildElement("xs:element"); !child.isNull();
         child = child.nextSiblingElement("xs:element")) {
        Parameter* p = _createParameter(parent, child);
        // Only sections are descended into. A list is complete once it is created, because its
        // item element was read along with it.
        if (p && p->getGlobalType() == Parameter::Complex)
            if (auto* section = dynamic_cast<ParameterComplex*>(p)) _rec_createParameters(section, child);
    }
}

std::string _hierarchy(const Parameter* node) {
    std::string path;
    // Climbs from the node to the root and puts each key in front: a node B in a section A of the
    // root gives "->root->A->B", quotes included.
    for (const Parameter* p = node; p; p = p->getParantPtr()) path = "->" + p->getParameterKey() + path;
    return "\"" + path + "\"";
}

}  // namespace orvexconf

namespace {

// A child without an object or a key can be neither read nor written: logged, and "" back.
std::string UsableChildKey(OrvexConfigLib::Log& log, const ParameterComplex* node, const Parameter* child) {
    if (!child) {
        log.push_back("Some child in the node " + orvexconf::_hierarchy(node) + " is nullptr");
        return {};
    }
    std::string key = child->getParameterKey();
    if (key.empty()) log.push_back("Some child in the node " + orvexconf::_hierarchy(node) + " has empty key");
    return key;
}

}  // namespace

// ---------------------------------------------------------------- validation

int OrvexConfigLib::validateXML(Log& log, const std::string& xsdPath, const std::string& xmlPath) {
    if (validateXSD(log, xsdPath) != 0) return 2;
    QFile xsd(Q(xsdPath));
    xsd.open(QIODevice::ReadOnly);
    // The schema was checked above; its messages are not wanted a second time.
    MessageHandler quiet;
    // The schema is loaded a second time because `validateXSD` does not hand its own back, and the
    // validator needs a loaded one.
    QXmlSchema schema;
    schema.setMessageHandler(&quiet);
    schema.load(&xsd, LocalUrl(xsdPath));

    QXmlSchemaValidator validator(schema);
    MessageHandler handler;
    validator.setMessageHandler(&handler);

    QFile xml(Q(xmlPath));
    if (!xml.open(QIODevice::ReadOnly)) {
        log.push_back("XML is not opened");
        // No message has reached this handler yet, so the line shows its default position and not
        // a place in the file.
        log.push_back(LocationLine(handler));
        return 2;
    }
    if (validator.validate(&xml, LocalUrl(xmlPath))) return 0;
    log.push_back("XML is not valid");
    log.push_back(LocationLine(handler));
    return 2;
}

// ---------------------------------------------------------------- loading

int orvexconf::_rec_loadParameters_knStruct(OrvexConfigLib::Log& log, ParameterComplex* node,
                                            const QDomElement& element) {
    // The walk follows the tree and not the file. Elements the tree does not know are ignored
    // without a message, and a node whose element is missing keeps the value it had. `updateXML`
    // relies on the latter to keep the default's values.
    bool failed = false;
    for (Parameter* child : node->getChildrenPtrs()) {
        const std::string key = UsableChildKey(log, node, child);
        if (key.empty()) {
            failed = true;
            continue;
        }
        QDomElement el = element.firstChildElement(Q(key));
        if (el.isNull()) {
            log.push_back("Node " + _hierarchy(child) + " not found in XML");
            failed = true;
            continue;
        }
        switch (child->getGlobalType()) {
            case Parameter::Simple:
                if (auto* p = dynamic_cast<ParameterSimple*>(child)) p->setValue(S(el.text()));
                break;
            case Parameter::List:
                if (auto* p = dynamic_cast<ParameterList*>(child)) {
                    // The items are collected first and handed over as one list. Their tag names
                    // are not compared with the list key, so any child element counts as an item.
                    std::vector<std::string> values;
                    for (QDomElement item = el.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
                        values.push_back(S(item.text()));
                    p->setValues(values);
                }
                break;
            case Parameter::ListTLEs:
                if (auto* p = dynamic_cast<ParameterListTLEs*>(child)) {
                    std::vector<ParameterListTLEs::TLE> tles;
                    int counter = 0;
                    for (QDomElement item = el.firstChildElement("TLE"); !item.isNull();
                         item = item.nextSiblingElement(), ++counter) {
                        QDomElement l0 = item.firstChildElement("Line0");
                        QDomElement l1 = item.firstChildElement("Line1");
                        QDomElement l2 = item.firstChildElement("Line2");
                        // A record without all three lines is left out, while the others are still
                        // loaded. `continue` runs the loop's step as well, so the number in the
                        // message is the position in the file, counted from 0.
                        if (l0.isNull() || l1.isNull() || l2.isNull()) {
                            log.push_back("Unexpected structure TLE node #" + std::to_string(counter));
                            failed = true;
                            continue;
                        }
                        tles.push_back({S(l0.text()), S(l1.text()), S(l2.text())});
                    }
                    p->setTLEs(tles);
                }
                break;
            case Parameter::Complex:
                if (auto* p = dynamic_cast<ParameterComplex*>(child))
                    if (_rec_loadParameters_knStruct(log, p, el) == 1) failed = true;
                break;
        }
    }
    return failed ? 1 : 0;
}

int OrvexConfigLib::loadXML_knStruct(Log& log, ParameterComplex*& root, const std::string& xmlPath) {
    QFile file(Q(xmlPath));
    if (!file.open(QIODevice::ReadOnly)) {
        log.push_back("XML is not opened");
        return 2;
    }
    // Tested after the file was opened, so a file that cannot be opened is reported first even
    // when there is no tree.
    if (!root) {
        log.push_back("Root parameter is not initialized");
        return 2;
    }
    // The limit comes from the tree and not from a constant, so it grows by itself when the schema
    // gains deeper sections.
    const int depth = TreeDepth(root);
    if (NestedDeeperThan(file, depth)) {
        log.push_back("XML is nested deeper than the schema allows (" + std::to_string(depth) + " levels)");
        return 2;
    }
    // The depth check has read through the file, so the DOM reader has to start again from the
    // beginning.
    file.seek(0);
    QDomDocument doc;
    if (!ReadDom(file, doc)) {
        log.push_back("XML is not dom document");
        return 2;
    }
    QDomElement docEl = doc.documentElement();
    // The last check before values are set: up to here a result of 2 leaves the tree as it was.
    // From here on the result is 0 or 1, and the tree may be partly filled.
    if (S(docEl.tagName()) != root->getParameterKey()) {
        log.push_back("Root parameter does not match root XML node");
        return 2;
    }
    return _rec_loadParameters_knStruct(log, root, docEl);
}

int OrvexConfigLib::loadXSDandXML(Log& log, ParameterComplex*& root, const std::string& xsdPath,
                                  const std::string& xmlPath) {
    // Validation comes first, so that no tree is made for a file that does not hold. Once
    // `loadXSD` has succeeded, `root` is set even if loading the values then fails, and the caller
    // has to free it in that case too.
    if (validateXML(log, xsdPath, xmlPath) != 0) return 2;
    if (loadXSD(log, root, xsdPath) != 0) return 2;
    return loadXML_knStruct(log, root, xmlPath);
}

// ---------------------------------------------------------------- writing

int orvexconf::_rec_createElements(OrvexConfigLib::Log& log, QDomElement& element, QDomDocument& document,
                                   const ParameterComplex* node) {
    bool failed = false;
    auto textElement = [&](const QString& name, const std::string& text) {
        QDomElement e = document.createElement(name);
        // The text node is appended for an empty value too. It makes the element come out as
        // <NET></NET> and not in the short form <NET/>.
        e.appendChild(document.createTextNode(Q(text)));
        return e;
    };
    for (const Parameter* child : node->getChildrenPtrs()) {
        const std::string key = UsableChildKey(log, node, child);
        if (key.empty()) {
            failed = true;
            continue;
        }
        switch (child->getGlobalType()) {
            case Parameter::Simple: {
                auto* p = dynamic_cast<const ParameterSimple*>(child);
                element.appendChild(textElement(Q(key), p ? p->getValue() : std::string()));
                break;
            }
            case Parameter::List: {
                QDomElement e = document.createElement(Q(key));
                if (auto* p = dynamic_cast<const ParameterList*>(child))
                    for (const auto& v : p->getValues()) e.appendChild(textElement(Q(p->getListKey()), v));
                // A list without items still gets its element. Without it the next load would log
                // the node as not found and return 1.
                element.appendChild(e);
                break;
            }
            case Parameter::ListTLEs: {
                QDomElement e = document.createElement(Q(key));
                if (auto* p = dynamic_cast<const ParameterListTLEs*>(child)) {
                    for (const auto& t : p->getTLEs()) {
                        QDomElement item = document.createElement(Q(p->getListKey()));
                        item.appendChild(textElement("Line0", t.line0));
                        item.appendChild(textElement("Line1", t.line1));
                        item.appendChild(textElement("Line2", t.line2));
                        e.appendChild(item);
                    }
                }
                element.appendChild(e);
                break;
            }
            case Parameter::Complex: {
                QDomElement e = document.createElement(Q(key));
                if (auto* p = dynamic_cast<const ParameterComplex*>(child))
                    if (_rec_createElements(log, e, document, p) == 1) failed = true;
                element.appendChild(e);
                break;
            }
        }
    }
    return failed ? 1 : 0;
}

namespace {

// The file's text as writeXML puts it down; `result` is the writer's 0 or 1.
QByteArray FileText(OrvexConfigLib::Log& log, const ParameterComplex* root, int& result) {
    QDomDocument doc;
    QDomElement top = doc.createElement(Q(root->getParameterKey()));
    result = _rec_createElements(log, top, doc, root);
    doc.appendChild(top);
    QByteArray text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // Indents by one blank per level, so a value inside a section of the root stands behind two
    // blanks.
    text += doc.toByteArray(1);
    return text;
}

// Replaces the file with the text; a short write (a full disk) must neither pass for
// success nor replace the old file.
bool Commit(OrvexConfigLib::Log& log, const std::string& path, const QByteArray& text) {
    vastrelUtils::FileReplacement file(path);
    if (!file.opened()) {
        log.push_back("XML is not created");
        return false;
    }
    file.put(text.constData(), static_cast<size_t>(text.size()));
    // The outcome of `put` is not looked at here; the result of `commit` decides whether the text
    // counts as written.
    if (!file.commit()) {
        log.push_back("XML is not written");
        return false;
    }
    return true;
}

// ---- the update's check of the values it keeps

const Parameter* ChildByKey(const ParameterComplex* node, const std::string& key) {
    for (const Parameter* c : node->getChildrenPtrs())
        if (c && c->getParameterKey() == key) return c;
    return nullptr;
}

// The node at a path of element names below the root; the items of a list (and the
// lines of a TLE item) belong to their list.
const Parameter* NodeAt(const ParameterComplex* root, const std::vector<std::string>& path) {
    const Parameter* node = root;
    // Starts at 1 because the first name is the root's own. For root, A, list, item the walk stops
    // at the list, which is not a section, and returns it. An empty path returns the root, and an
    // unknown name gives null.
    for (size_t i = 1; i < path.size(); ++i) {
        if (node->getGlobalType() != Parameter::Complex) break;
        node = ChildByKey(static_cast<const ParameterComplex*>(node), path[i]);
        if (!node) return nullptr;
    }
    return node;
}

// The innermost element of the text that spans the line, as the names from the root.
std::vector<std::string> ElementAtLine(const QByteArray& text, qint64 line) {
    QXmlStreamReader reader(text);
    std::vector<std::pair<std::string, qint64>> open;
    std::vector<std::string> best;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            open.emplace_back(S(reader.name().toString()), reader.lineNumber());
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            if (open.back().second <= line && line <= reader.lineNumber() && open.size() > best.size()) {
                best.clear();
                for (const auto& o : open) best.push_back(o.first);
            }
            open.pop_back();
        }
    }
    return best;
}

// A value as the messages show it; a password's never is.
std::string Shown(const ParameterSimple* p, const std::string& value) {
    // The leading blank belongs to the result, so the sentence stays right when a password leaves
    // it empty: "Value of ..." and not "Value  of ...". Lists go through here with their joined
    // values, so lists of passwords are covered too.
    return p->getSimpleType() == ParameterSimple::Password ? std::string() : " \"" + value + "\"";
}

std::string Joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values) text += (text.empty() ? "" : ", ") + v;
    return text;
}

// The line that says a value (or a list's values) gave way to the default.
std::string GaveWay(const ParameterSimple* p, const std::string& given, const std::string& dflt) {
    return "Value" + Shown(p, given) + " of " + orvexconf::_hierarchy(p) + " is not valid; the default" +
           Shown(p, dflt) + " is taken";
}
std::string GaveWay(const ParameterList* p, const std::vector<std::string>& given,
                    const std::vector<std::string>& dflt) {
    return "Values" + Shown(p, Joined(given)) + " of " + orvexconf::_hierarchy(p) + " are not valid; the default" +
           Shown(p, Joined(dflt)) + " is taken";
}

// Puts the default's value (or list) back into `node`; says which, and false when the
// node holds the default already (nothing left to take back).
bool TakeDefault(OrvexConfigLib::Log& log, Parameter* node, const Parameter* dflt) {
    switch (node->getGlobalType()) {
        case Parameter::Simple: {
            auto* p = static_cast<ParameterSimple*>(node);
            const auto* d = static_cast<const ParameterSimple*>(dflt);
            // Refusing a node that already holds the default ends the loop in `updateXML` when the
            // default itself does not validate; without this it would repeat the same repair.
            if (p->getValue() == d->getValue()) return false;
            log.push_back(GaveWay(p, p->getValue(), d->getValue()));
            p->clearValue();
            p->setValue(d->getValue());
            return true;
        }
        case Parameter::List: {
            auto* p = static_cast<ParameterList*>(node);
            const auto* d = static_cast<const ParameterList*>(dflt);
            if (p->getValues() == d->getValues()) return false;
            log.push_back(GaveWay(p, p->getValues(), d->getValues()));
            p->clearValues();
            p->setValues(d->getValues());
            return true;
        }
        case Parameter::ListTLEs: {
            auto* p = static_cast<ParameterListTLEs*>(node);
            const auto* d = static_cast<const ParameterListTLEs*>(dflt);
            const auto same = [](const ParameterListTLEs::TLE& a, const ParameterListTLEs::TLE& b) {
                return a.line0 == b.line0 && a.line1 == b.line1 && a.line2 == b.line2;
            };
            // Kept in variables so that the begin and end of each comparison come from the same
            // container, even if the getter returns a new one at each call.
            const auto mine = p->getTLEs(), theirs = d->getTLEs();
            // The form with four iterators also compares the lengths, so a list that merely begins
            // like the default counts as different.
            if (std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(), same)) return false;
            log.push_back("TLE records of " + orvexconf::_hierarchy(node) + " are not valid; the default records are taken");
            p->setTLEs(d->getTLEs());
            return true;
        }
        case Parameter::Complex: break;
    }
    return false;
}

// Values of the user's file that the parameters refused (and so left at the default):
// the user learns which.
void ReportRefused(OrvexConfigLib::Log& log, const ParameterComplex* node, const QDomElement& element) {
    // Compares the text in the file with what the node holds after loading; a difference means
    // that the value was not taken. It has to run before the repair loop, which changes nodes
    // itself and reports that itself.
    for (const Parameter* child : node->getChildrenPtrs()) {
        if (!child || child->getParameterKey().empty()) continue;
        const QDomElement el = element.firstChildElement(Q(child->getParameterKey()));
        // A missing element is no refused value: loading has already logged it as not found.
        if (el.isNull()) continue;
        if (child->getGlobalType() == Parameter::Simple) {
            const auto* p = static_cast<const ParameterSimple*>(child);
            const std::string given = S(el.text());
            if (given != p->getValue()) log.push_back(GaveWay(p, given, p->getValue()));
        } else if (child->getGlobalType() == Parameter::List) {
            const auto* p = static_cast<const ParameterList*>(child);
            std::vector<std::string> given;
            for (QDomElement item = el.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
                given.push_back(S(item.text()));
            if (given != p->getValues()) log.push_back(GaveWay(p, given, p->getValues()));
        } else if (child->getGlobalType() == Parameter::Complex) {
            ReportRefused(log, static_cast<const ParameterComplex*>(child), el);
        }
    }
}

}  // namespace

int OrvexConfigLib::writeXML(Log& log, const ParameterComplex* root, const std::string& path) {
    if (!root) {
        log.push_back("Root parameter is not initialized");
        return 2;
    }
    if (root->getParameterKey().empty()) {
        log.push_back("Root parameter key is empty");
        return 2;
    }
    int r = 0;
    const QByteArray text = FileText(log, root, r);
    // A result of 1 still replaces the file: children without an object or a key are missing from
    // it, and the log names them. With 2 the commit did not succeed.
    return Commit(log, path, text) ? r : 2;
}

int OrvexConfigLib::updateXML(Log& log, const std::string& xsdPath, const std::string& defaultPath,
                              const std::string& userPath, const std::string& outPath) {
    ParameterComplex* raw = nullptr;
    const int loaded = loadXSDandXML(log, raw, xsdPath, defaultPath);
    // Takes ownership before the result is looked at, so a tree that was created before a failure
    // is freed as well. `raw` goes on pointing to the same tree.
    std::unique_ptr<ParameterComplex> root(raw);
    if (loaded != 0) return 2;
    // The default's own values, to go back to where a user's value does not hold.
    ParameterComplex* rawDefaults = nullptr;
    // The same two files were loaded just above, so their messages would appear twice in the
    // caller's log.
    Log quiet;
    if (loadXSD(quiet, rawDefaults, xsdPath) != 0) return 2;
    std::unique_ptr<ParameterComplex> defaults(rawDefaults);
    if (loadXML_knStruct(quiet, rawDefaults, defaultPath) != 0) return 2;

    // A result of 1 is accepted on purpose: an older file lacks elements, and those nodes keep the
    // default's values. The user's file is not validated against the schema here, because such a
    // file would be refused before it could be updated.
    if (loadXML_knStruct(log, raw, userPath) == 2) return 2;
    {
        QFile file(Q(userPath));
        QDomDocument doc;
        // The file is read again because loading keeps no document. If this read fails, just the
        // messages about refused values are lost. The block closes the file before the output is
        // written, which may be the same path.
        if (file.open(QIODevice::ReadOnly) && ReadDom(file, doc)) ReportRefused(log, root.get(), doc.documentElement());
    }

    // The parameters check only enumerations and bounds; the schema also checks types
    // and patterns. A value that passes the one but not the other gives way to the
    // default too, so that every file written here validates.
    QFile xsd(Q(xsdPath));
    if (!xsd.open(QIODevice::ReadOnly)) return 2;
    MessageHandler schemaMessages;
    QXmlSchema schema;
    schema.setMessageHandler(&schemaMessages);
    schema.load(&xsd, LocalUrl(xsdPath));
    QXmlSchemaValidator validator(schema);
    MessageHandler handler;
    validator.setMessageHandler(&handler);
    int written = 0;
    QByteArray text = FileText(log, root.get(), written);
    // Stricter than `writeXML`: a tree with a child that cannot be written ends the update, and
    // the output file is not touched.
    if (written != 0) return 2;
    // Repairs one place per pass: the position of the last message leads to an element, the
    // element to a node, and the node takes the default. `outPath` merely names the document here;
    // nothing is written until the text validates.
    while (!validator.validate(text, LocalUrl(outPath))) {
        const qint64 line = handler.sourceLocation.line();
        const std::vector<std::string> path = ElementAtLine(text, line);
        Parameter* node = const_cast<Parameter*>(NodeAt(root.get(), path));
        // Both trees are built from the same schema, so the same path leads to the matching node
        // in each.
        const Parameter* dflt = NodeAt(defaults.get(), path);
        // A position that leads to a section, or to no node, means that the structure is wrong and
        // not a value. No default value can mend that, so the update stops.
        if (!node || !dflt || node->getGlobalType() == Parameter::Complex || !TakeDefault(log, node, dflt)) {
            log.push_back("XML is not valid");
            log.push_back(LocationLine(handler));
            return 2;
        }
        // The whole text is made anew, because taking a default can add or remove lines. The next
        // message's line number must fit the text that `ElementAtLine` searches.
        text = FileText(log, root.get(), written);
    }
    // Values that gave way to the default do not change the result: it is 0 once the file is
    // replaced, and the log alone tells of them.
    return Commit(log, outPath, text) ? 0 : 2;
}

// Qt XmlPatterns keeps the objects of every loaded schema in reference cycles that are
// never freed. Sanitized builds read this hook so that the leak check does not blame us.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt5XmlPatterns.so\n"; }
