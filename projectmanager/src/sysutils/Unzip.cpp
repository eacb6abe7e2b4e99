#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "FileReplacer.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace fs = std::filesystem;

namespace wul {

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

struct Entry {
    zip_uint64_t index;
    std::string name;
};

[[noreturn]] void Refuse(const std::string& archive, const std::string& name, const std::string& why) {
    throw EWulSysUtils("The archive \"" + archive + "\" is refused: its entry \"" + name + "\" " + why);
}

bool IsSymbolicLink(zip_t* z, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

bool HasParentPart(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

bool Within(const fs::path& path, const fs::path& root) {
    std::string p = path.string();
    std::string r = root.string();
    if (p == r) return true;
    if (r.empty() || r.back() != '/') r += '/';
    return p.compare(0, r.size(), r) == 0;
}

// Every entry is judged before anything is written, so a refused archive leaves no trace.
std::vector<Entry> CheckedEntries(zip_t* z, const std::string& archive, const fs::path& root) {
    std::vector<Entry> entries;
    zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(z, index, 0);
        if (raw == nullptr) throw EWulSysUtils("Cannot read the archive \"" + archive + "\": " + zip_strerror(z));
        std::string name = raw;
        if (name.empty()) Refuse(archive, name, "has no name");
        if (name.front() == '/') Refuse(archive, name, "is an absolute path");
        if (HasParentPart(name)) Refuse(archive, name, "has a \"..\" part");
        if (IsSymbolicLink(z, index)) Refuse(archive, name, "is a symbolic link");
        std::error_code ec;
        fs::path real = fs::weakly_canonical(root / name, ec);
        if (ec || !Within(real, root)) Refuse(archive, name, "leads out of the folder through a link");
        entries.push_back({index, name});
    }
    return entries;
}

// Makes the folder an entry names, or the one its file goes into; false for a folder entry.
bool MakeFolderOf(const Entry& entry, const fs::path& target) {
    const bool folder = entry.name.back() == '/';
    const fs::path made = folder ? target : target.parent_path();
    std::error_code ec;
    fs::create_directories(made, ec);
    if (ec) throw EWulSysUtils("Cannot create the folder \"" + made.string() + "\": " + ec.message());
    return !folder;
}

// The bytes of every entry as the archive declares them.
uint64_t DeclaredSize(zip_t* z, const std::vector<Entry>& entries) {
    uint64_t total = 0;
    for (const Entry& entry : entries) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, entry.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
        total = st.size > UINT64_MAX - total ? UINT64_MAX : total + st.size;
    }
    return total;
}

[[noreturn]] void TooLarge(const std::string& archive, uint64_t limit, const std::string& what) {
    throw EWulSysUtils("The archive \"" + archive + "\" is refused: " + what + ", more than the " +
                       std::to_string(limit) + " bytes allowed; nothing of it is kept");
}

// Unpacks an entry into the staging folder, counting its bytes against what is left of
// the limit: the sizes an archive declares are not trusted.
void Extract(zip_t* z, const Entry& entry, const std::string& archive, const fs::path& stage, uint64_t limit,
             uint64_t& written) {
    const fs::path target = stage / entry.name;
    if (!MakeFolderOf(entry, target)) return;
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, entry.index, 0));
    if (!in)
        throw EWulSysUtils("Cannot read \"" + entry.name + "\" of the archive \"" + archive + "\": " + zip_strerror(z));
    TFileReplacer out(target.string());
    char buffer[1 << 16];
    zip_int64_t n;
    while ((n = zip_fread(in.get(), buffer, sizeof buffer)) > 0) {
        written += static_cast<uint64_t>(n);
        if (written > limit) TooLarge(archive, limit, "its entry \"" + entry.name + "\" unpacks past the limit");
        out.Write(buffer, static_cast<size_t>(n));
    }
    if (n < 0)
        throw EWulSysUtils("Cannot read \"" + entry.name + "\" of the archive \"" + archive +
                           "\": " + zip_file_strerror(in.get()));
    out.Commit();
}

// Moves the unpacked entries from the staging folder to their places, in archive order.
void Place(const std::vector<Entry>& entries, const fs::path& stage, const fs::path& root) {
    for (const Entry& entry : entries) {
        const fs::path target = root / entry.name;
        if (!MakeFolderOf(entry, target)) continue;
        std::error_code ec;
        // An entry named twice was staged once, with its last content.
        if (!fs::exists(fs::symlink_status(stage / entry.name, ec))) continue;
        fs::rename(stage / entry.name, target, ec);
        if (ec) throw EWulSysUtils("Cannot replace the file \"" + target.string() + "\": " + ec.message());
    }
}

// Removes the staging folder and everything left in it, however the unpacking ended.
struct StageRemover {
    fs::path stage;
    ~StageRemover() {
        std::error_code ec;
        if (!stage.empty()) fs::remove_all(stage, ec);
    }
};

}  // namespace

uint64_t DefaultUnpackLimit(const std::string& folder) {
    // The folder may not exist yet: the free space is that of its nearest existing parent.
    std::error_code ec;
    fs::path at = fs::absolute(folder, ec);
    while (!at.empty() && !fs::exists(at, ec) && at != at.parent_path()) at = at.parent_path();
    struct statvfs vfs {};
    if (at.empty() || ::statvfs(at.c_str(), &vfs) != 0) return 0;
    const uint64_t free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return std::min(free > UnpackMarginBytes ? free - UnpackMarginBytes : 0, UnpackCeilingBytes);
}

void UnzipFile(const std::string& archive, const std::string& folder) {
    UnzipFile(archive, folder, DefaultUnpackLimit(folder));
}

void UnzipFile(const std::string& archive, const std::string& folder, uint64_t limitBytes) {
    int error = 0;
    ZipArchive z(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw EWulSysUtils("Cannot open the archive \"" + archive + "\": " + why);
    }
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::absolute(folder), ec);
    if (ec) throw EWulSysUtils("Cannot use the folder \"" + folder + "\": " + ec.message());
    std::vector<Entry> entries = CheckedEntries(z.get(), archive, root);
    const uint64_t declared = DeclaredSize(z.get(), entries);
    if (declared > limitBytes) TooLarge(archive, limitBytes, "its entries declare " + std::to_string(declared) + " bytes");
    fs::create_directories(root, ec);
    if (ec) throw EWulSysUtils("Cannot create the folder \"" + folder + "\": " + ec.message());
    // Everything is unpacked into a folder of its own first, so an archive stopped at the
    // limit (or by any error) leaves the folder as it was.
    StageRemover remover{root / (".unpack-" + NewGuidText())};
    fs::create_directory(remover.stage, ec);
    if (ec) throw EWulSysUtils("Cannot create the folder \"" + remover.stage.string() + "\": " + ec.message());
    uint64_t written = 0;
    for (const Entry& entry : entries) Extract(z.get(), entry, archive, remover.stage, limitBytes, written);
    Place(entries, remover.stage, root);
}

}  // namespace wul
