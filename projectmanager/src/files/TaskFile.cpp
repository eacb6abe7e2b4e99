/*
 * Selects, names, validates and edits the task files, XML documents kept in lctasks/ under the
 * program folder. Validate parses the file with ReadXml, then CheckRequiredNodes looks for the
 * required elements; both report by throwing, and Validate turns that into its message. Edit
 * leaves the work to the installed dialogs. The parser's document and contexts sit in smart
 * pointers, so they are freed when an exception passes.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <mutex>

#include "FilesCommon.h"
#include "projectmanager/files/uWulFilesUi.h"
#include "projectmanager/files/uWulTaskFile.h"

namespace wul {

namespace {

TWulProfile& Profile() { return files::Profile<EWulTaskFile>(); }

const char* const Filter = "Task Files (*.xml)|*.xml|All Files (*.*)|*.*";

// Keeps libxml2 from printing XPath errors itself; a failed expression shows up as a missing
// result instead.
void IgnoreError(void*, xmlErrorPtr) {}

struct TDocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using TDoc = std::unique_ptr<xmlDoc, TDocFree>;

// The first error the parser reports: later ones mostly follow from it.
struct TFirstError {
    bool Set = false;
    int Line = 0;
    std::string Message;
};

// Called with the parser context, which keeps the record in its user field.
void KeepFirstError(void* data, xmlErrorPtr error) {
    auto* first = static_cast<TFirstError*>(static_cast<xmlParserCtxtPtr>(data)->_private);
    // Warnings lie below XML_ERR_ERROR and don't make a file invalid.
    if (first->Set || error == nullptr || error->level < XML_ERR_ERROR) return;
    first->Set = true;
    first->Line = error->line;
    first->Message = error->message != nullptr ? TrimText(error->message) : "";
}

// Parses the file without touching the network or reading outside entities.
TDoc ReadXml(const std::string& fileName) {
    // The library is set up once, even when several threads validate their first file together.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!context || context->sax == nullptr) throw EXmlReadError("Out of memory");
    TFirstError first;
    context->sax->serror = KeepFirstError;
    context->_private = &first;
    TDoc doc(xmlCtxtReadFile(context.get(), fileName.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING));
    if (!doc || first.Set || !context->wellFormed) {
        std::string text = !first.Message.empty() ? first.Message : "The file is not well-formed XML";
        if (first.Line > 0) text = "Line " + std::to_string(first.Line) + ": " + text;
        throw EXmlReadError(text);
    }
    if (xmlDocGetRootElement(doc.get()) == nullptr) throw EXmlReadError("The document has no root element");
    return doc;
}

// Throws EWulTaskFile for the first required path that does not select exactly one node.
void CheckRequiredNodes(xmlDocPtr doc) {
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(xmlXPathNewContext(doc),
                                                                           xmlXPathFreeContext);
    if (!context) throw EWulTaskFile("Out of memory");
    // The required paths start with "./", so they are looked up among the children of the root
    // element, whatever its name is.
    context->node = xmlDocGetRootElement(doc);
    context->error = IgnoreError;
    for (const std::string& path : TWulTaskFile::RequiredNodes()) {
        xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), context.get());
        // A path that matches twice fails just like one that matches nothing, with the same
        // message. The content isn't looked at, so an empty element passes.
        const bool one = result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr &&
                         result->nodesetval->nodeNr == 1;
        // Freed before the throw below, because no smart pointer holds it.
        xmlXPathFreeObject(result);
        if (!one) throw EWulTaskFile("Node " + files::Quoted(path) + " not found");
    }
}

}  // namespace

std::string TWulTaskFile::TaskDir() { return Profile().ProgramDir() + "lctasks/"; }

const std::vector<std::string>& TWulTaskFile::RequiredNodes() {
    static const std::vector<std::string> nodes = {"./type",   "./telescope",  "./research", "./comparison",
                                                   "./source", "./sequenceid", "./note"};
    return nodes;
}

// The dialog starts in the folder of the first file already listed, or in the task folder when the
// list is empty or that folder doesn't exist.
bool TWulTaskFile::SelectFiles(std::vector<std::string>& list) {
    const std::string folder = files::StartFolder(list.empty() ? std::string() : list.front(), TaskDir());
    return WulFilesUi().OpenFiles("Select task files...", Filter, folder, list);
}

bool TWulTaskFile::SelectFile(std::string& fileName) {
    return WulFilesUi().OpenFile("Select task file...", Filter, files::StartFolder(fileName, TaskDir()), fileName);
}

std::string TWulTaskFile::ShortName(const std::string& fileName) { return files::ShortNameIn(TaskDir(), fileName); }

std::string TWulTaskFile::FullName(const std::string& fileName) { return files::FullNameIn(TaskDir(), fileName); }

bool TWulTaskFile::Validate(const std::string& fileName, std::string& message) {
    message.clear();
    if (!files::FileExists(fileName)) {
        message = "Task file validation error: file " + files::Quoted(fileName) + " not found";
        return false;
    }
    std::string reason;
    try {
        TDoc doc = ReadXml(fileName);
        CheckRequiredNodes(doc.get());
    } catch (const std::exception& error) {
        // This text is never empty, as it has at least the comma, so an empty reason below means
        // that both checks passed.
        reason = ExceptionClassName(error) + ", " + error.what();
    }
    const bool valid = reason.empty();
    message = std::string(valid ? "Task file is valid" : "Task file is not valid") + "\n" + files::Quoted(fileName) +
              DetailsText(reason);
    return valid;
}

bool TWulTaskFile::Edit(const std::string& fileName, std::string& message) {
    message.clear();
    if (!files::FileExists(fileName)) {
        message = "Task file editing error: file " + files::Quoted(fileName) + " not found";
        return false;
    }
    try {
        WulFilesUi().EditTaskFile(fileName, ShortName(fileName));
        return true;
    } catch (const std::exception& error) {
        message = ExceptionClassName(error) + ", " + error.what();
        return false;
    }
}

}  // namespace wul
