#pragma once
// The frame shared by the task-parameter files of the outside modules: a document with
// the bare declaration and one root, value elements in the forms the modules read, and
// containers linked under their parent once complete.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils::moduletask {

// A container under construction; it is linked into the document by Add.
using Container = std::unique_ptr<TiXmlElement>;

class TaskFile {
public:
    TaskFile(const std::string& path, const char* rootName);
    TaskFile(const TaskFile&) = delete;
    TaskFile& operator=(const TaskFile&) = delete;

    TiXmlElement* Root() { return root_; }
    // Replaces the file: true when it was written whole.
    bool Save();
    // 0 written, 1 not: the result of most writers.
    int SaveCode() { return Save() ? 0 : 1; }

private:
    TvastrelXmlDocument doc_;
    TiXmlElement* root_;  // owned by doc_
};

inline Container NewContainer(const char* name) { return std::make_unique<TiXmlElement>(name); }
// Links a complete container as the parent's last child.
void Add(TiXmlElement* parent, Container child);

void Text(TiXmlElement* parent, const char* name, const std::string& value, const std::string& comment = "");
void Flag(TiXmlElement* parent, const char* name, bool value);
void Int(TiXmlElement* parent, const char* name, int32_t value);
void Count(TiXmlElement* parent, const char* name, unsigned long value);
// Fixed-point with exactly `decimals` decimals, never an exponent.
void Fixed(TiXmlElement* parent, const char* name, double value, int decimals, const std::string& comment = "");
// A container `listName` with one `itemName` text per item, in order; empty when the
// list is.
void TextList(TiXmlElement* parent, const char* listName, const char* itemName, const std::vector<std::string>& items);

// The text of the element (an empty text when it has none).
std::string ElementText(const TiXmlElement* element);
// Appends the text of every `itemName` child of every `listName` child of the root, in
// document order; an item without text adds an empty text, so positions are kept.
void AppendListTexts(TiXmlElement* root, const char* listName, const char* itemName, std::vector<std::string>& out);

}  // namespace vastrelUtils::moduletask
