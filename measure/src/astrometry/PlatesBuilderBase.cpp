/*
 * Writes the outcome of a plate build: an XML file with the two termination codes, and a text
 * entry that reads OK or FAIL.
 */
#include "measure/astrometry/PlatesBuilderBase.h"

#include <algorithm>

#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/io/XmlDocument.h"

TiXmlElement* PlatesBuilderBase::getTextNode(const std::string& name, int value) const {
    return vastrelUtils::setTextNode(name, value, "");
}

void PlatesBuilderBase::writeResFaceFile(const std::string& path, int codeX, int codeY) const {
    TvastrelXmlDocument doc(path);
    // LinkEndChild hands each node to its parent, which deletes it later, so the nodes made with
    // new are not deleted here.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("PlatesBuildResult");
    root->LinkEndChild(getTextNode("TerminationTypeX", codeX));
    root->LinkEndChild(getTextNode("TerminationTypeY", codeY));
    doc.LinkEndChild(root);
    doc.SaveFile();
}

void PlatesBuilderBase::writeResFile(const std::string& path, const std::string& message,
                                     const std::string& error) const {
    TFuncRes line;
    // The error text alone decides the outcome: an empty one means success, whatever the message
    // says.
    line.code = error.empty() ? 0 : 1;
    line.text = error.empty() ? "OK" : "FAIL";
    // A line break would split the entry, and its second half could pass for a result.
    line.comment = message;
    std::replace(line.comment.begin(), line.comment.end(), '\n', ' ');
    std::replace(line.comment.begin(), line.comment.end(), '\r', ' ');
    vastrelUtils::sResTXT(path, line);
    // The full error goes to a file of its own with its line breaks intact, since the entry above
    // carries only the message.
    if (!error.empty()) vastrelUtils::WriteBytes(path + "_error.txt", error);
}
