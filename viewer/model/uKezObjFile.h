#pragma once
// The files of the object lists: the typed header that every list file carries on its
// second line (items "Name:Type" with an optional ":Units"), and the text file read and
// written one row of TAB-separated cells at a time. Every class of the object lists
// raises EKezObjException, whose message begins with the class and operation name.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class EKezObjException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The list's file is not there: a series need not hold every kind of list, so the list
// frames show this as a note, not as a failure.
class EKezObjListMissing : public EKezObjException {
public:
    EKezObjListMissing(const std::string& message, std::string path)
        : EKezObjException(message), Path(std::move(path)) {}
    std::string Path;
};

// The type of a header field; the order indexes the type words.
enum TTxtType { txtChar, txtText, txtInt, txtFloat, txtBool, txtDate, txtTime };
// The column type in a list's database; the order indexes the SQL words.
enum TSqlType { sqlText, sqlReal, sqlInteger };

// "Char", "Text", "Int", "Float", "Bool", "Date", "Time".
const char* TxtTypeWord(TTxtType type);
// "Text", "Real", "Integer".
const char* SqlTypeWord(TSqlType type);
TSqlType SqlTypeOf(TTxtType type);

// One header field.
struct TField {
    std::string Name;
    TTxtType TxtType = txtText;
    std::string Units;   // after the second colon, colons included; empty when none
    std::string DbName;  // "F" + Name
    TSqlType SqlType = sqlText;
};

class TKezFileHead {
public:
    // The first line of the list file as read (trimmed), written back as the first line.
    std::string Version;

    // Replaces the fields by those of the items, in order. An empty list, an empty name,
    // a name with other characters than A-Z, a-z, 0-9 and "_", or a type word that is not
    // one of the seven (case-sensitive, nothing trimmed) raises EKezObjException; the
    // header is then empty.
    void Buid(const std::vector<std::string>& items);
    // Splits the text at every delimiter (an item that begins with a double quote runs to
    // its closing quote, a doubled quote inside standing for one) and builds from the items.
    void BuidText(const std::string& text, char delimiter);
    // One item per field: Name ":" type word, and ":" Units when there are units.
    std::vector<std::string> HeadToList() const;
    // The items joined by the delimiter; an item holding the delimiter or a double quote
    // is quoted, so BuidText reads it back.
    std::string HeadToText(char delimiter) const;
    // The first field of that name (case-sensitive), -1 when none.
    int IndexOf(const std::string& name) const;
    // EKezObjException for an index outside the fields.
    TField GetField(int index) const;
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    // Each required text ("Name:Type") must equal Name ":" type word of some field; units
    // are not compared and further fields are allowed. The first one missing raises.
    void Test(const std::vector<std::string>& required) const;
    void Clear() { fields_.clear(); }

private:
    std::vector<TField> fields_;
};

// Splits one line into cells as the list files are read: one TAB at the end of the line
// is dropped, the rest is split at every TAB, and an empty text after the last TAB is no
// cell (so an empty line has none). A line written from cells whose last ones are empty
// ends in TABs and would come back short: when neededCells is given, the line ends in a
// TAB and splitting it at every TAB gives exactly that many cells, those cells are taken.
std::vector<std::string> SplitRow(const std::string& line, int neededCells = -1);

enum TKezTextFileMode { tfmRead, tfmWrite };

// A text file for one read or one write. Bytes pass unchanged; a written line ends with
// LF, a read line ends at LF, CR LF or a lone CR. Reading a missing or unreadable file
// raises EFOpenError at creation.
//
// The write mode writes into a new file beside the path; Finish renames it over the
// path, so the old file stays whole until the new one is complete. A file freed without
// Finish (after a failure) is removed and the old one stays. EFCreateError when the file
// cannot be made, written or put in place.
class TKezTextFile {
public:
    TKezTextFile(const std::string& path, TKezTextFileMode mode);
    ~TKezTextFile();
    TKezTextFile(const TKezTextFile&) = delete;
    TKezTextFile& operator=(const TKezTextFile&) = delete;

    const std::string& Path() const { return path_; }

    // False at the end of the file (cells left empty); otherwise the next line's cells
    // (SplitRow with neededCells). An empty line gives no cells but counts as read.
    bool ReadRow(std::vector<std::string>& cells, int neededCells = -1);
    // The next line without its end; false at the end of the file.
    bool ReadLine(std::string& line);

    // The cells joined by TAB, then LF (an empty list writes an empty line).
    void WriteRow(const std::vector<std::string>& cells);
    // The text unchanged, then LF.
    void WriteLine(const std::string& text);
    // Completes a write: the new file replaces the old one.
    void Finish();

private:
    void Put(const std::string& text);

    std::string path_;
    std::string temp_;
    TKezTextFileMode mode_;
    std::FILE* file_ = nullptr;
};
