#pragma once
// What the conversion window does, without the window: the format names of its choices,
// the files it puts beside each input, the conversion of one file through quessel with
// its log line, and the settings it keeps between runs.
#include <map>
#include <string>

#include "vastrel/core/FuncRes.h"

// "mea", "telegram", "tdm", "voved" for input buttons 1 to 4; "" for any other.
std::string InputFormatNameOf(int button);
// "mea", "telegram", "tdm", "voved", "tdm.xml" for output buttons 5, 6, 7, 8, 9.
std::string OutputFormatNameOf(int button);

// What the window holds when "convert" is pressed.
struct TConversionChoice {
    std::string inputFormat;
    std::string outputFormat;
    std::string outFolderText;  // the output folder as typed
    bool autoExt = true;        // the extension is the output format's name
    std::string ownExt;         // the extension when autoExt is off
    bool autoName = true;
    std::string originator;
    std::string station;
    std::string referenceFrame;
};

// The file with its extension replaced: ".convert_xml" for the task, ".result" for
// the result.
std::string TaskPathFor(const std::string& file);
std::string ResultPathFor(const std::string& file);
// The typed folder when it exists, else the input's own folder with its "/".
std::string OutputFolderFor(const std::string& file, const std::string& folderText);
// The output format's name or the own text, with a "." put in front when missing.
std::string OutputExtension(bool autoExt, const std::string& outputFormat, const std::string& ownExt);

// What the choice lacks for a conversion: the station code (written into every output),
// the originator (for MEA and VOVED input, whose files do not name it); empty when
// nothing is missing.
std::string MissingHeaderValue(const TConversionChoice& choice);

// "converting: <name> [<input format>] --><description>, code=<code> comment=<text>"
std::string ConversionLogLine(const std::string& file, const std::string& inputFormat, const TFuncRes& res);

// Writes the task beside the file, runs the converter on it and waits, reads the result
// and, on code 0, removes the task and result files. Returns the log line. A task that
// cannot be written throws std::runtime_error.
std::string ConvertFile(const std::string& file, const TConversionChoice& choice, const std::string& converterPath);

// ---- settings ----

// The keys of the settings file and their values: the check boxes and radio buttons
// (flags), the combo box and the labelled edits (texts).
struct TQuesselGuiSettings {
    std::map<std::string, bool> flags;
    std::map<std::string, std::string> texts;
    bool operator==(const TQuesselGuiSettings&) const = default;
};

inline constexpr const char* kSettingsSection = "LoginInfo";

// "<home>/.<program file name>"
std::string SettingsPath(const std::string& programFileName);
// Overlays the keys of `settings` that the file holds (section LoginInfo); the others
// keep their values.
void LoadSettings(const std::string& path, TQuesselGuiSettings& settings);
// Writes every key; flags as 1 and 0.
void SaveSettings(const std::string& path, const TQuesselGuiSettings& settings);
