#include <sys/stat.h>
#include <zip.h>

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

void Extract(zip_t* z, const Entry& entry, const std::string& archive, const fs::path& root) {
    fs::path target = root / entry.name;
    std::error_code ec;
    if (entry.name.back() == '/') {
        fs::create_directories(target, ec);
        if (ec) throw EWulSysUtils("Cannot create the folder \"" + target.string() + "\": " + ec.message());
        return;
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw EWulSysUtils("Cannot create the folder \"" + target.parent_path().string() + "\": " + ec.message());
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, entry.index, 0));
    if (!in)
        throw EWulSysUtils("Cannot read \"" + entry.name + "\" of the archive \"" + archive + "\": " + zip_strerror(z));
    TFileReplacer out(target.string());
    char buffer[1 << 16];
    zip_int64_t n;
    while ((n = zip_fread(in.get(), buffer, sizeof buffer)) > 0) out.Write(buffer, static_cast<size_t>(n));
    if (n < 0)
        throw EWulSysUtils("Cannot read \"" + entry.name + "\" of the archive \"" + archive +
                           "\": " + zip_file_strerror(in.get()));
    out.Commit();
}

}  // namespace

void UnzipFile(const std::string& archive, const std::string& folder) {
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
    fs::create_directories(root, ec);
    if (ec) throw EWulSysUtils("Cannot create the folder \"" + folder + "\": " + ec.message());
    for (const Entry& entry : entries) Extract(z.get(), entry, archive, root);
}

}  // namespace wul
