#pragma once
// What a plate builder run from a parameter file leaves beside its output: a text result
// file that grows by one line a run, an error file holding the text of the last failure,
// and an XML "face" file with the completion codes of the fits of both constant lists.
#include <string>

class TiXmlElement;

class PlatesBuilderBase {
public:
    PlatesBuilderBase() = default;
    virtual ~PlatesBuilderBase() = default;

    // A new element holding the value in decimal; the caller owns it until it links it
    // into a document.
    TiXmlElement* getTextNode(const std::string& name, int value) const;
    // "PlatesBuildResult" with "TerminationTypeX" and "TerminationTypeY", replacing the
    // file; a file that cannot be written is passed over.
    void writeResFaceFile(const std::string& path, int codeX, int codeY) const;
    // Appends "<stamp> Code=0//OK//<message>" (an empty error text) or
    // "<stamp> Code=1//FAIL//<message>" to the result file; line breaks in the message
    // become blanks, so every call adds exactly one line. With an error text, the file
    // "<path>_error.txt" then holds exactly that text. Failures are passed over.
    void writeResFile(const std::string& path, const std::string& message, const std::string& error) const;
};
