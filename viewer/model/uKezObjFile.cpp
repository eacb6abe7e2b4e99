/*
 * Turns header items into typed fields and back, and moves rows of TAB-separated cells between
 * memory and text files. Header text passes through the item splitter and then the item parser;
 * writing a header out takes the reverse way, so both directions must keep the same quoting and
 * colon rules. The word and SQL type tables are shared by both and are indexed by the enumerators.
 * Reading goes from the line reader to the row splitter. Writing goes into a temporary file which
 * Finish must put in place, or the destructor removes it.
 */
#include "uKezObjFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "uKezStrConvert.h"
#include "uKezTools.h"

namespace {

// The position of a word is the value of its TTxtType enumerator: ParseItem casts the found index
// to the enum. A word added or moved here needs the same change in the enum and in kSqlTypes.
const char* const kTypeWords[] = {"Char", "Text", "Int", "Float", "Bool", "Date", "Time"};
const char* const kSqlWords[] = {"Text", "Real", "Integer"};
// Indexed by TTxtType. Dates and times become reals, so that a date and a time can be added to one
// number; a Bool is kept as an integer.
const TSqlType kSqlTypes[] = {sqlText, sqlText, sqlInteger, sqlReal, sqlInteger, sqlReal, sqlReal};

// Plain ASCII comparisons, so the locale has no say. A double quote cannot pass, which lets the
// column name made from the field name stand inside double quotes in SQL text.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

[[noreturn]] void BuidError(const char* what, const std::string& item, std::size_t index) {
    throw EKezObjException(Format("TKezFileHead.Buid: %s, Field = <%s>, FieldIndex = %d",
                                  {what, item, static_cast<int>(index)}));
}

// Cuts at the first two colons, and later ones stay in the units: "RA:Float:h:m" gives the name
// "RA", the type "Float" and the units "h:m". Without a colon the name stays empty, so the item is
// refused as having an empty name.
TField ParseItem(const std::string& item, std::size_t index) {
    TField f;
    const std::size_t colon = item.find(':');
    std::string type;
    if (colon != std::string::npos) {
        f.Name = item.substr(0, colon);
        const std::string rest = item.substr(colon + 1);
        const std::size_t second = rest.find(':');
        type = rest.substr(0, second);
        if (second != std::string::npos) f.Units = rest.substr(second + 1);
    }
    if (f.Name.empty()) BuidError("an empty name", item, index);
    for (char c : f.Name)
        if (!IsNameChar(c)) BuidError("invalid characters in the name", item, index);
    int t = 0;
    while (t < 7 && type != kTypeWords[t]) ++t;
    if (t == 7) BuidError("an unknown type", item, index);
    f.TxtType = static_cast<TTxtType>(t);
    // The list code builds its SQL on this prefix: the field "N" is the column "FN" and "RA" is
    // "FRA".
    f.DbName = "F" + f.Name;
    f.SqlType = SqlTypeOf(f.TxtType);
    return f;
}

// The reverse of ParseItem. Empty units write no second colon, so "N:Int:" comes back as "N:Int".
std::string ItemOf(const TField& f) {
    std::string item = f.Name + ":" + TxtTypeWord(f.TxtType);
    if (!f.Units.empty()) item += ":" + f.Units;
    return item;
}

// The items of a delimited text; a quoted item runs to its closing quote.
std::vector<std::string> SplitItems(const std::string& text, char delimiter) {
    // With the delimiter ";" the text "A:Int;B:Int;" gives three items, the last one empty. An
    // empty text gives none, which Buid then refuses. A quoted item whose closing quote is missing
    // takes the rest of the text, delimiters included.
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t p = 0;
    while (true) {
        std::string item;
        if (p < text.size() && text[p] == '"') {
            ++p;
            while (p < text.size()) {
                if (text[p] == '"') {
                    if (p + 1 < text.size() && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        }
        // What follows a closing quote up to the delimiter still belongs to the item.
        while (p < text.size() && text[p] != delimiter) item += text[p++];
        items.push_back(item);
        if (p >= text.size()) break;
        ++p;  // the delimiter; one at the very end gives a last, empty item
        if (p == text.size()) {
            items.emplace_back();
            break;
        }
    }
    return items;
}

// A text with n TABs gives n + 1 cells, so even an empty text gives one empty cell and the result
// is never empty.
std::vector<std::string> SplitAtTabs(const std::string& text) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = text.find('\t', start);
        cells.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return cells;
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

const char* TxtTypeWord(TTxtType type) { return kTypeWords[type]; }

const char* SqlTypeWord(TSqlType type) { return kSqlWords[type]; }

TSqlType SqlTypeOf(TTxtType type) { return kSqlTypes[type]; }

// ---- header ----

void TKezFileHead::Buid(const std::vector<std::string>& items) {
    fields_.clear();
    if (items.empty()) throw EKezObjException("TKezFileHead.Buid: an empty header");
    // The fields are collected apart and moved in at the end, so an item that raises leaves no
    // half-built header.
    std::vector<TField> fields;
    fields.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) fields.push_back(ParseItem(items[i], i));
    fields_ = std::move(fields);
}

void TKezFileHead::BuidText(const std::string& text, char delimiter) { Buid(SplitItems(text, delimiter)); }

std::vector<std::string> TKezFileHead::HeadToList() const {
    std::vector<std::string> items;
    items.reserve(fields_.size());
    for (const auto& f : fields_) items.push_back(ItemOf(f));
    return items;
}

std::string TKezFileHead::HeadToText(char delimiter) const {
    std::string text;
    bool first = true;
    for (const std::string& item : HeadToList()) {
        if (!first) text += delimiter;
        first = false;
        if (item.find(delimiter) == std::string::npos && item.find('"') == std::string::npos) {
            text += item;
            continue;
        }
        // Quoting doubles each inner quote: the item A:Text:5" is written as "A:Text:5""" and
        // SplitItems reads the pair back as one quote.
        text += '"';
        for (char c : item) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

// Buid does not refuse a repeated name, so the search from the front decides which field is found.
int TKezFileHead::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name == name) return static_cast<int>(i);
    return -1;
}

TField TKezFileHead::GetField(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EKezObjException(
            Format("TKezFileHead.GetField: invalid index, FieldCount = %d, FieldIndex = %d", {FieldCount(), index}));
    return fields_[static_cast<std::size_t>(index)];
}

void TKezFileHead::Test(const std::vector<std::string>& required) const {
    for (const std::string& r : required) {
        bool found = false;
        for (const auto& f : fields_) {
            if (r == f.Name + ":" + TxtTypeWord(f.TxtType)) {
                found = true;
                break;
            }
        }
        if (!found) throw EKezObjException(Format("TKezFileHead.Test: field <%s> not found or is not the correct type", {r}));
    }
}

// ---- rows ----

std::vector<std::string> SplitRow(const std::string& line, int neededCells) {
    // For "a TAB b TAB" with neededCells 3 the full split gives "a", "b" and an empty cell, and is
    // taken. With neededCells 2 the full split has one cell too many, so the last TAB is dropped
    // and two cells remain.
    const bool endsInTab = !line.empty() && line.back() == '\t';
    if (endsInTab && neededCells > 0) {
        std::vector<std::string> all = SplitAtTabs(line);
        if (static_cast<int>(all.size()) == neededCells) return all;
    }
    const std::string text = endsInTab ? line.substr(0, line.size() - 1) : line;
    if (text.empty()) return {};
    std::vector<std::string> cells = SplitAtTabs(text);
    // Acts when the line ended in two or more TABs, since one has been dropped by now; a single
    // empty cell goes, and those before it stay.
    if (cells.back().empty()) cells.pop_back();
    return cells;
}

// ---- text file ----

TKezTextFile::TKezTextFile(const std::string& path, TKezTextFileMode mode) : path_(path), mode_(mode) {
    if (mode == tfmRead) {
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) throw EFOpenError("Unable to open file \"" + path + "\": " + ErrnoText());
        return;
    }
    // A unique name beside the target, so the rename stays within one file system.
    std::string pattern = path + ".XXXXXX";
    // mkstemp replaces the X letters in the buffer itself and creates the file for its owner
    // alone, hence the fchmod further down.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw EFCreateError("Unable to create file \"" + path + "\": " + ErrnoText());
    temp_ = pattern;
    // The new file takes the old one's permissions, or those of a new file.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        (void)::fchmod(fd, old.st_mode & 07777);
    } else {
        // The process mask can be read only by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
    file_ = ::fdopen(fd, "wb");
    // A constructor that throws gets no destructor call, so the descriptor and the new file are
    // released here.
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        throw EFCreateError("Unable to create file \"" + path + "\": " + ErrnoText());
    }
}

// After a successful Finish both members are empty and nothing is left to do. After a failed one
// the stream is gone but temp_ still names the file to remove.
TKezTextFile::~TKezTextFile() {
    if (file_) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool TKezTextFile::ReadLine(std::string& line) {
    line.clear();
    if (mode_ != tfmRead || !file_) return false;
    int c = getc_unlocked(file_);
    // Only an end of file before the first character counts as no line; a last line without a line
    // end is still returned.
    if (c == EOF) {
        if (std::ferror(file_)) throw EFOpenError("Unable to read file \"" + path_ + "\"");
        return false;
    }
    while (c != EOF && c != '\n' && c != '\r') {
        line += static_cast<char>(c);
        c = getc_unlocked(file_);
    }
    // CR LF is taken as one line end. Another character after a lone CR is pushed back, because it
    // begins the next line.
    if (c == '\r') {
        const int next = getc_unlocked(file_);
        if (next != '\n' && next != EOF) std::ungetc(next, file_);
    }
    if (c == EOF && std::ferror(file_)) throw EFOpenError("Unable to read file \"" + path_ + "\"");
    return true;
}

bool TKezTextFile::ReadRow(std::vector<std::string>& cells, int neededCells) {
    cells.clear();
    std::string line;
    if (!ReadLine(line)) return false;
    cells = SplitRow(line, neededCells);
    return true;
}

// fwrite buffers, so a full disk may show up only in Finish. A write after Finish raises, since
// the stream is null by then.
void TKezTextFile::Put(const std::string& text) {
    if (mode_ != tfmWrite || !file_) throw EFCreateError("Unable to write file \"" + path_ + "\"");
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        throw EFCreateError("Unable to write file \"" + path_ + "\": " + ErrnoText());
}

// Cells are not escaped: a TAB or a line end inside one would change how the row is split on
// reading.
void TKezTextFile::WriteRow(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) line += '\t';
        line += cells[i];
    }
    line += '\n';
    Put(line);
}

void TKezTextFile::WriteLine(const std::string& text) { Put(text + "\n"); }

void TKezTextFile::Finish() {
    if (mode_ != tfmWrite || !file_) return;
    // The data must be on the disk before the rename; otherwise a crash could leave the path
    // naming an incomplete file.
    const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    const int closed = std::fclose(file_);
    // fclose ends the stream even when it reports an error, so the pointer is cleared before
    // anything can throw and the destructor does not close it twice.
    file_ = nullptr;
    if (!flushed || closed != 0 || std::rename(temp_.c_str(), path_.c_str()) != 0)
        throw EFCreateError("Unable to write file \"" + path_ + "\": " + ErrnoText());
    temp_.clear();
}
