// The XML store's single-node access and writing, and the password cipher. OpenSSL 3
// keeps Blowfish only as deprecated low-level calls (its EVP form needs the legacy
// provider), so this one file allows them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "uutils.h"

#include <fcntl.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "uKezStrConvert.h"

namespace {

// Replaces the file with the bytes through a new file in the same folder (mode 0600,
// from mkstemp) renamed over it, so a failed write leaves the old file whole.
bool ReplaceFileOwnerOnly(const std::string& path, const std::string& bytes) {
    // The temporary file must share the folder because rename cannot cross file systems. mkstemp
    // overwrites the X's in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // write may take only part of the bytes, so the loop goes on from done. A result of 0
        // counts as failure, or the loop might never end.
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // Flushes the data before the rename, so that a crash does not leave the final name on a file
    // whose contents never reached the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::string DumpDocument(xmlDocPtr doc) {
    xmlChar* mem = nullptr;
    int size = 0;
    // The last argument, 0, adds no indentation, so repeated saves do not change the whitespace.
    // The buffer belongs to libxml2's allocator and must go back through xmlFree.
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, "UTF-8", 0);
    if (!mem) return {};
    std::string out(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
    xmlFree(mem);
    return out;
}

constexpr size_t BlockSize = 8;

// Writes the lowest byte first whatever the host's byte order: 300 becomes 2C 01 00 00.
void StoreLE32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t LoadLE32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would overflow the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsBase64Digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard alphabet with "=" padding, nothing else allowed.
std::string FromBase64(const std::string& text) {
    if (text.size() % 4 != 0) throw ECipherError("The stored text is not Base64");
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // Rejects "=" anywhere but at the end, and also blanks, which EVP_DecodeBlock would tolerate
    // at the edges.
    for (size_t i = 0; i < text.size() - padding; ++i)
        if (!IsBase64Digit(text[i])) throw ECipherError("The stored text is not Base64");
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) throw ECipherError("The stored text is not Base64");
    // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" returns 3 with a padding of 2,
    // leaving the one byte "A".
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

std::string ToBase64(const std::string& bytes) {
    // The extra byte is for the NUL that EVP_EncodeBlock appends: 16 bytes need 4 * 6 + 1 = 25,
    // cut back to 24 below.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

_xmlNode* TXml::FindNode(const std::string& xpath) const {
    std::vector<_xmlNode*> nodes = SelectNodes(xpath);
    // The path must match exactly one node; none or several count as not found. XPath returns
    // namespace declarations as xmlNs structures behind a node pointer, so they must not be used
    // as nodes.
    if (nodes.size() != 1 || nodes.front()->type == XML_NAMESPACE_DECL) return nullptr;
    return nodes.front();
}

std::string TXml::GetValue(const std::string& xpath, const std::string& defaultValue) const {
    xmlNodePtr node = FindNode(xpath);
    if (!node) return defaultValue;
    xmlChar* content = xmlNodeGetContent(node);
    std::string value = content ? TrimText(reinterpret_cast<const char*>(content)) : std::string();
    xmlFree(content);
    // An element that is empty or holds only blanks reads as the default, just like a missing one.
    return value.empty() ? defaultValue : value;
}

bool TXml::SetValue(const std::string& xpath, const std::string& value) {
    xmlNodePtr node = FindNode(xpath);
    if (!node) return false;
    const auto* raw = reinterpret_cast<const xmlChar*>(value.c_str());
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        // Their content is parsed for entity references: escape it so it stays text.
        xmlChar* escaped = xmlEncodeSpecialChars(Document(), raw);
        xmlNodeSetContent(node, escaped);
        xmlFree(escaped);
    } else {
        xmlNodeSetContent(node, raw);
    }
    // The tree in memory already holds the new value here, and keeps it even if writing the file
    // fails. An empty dump counts as failure, so the file is never replaced by nothing.
    const std::string bytes = DumpDocument(Document());
    return !bytes.empty() && ReplaceFileOwnerOnly(FileName(), bytes);
}

void BlowFishECB(const std::string& key, std::string& blocks, bool encipher) {
    // BF_set_key cycles through the key's bytes and so needs at least one.
    if (key.empty()) throw ECipherError("The cipher key is empty");
    if (blocks.size() % BlockSize != 0) throw ECipherError("The cipher data is not made of whole blocks");
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    auto* p = reinterpret_cast<unsigned char*>(blocks.data());
    for (size_t i = 0; i < blocks.size(); i += BlockSize)
        BF_ecb_encrypt(p + i, p + i, &schedule, encipher ? BF_ENCRYPT : BF_DECRYPT);
}

std::string EncryptString(const std::string& key, const std::string& text) {
    // Leaves room for the 4 length bytes and up to 7 bytes of padding, so the length and the
    // padded total fit in 32 bits.
    if (text.size() > UINT32_MAX - 2 * BlockSize) throw ECipherError("The text is too long to encipher");
    std::string bytes(4, '\0');
    StoreLE32(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<uint32_t>(text.size()));
    bytes += text;
    // The outer remainder avoids a needless extra block. A text of 5 gives 9 bytes and 7 of
    // padding, 16 in all; a text of 4 gives exactly 8 and no padding.
    bytes.append((BlockSize - bytes.size() % BlockSize) % BlockSize, '\0');
    BlowFishECB(key, bytes, true);
    return ToBase64(bytes);
}

std::string DecryptString(const std::string& key, const std::string& text) {
    std::string bytes = FromBase64(text);
    BlowFishECB(key, bytes, false);
    // Whole blocks are certain by now, so only empty data fails here. The check also keeps the
    // subtraction below from wrapping.
    if (bytes.size() < 4) throw ECipherError("The stored text holds no length");
    const uint32_t length = LoadLE32(reinterpret_cast<const unsigned char*>(bytes.data()));
    // With 16 bytes the length may be at most 12. A wrong key usually deciphers to a meaningless
    // length, which is caught here.
    if (length > bytes.size() - 4) throw ECipherError("The stored length runs past the data");
    // The stored length, not a search for zeros, drops the padding, so a text that itself ends in
    // zero bytes comes back whole.
    return bytes.substr(4, length);
}
