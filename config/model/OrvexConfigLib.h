#pragma once
// Reading the configuration schema into a parameter tree, loading, validating, writing
// and updating user configuration files. Every operation appends its messages to the
// caller's log (never clearing it) and returns 0 on success, 2 on failure, and for
// loading and writing 1 when some nodes were left out.
#include <string>
#include <vector>

#include <QDomDocument>
#include <QDomElement>

#include "Parameter.h"

class OrvexConfigLib {
public:
    using Log = std::vector<std::string>;

    static int validateXSD(Log& log, const std::string& xsdPath);
    // On 0 `root` holds a new tree that belongs to the caller; untouched on failure.
    static int loadXSD(Log& log, ParameterComplex*& root, const std::string& xsdPath);
    static int validateXML(Log& log, const std::string& xsdPath, const std::string& xmlPath);
    // Fills the values of an existing tree; elements the tree does not ask for are ignored.
    static int loadXML_knStruct(Log& log, ParameterComplex*& root, const std::string& xmlPath);
    // Validates the file, builds the tree and loads it. Once the tree is built, `root`
    // holds it (and the caller owns it) whatever the result.
    static int loadXSDandXML(Log& log, ParameterComplex*& root, const std::string& xsdPath,
                             const std::string& xmlPath);
    // Writes through a temporary file in the same folder, renamed over the target only
    // when everything was written: a failed write leaves the old file as it was.
    static int writeXML(Log& log, const ParameterComplex* root, const std::string& path);
    // Default configuration overlaid with the user's values, written to `outPath`
    // (which may be the user's own file). A user's value is kept only when the parameter
    // accepts it and the schema does (type and pattern included); otherwise the default's
    // value is taken and the log says which (a password's values are never shown), so
    // every file written validates.
    static int updateXML(Log& log, const std::string& xsdPath, const std::string& defaultPath,
                         const std::string& userPath, const std::string& outPath);
};

// Steps of the tree builder, loader and writer.
namespace orvexconf {

ParameterSimple::SimpleType _toSimpleType(const std::string& typeName);
Parameter::VisualParams _parseAnnotation(const QDomElement& annotation);
ParameterSimple::Fasets _parseRestriction(const QDomElement& restriction);
Parameter* _createParameter(ParameterComplex* parent, const QDomElement& element);
void _rec_createParameters(ParameterComplex* parent, const QDomElement& element);
// Quoted path of a node for messages, such as "->root->b->c" in double quotes.
std::string _hierarchy(const Parameter* node);
int _rec_loadParameters_knStruct(OrvexConfigLib::Log& log, ParameterComplex* node, const QDomElement& element);
int _rec_createElements(OrvexConfigLib::Log& log, QDomElement& element, QDomDocument& document,
                        const ParameterComplex* node);

}  // namespace orvexconf
