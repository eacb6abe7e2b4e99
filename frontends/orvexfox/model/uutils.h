#pragma once
// The guest front end's XML store (the viewer's TStorXml, with single-node access and
// writing back), and the cipher of the stored password.
#include <stdexcept>
#include <string>

#include "uKezProfile.h"

// The document is read once, at creation; a missing or broken file gives a store without
// a document, on which nothing is found and nothing is written.
class TXml : public TStorXml {
public:
    using TStorXml::TStorXml;

    bool IsLoaded() const { return HasDocument(); }
    // The one node the expression selects (context: the document element); null when it
    // selects none or several, or without a document.
    _xmlNode* FindNode(const std::string& xpath) const;
    // The text of FindNode's node with characters below 33 trimmed from both ends; the
    // default when there is no node or the text is then empty.
    std::string GetValue(const std::string& xpath, const std::string& defaultValue) const;
    // Replaces the text of FindNode's node and writes the whole document back; nothing
    // happens without a node. The file is replaced through a temporary file in its folder
    // and readable by its owner only. False when there was no node or the write failed
    // (the old file then stays whole).
    bool SetValue(const std::string& xpath, const std::string& value);
};

class ECipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Blowfish in ECB mode over whole 8-byte blocks, in place (standard byte order: each
// block as two big-endian halves). Throws ECipherError for an empty key or a length that
// is not a multiple of 8.
void BlowFishECB(const std::string& key, std::string& blocks, bool encipher);

// The stored form of a text: the 4-byte little-endian length, the bytes and zero bytes to
// the next multiple of 8, enciphered by BlowFishECB and Base64-encoded.
std::string EncryptString(const std::string& key, const std::string& text);
// The inverse. Throws ECipherError for text that is not Base64, not whole blocks, or
// whose length field runs past the data.
std::string DecryptString(const std::string& key, const std::string& text);
