#pragma once
// Byte-level helpers of the binary record files and the text dumps: a writer that builds
// the new file beside the old one and renames it into place, and a bounded reader over a
// whole file held in memory, so counts taken from a file can be checked against its size.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "vastrel/files/Replace.h"

namespace vastrelUtils::binio {

// The files hold little-endian values exactly as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// The binary records' value writer into a file replacement. Values gather in a block
// handed to the file whole: a stdio call per value was nearly all the cost of writing a
// frame's contour file.
class ValueBlocks {
public:
    explicit ValueBlocks(FileReplacement& file) : file_(file) {}
    ValueBlocks(const ValueBlocks&) = delete;
    ValueBlocks& operator=(const ValueBlocks&) = delete;
    template <typename T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kBlock);
        if (used_ + sizeof v > kBlock) flush();
        if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kBlock);
        std::memcpy(block_.get() + used_, &v, sizeof v);
        used_ += sizeof v;
    }
    // Hands the values gathered to the file.
    void flush() {
        if (used_ > 0) file_.put(block_.get(), used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kBlock = std::size_t(64) << 10;
    FileReplacement& file_;
    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;
};

// The library's file replacement, with the binary records' value writer.
class FileReplacer : public FileReplacement {
public:
    explicit FileReplacer(const std::string& target) : FileReplacement(target), values_(*this) {}
    template <typename T>
    void value(const T& v) {
        values_.value(v);
    }
    // Bytes after the values before them.
    void put(const void* data, std::size_t size) {
        values_.flush();
        FileReplacement::put(data, size);
    }
    void put(const std::string& text) { put(text.data(), text.size()); }
    bool commit() {
        values_.flush();
        return FileReplacement::commit();
    }

private:
    ValueBlocks values_;
};

// The whole file; false when it is missing, not a regular file or cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// True when something exists at the path (readable or not).
bool PathExists(const std::string& path);

class ByteReader {
public:
    explicit ByteReader(const std::string& bytes) : p_(bytes.data()), left_(bytes.size()) {}
    size_t remaining() const { return left_; }
    template <typename T>
    bool get(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (left_ < sizeof v) return false;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        left_ -= sizeof v;
        return true;
    }
    // A count of items of itemSize bytes that the rest of the file can hold.
    bool fits(int64_t count, size_t itemSize) const {
        return count >= 0 && (itemSize == 0 || static_cast<uint64_t>(count) <= left_ / itemSize);
    }

private:
    const char* p_;
    size_t left_;
};

}  // namespace vastrelUtils::binio
