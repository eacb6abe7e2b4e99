#pragma once
// Small services the whole project manager shares: text functions, the password cipher,
// folder tests, archives, the single-instance lock, XML files read and written by path,
// and named locks that threads of one program share.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace wul {

// Base of the project manager's exception classes. Messages and log lines name the
// class of a caught error, so every class says its own name.
class EWulError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* ClassName() const noexcept = 0;
};

class EWulSysUtils : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EWulSysUtils"; }
};

// The class name of any caught error: our own classes name themselves, others give
// their demangled type name ("std::out_of_range").
std::string ExceptionClassName(const std::exception& error);

// A local date and time without a zone, to the millisecond.
using TWulDateTime = std::chrono::local_time<std::chrono::milliseconds>;

// ---- Text functions ----

// Reads "yyyy-mm-dd hh:mm:ss" (time optional, seconds and ".zzz" optional) after cutting
// trailing capital letters (a zone letter such as "Z"); the default when unreadable.
TWulDateTime ParseProductDate(const std::string& text, TWulDateTime defaultValue);
// The text without leading and trailing characters up to the blank (control characters too).
std::string TrimText(const std::string& text);
// prefix + trimmed text, or empty when the trimmed text is empty.
std::string PrefixedText(const std::string& text, const std::string& prefix);
// "\n \nDetails:" and every line of the trimmed details as "\n> line"; empty for blank details.
std::string DetailsText(const std::string& details);
// A new random GUID as 36 capital hexadecimal digits and hyphens (8-4-4-4-12), no braces.
std::string NewGuidText();

// ---- Password cipher ----

// Blowfish in ECB mode over a 32-bit little-endian byte count and the text, zero-filled
// to whole blocks, each block taken as two little-endian halves; the result as Base64.
// An empty text gives an empty result. Throws EWulSysUtils for an empty key.
std::string EncryptText(const std::string& plain, const std::string& key);
// The inverse; characters outside the Base64 alphabet are skipped. Throws EWulSysUtils
// when the text does not decipher under the key (not whole blocks, a count beyond the
// data, a fill that is not zero).
std::string DecryptText(const std::string& cipher, const std::string& key);

// ---- Folder tests (names compared byte for byte) ----

// The name without trailing separators; the root "/" stays as it is.
std::string WithoutTrailingSeparators(std::string name);

// The name with its symbolic links resolved, or as written when it cannot be resolved.
std::string ResolvedFileName(const std::string& name);
// Both names resolved as above, compared byte for byte: negative, 0 or positive.
int CompareFileNames(const std::string& a, const std::string& b);
// a and b are the same folder, or either lies inside the other.
bool DirsShareRoot(const std::string& a, const std::string& b);
// a is the same folder as b or lies inside it.
bool DirInDir(const std::string& a, const std::string& b);

// ---- Archives ----

// Unpacks every entry of the ZIP archive into the folder, keeping the entries' relative
// paths. The whole archive is refused (EWulSysUtils, nothing written) when any entry is
// absolute, has a ".." part, is a symbolic link, or would leave the folder through a link
// that already exists there. Errors of reading and writing reach the caller as EWulSysUtils.
// The entries may come to at most limitBytes: an archive that declares more is refused
// before anything is written, and one that unpacks past the limit is stopped there. The
// entries are unpacked beside the folder's files first and put in place only when all
// are whole, so a refused or failed archive leaves the folder as it was.
void UnzipFile(const std::string& archive, const std::string& folder, uint64_t limitBytes);
// With the limit DefaultUnpackLimit(folder).
void UnzipFile(const std::string& archive, const std::string& folder);
// A small disk must not be filled: the free space of the folder's file system less
// UnpackMarginBytes, and at most UnpackCeilingBytes.
inline constexpr uint64_t UnpackMarginBytes = uint64_t(256) << 20;
inline constexpr uint64_t UnpackCeilingBytes = uint64_t(8) << 30;
uint64_t DefaultUnpackLimit(const std::string& folder);

// ---- The running program ----

// Full path of the running program.
std::string RunningExeName();

// ---- Single instance ----

// Keeps a second copy of the program from running: an exclusive advisory lock of
// "orvex/orvexprojectmanager.lock" in the program folder, held until Release or the
// process ends (a crash releases it too).
class TWulUniqueInstance {
public:
    // Takes the lock for the running program's folder.
    static bool Check();
    // Takes the lock in programDir/orvex; on failure warns through the dialogs and
    // answers false.
    static bool Check(const std::string& programDir);
    // Closes the lock file (the file stays).
    static void Release();
};

// ---- XML file ----

// An XML document bound to a file, read and written by XPath expressions evaluated
// with the document element as context. A missing or unparsable file gives a new
// document with the element "root". A modified document is written when the object
// is destroyed (through a temporary file renamed over the old one; errors are lost).
class TWulXmlFile {
public:
    explicit TWulXmlFile(const std::string& fileName);
    ~TWulXmlFile();
    TWulXmlFile(const TWulXmlFile&) = delete;
    TWulXmlFile& operator=(const TWulXmlFile&) = delete;

    // The trimmed text of the one node the path selects; the default when the path
    // selects no node or several, or the text is blank.
    std::string ReadString(const std::string& path, const std::string& defaultValue) const;
    // Sets the text of the node the path selects, creating the element path below the
    // document element when there is none ("./a/b": element a, then its child b). The
    // document is marked modified only when the text changes. Throws EWulSysUtils when
    // a part of the path cannot name an element.
    void WriteString(const std::string& path, const std::string& value);

    const std::string& FileName() const { return fileName_; }
    bool Modified() const { return modified_; }

private:
    struct Doc;
    std::string fileName_;
    std::unique_ptr<Doc> doc_;
    bool modified_ = false;
};

// ---- Named locks ----

// A lock shared by name: every TWulLocker of one name, in any thread, uses one
// re-entrant critical section, which lives as long as a locker of that name exists.
class TWulLocker {
public:
    struct TSync {
        explicit TSync(std::string name) : Name(std::move(name)) {}
        std::recursive_mutex Section;
        std::string Name;
        int32_t RefCount = 1;
    };

    // The program's table of lock names; it lives for the whole process.
    class TCollection {
    public:
        static TCollection& Instance();
        TSync* Acquire(const std::string& name);
        void Release(TSync* sync);
        bool Contains(const std::string& name) const;
        int Count() const;

    private:
        struct Impl;
        TCollection();
        std::unique_ptr<Impl> impl_;
    };

    explicit TWulLocker(const std::string& name);
    virtual ~TWulLocker();
    TWulLocker(const TWulLocker&) = delete;
    TWulLocker& operator=(const TWulLocker&) = delete;

    void Enter() { Sync->Section.lock(); }
    bool TryEnter() { return Sync->Section.try_lock(); }
    void Leave() { Sync->Section.unlock(); }
    const std::string& Name() const { return Sync->Name; }

    // So that std::lock_guard and std::unique_lock can hold a locker.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

protected:
    TSync* Sync;
};

// The lock of one project: "{80DAF1B0-2CDD-446E-AB26-D2D8CE8CFFDF-<id>}".
class TWulProjectLocker : public TWulLocker {
public:
    explicit TWulProjectLocker(int64_t projectId);
    int64_t ProjectId() const { return projectId_; }

private:
    int64_t projectId_;
};

}  // namespace wul
