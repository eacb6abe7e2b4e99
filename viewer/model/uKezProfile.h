#pragma once
// The viewer's profile, the first of its global objects: where it keeps its files (the
// user configuration folder with the ini file, and a numbered run folder private to this
// run that holds every work folder and temporary file), the application mode and package
// version from the shared profile, the program's own version, and the lookup of the
// processing configuration of a series. TStorXml reads XML files by XPath; TStorIni is
// the ini store.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// An XPath expression that does not compile, or that selects something other than nodes.
class EXPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A condition that stops the viewer's start (no configuration folder, no run folder).
// The message is the one to show; whoever catches it shows it and ends the start.
class EKezProfileFatal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct _xmlDoc;
struct _xmlNode;

// Reads one XML file once, at creation; later changes to the file are not seen. A missing
// or broken file gives a store without a document, on which every read selects nothing.
class TStorXml {
public:
    explicit TStorXml(const std::string& fileName);
    ~TStorXml();
    TStorXml(const TStorXml&) = delete;
    TStorXml& operator=(const TStorXml&) = delete;

    const std::string& FileName() const { return fileName_; }
    bool HasDocument() const { return doc_ != nullptr; }

    // The expressions are evaluated with the document element as the context node, so
    // "/root/x" and "x" both work. An expression that does not compile or does not select
    // nodes throws EXPathError (also on a store without a document, never).
    // Appends the trimmed values of the first child of each selected node, skipping empty
    // ones; returns how many it appended.
    int ReadValues(const std::string& xpath, std::vector<std::string>& list) const;
    // Appends the names of the selected nodes; returns their number.
    int ReadNames(const std::string& xpath, std::vector<std::string>& list) const;
    // The one value selected; the default when there is none or more than one.
    std::string ReadString(const std::string& xpath, const std::string& defaultValue) const;
    int ReadInteger(const std::string& xpath, int defaultValue) const;
    // "true" or "false" in any case; anything else gives the default.
    bool ReadBool(const std::string& xpath, bool defaultValue) const;
    // "." as the decimal separator whatever the locale.
    double ReadFloat(const std::string& xpath, double defaultValue) const;

protected:
    // For a store that also edits its document: the document (null without one), and the
    // nodes an expression selects in document order (evaluated as the reads do, with the
    // same errors; none without a document).
    _xmlDoc* Document() const { return doc_; }
    std::vector<_xmlNode*> SelectNodes(const std::string& xpath) const;

private:
    std::string fileName_;
    _xmlDoc* doc_ = nullptr;
};

// The viewer's ini file: one section per class or window, every read with a default.
// Booleans are stored as "1" and "0", numbers with "." as the decimal separator. Writes
// reach the file on UpdateFile or when the store is freed; the file is rewritten through
// a temporary file in the same folder.
class TStorIni {
public:
    explicit TStorIni(const std::string& fileName);
    ~TStorIni();
    TStorIni(const TStorIni&) = delete;
    TStorIni& operator=(const TStorIni&) = delete;

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    void WriteInteger(const std::string& section, const std::string& key, int value);
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    void WriteBool(const std::string& section, const std::string& key, bool value);
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;
    void WriteFloat(const std::string& section, const std::string& key, double value);
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);
    // Writes pending changes to the file now.
    void UpdateFile();

private:
    struct Impl;
    std::string fileName_;
    std::unique_ptr<Impl> impl_;
};

// Four numbers in storage order: build, release, minor, major.
struct TAppVersion {
    uint16_t Build = 0;
    uint16_t Release = 0;
    uint16_t Minor = 0;
    uint16_t Major = 0;
};

struct TAppInfo {
    std::string LegalCopyright;
    std::string LegalTrademarks;
    TAppVersion Version;
};

// The maker's web site, as the about box links it.
inline constexpr const char* kAppWebSite = "https://orvex.example.org";

// Which object lists, measurers and reports the viewer offers; in the shared profile
// "FULL", "AS", "SAT" and "VS".
enum TAppMode { amFull, amAster, amSat, amStar };

// The text of a mode as the shared profile writes it ("FULL", "AS", "SAT", "VS").
const char* AppModeName(TAppMode mode);

// Parses "major.minor.release.build": parts that are not whole numbers count 0, missing
// parts are 0, parts after the fourth are ignored, each is kept in 16 bits.
TAppVersion ParseAppVersion(const std::string& text);

class TKezProfile {
public:
    // The profile of the running program (its folder and name from its own file).
    TKezProfile();
    // The profile of a program whose file is at exePath (its folder holds "orvex/" and
    // "lng/", its name names the ini file and the temporary root).
    explicit TKezProfile(const std::string& exePath);
    // Removes the run folder with everything in it (links are removed, not followed) and
    // writes the three flags to the ini file.
    ~TKezProfile();
    TKezProfile(const TKezProfile&) = delete;
    TKezProfile& operator=(const TKezProfile&) = delete;

    uint64_t TempCounter = 0;
    std::string ConfigDir;  // ends with "/"
    std::string TempDir;    // the run folder, ends with "/"
    std::unique_ptr<TStorIni> Ini;
    bool AppSaveParameters = true;
    bool AppSaveWindows = true;
    std::string AppVendor;
    std::string AppName;
    TAppInfo AppInfo;
    TAppMode AppMode = amFull;
    bool DevMode = false;
    TAppInfo PackageInfo;

    // The program folder, ending with "/".
    std::string GetAppDir() const { return appDir_; }
    // The program's name: its file name without extension.
    const std::string& GetExeName() const { return exeName_; }
    // A folder name in TempDir not used yet in this run (the folder is not created).
    std::string NewTempDir(const std::string& prefix);
    // A file name in TempDir not used yet in this run (the file is not created).
    std::string NewTempFile(const std::string& prefix);
    // The shared profile "orvex/orvex.xml" beside the program.
    std::unique_ptr<TStorXml> OpenXmlProfile() const;
    // The processing configuration that applies to a series.
    std::unique_ptr<TStorXml> OpenConf(const std::string& seriesDir, TAppMode mode) const;
    // The first of the series' own configurations, else one of the mode beside the program.
    std::unique_ptr<TStorXml> OpenConfList(const std::vector<std::string>& seriesDirs, TAppMode mode) const;

private:
    void Create();
    void CreateConfigDir();
    void CreateTempDir();
    void OpenIni();
    void ReadAppInfo();
    void ReadAppMode();
    void ReadPackageVersion();
    [[noreturn]] void Fatal(const std::string& format, const std::string& path) const;

    std::string appDir_;
    std::string exeName_;
};

// Deletes a folder with everything in it: a link in place of the folder is removed
// itself, links inside it are removed, not followed. Failures are ignored.
void RemoveFolderTree(const std::string& folder);

// The one profile of the run, from the start of the viewer to its end.
extern TKezProfile* KezProfile;
