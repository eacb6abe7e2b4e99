#pragma once
// Whole-file text writers, appenders and line readers shared by the file formats.
// Every call opens, uses and closes its own file; nothing is kept between calls.
// Lines end with a line feed alone; numbers never depend on the process locale.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vastrelUtils {

// Writers that replace the file. The new content goes to a temporary file in the same
// folder which is then renamed over the path, so a failed write never leaves half a file.
// The list-of-lines form throws VastrelException (code 7, path as comment) when the file
// cannot be written; the other forms pass over a file they cannot open, but throw the
// same when its bytes could not all be written (a full disk), the old file kept.
void Write(const std::string& path, const std::string& text);
void Write(const std::string& path, const std::vector<std::string>& lines);
// Every value as fixed-point text with 5 decimals, one per line.
void Write(const std::string& path, const std::vector<double>& values);
// Per row: every value with 5 decimals followed by a TAB, then a line end.
void Write(const std::string& path, const std::vector<std::vector<double>>& table);

// Appenders: the file is created when missing; a file that cannot be opened is passed
// over. An append whose bytes do not all arrive is undone (the file cut back to its old
// end, one the append made removed) and throws VastrelException (code 7, the path).
// Doubles are written as "%g" text (six significant digits).
void append(const std::string& path, const std::vector<double>& values);
void append(const std::string& path, double value);
void append(const std::string& path, const std::vector<std::string>& lines);
void append(const std::string& path, const std::string& text);

// A new file holding only what is passed (same text as the matching append).
void rewrite(const std::string& path, const std::vector<std::string>& lines);
void rewrite(const std::string& path, const std::string& text);
void rewrite(const std::string& path, double value);
// The bytes of the text exactly, no line end added, replacing the file as the writers
// above do; false when the file could not be written.
bool WriteBytes(const std::string& path, const std::string& bytes);

// Lines of the file with trailing LF, CR and TAB removed; empty for a missing file.
std::vector<std::string> ReadFromFile(const std::string& path);
// One base-10 integer per line (strtol rules; a line without digits gives 0);
// empty when the file cannot be opened.
std::vector<int> ReadFromFileInt(const std::string& path);
// count little-endian doubles from the start of a binary file; elements past the end
// of a shorter file are 0. Throws VastrelException (code 5, path as comment) when the
// file cannot be opened.
std::unique_ptr<double[]> ReadArrayFromFileDbl(const std::string& path, uint64_t count);

// The text with blanks appended up to width characters.
std::string pad_right(const std::string& text, int width);
// Index of the first element equal to name; -1 for an empty list, -2 when absent.
int GetDataID(const std::vector<std::string>& names, const std::string& name);

}  // namespace vastrelUtils
