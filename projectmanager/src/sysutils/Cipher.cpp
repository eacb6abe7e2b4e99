// Blowfish through OpenSSL's block function: the stored format takes each block as two
// little-endian halves, which the standard ECB mode (big-endian halves) cannot express.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstring>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

namespace {

constexpr size_t BlockSize = 8;

BF_KEY MakeKey(const std::string& key) {
    // The key schedule cycles through the key's bytes, so it needs at least one.
    if (key.empty()) throw EWulSysUtils("The cipher key is empty");
    BF_KEY k;
    BF_set_key(&k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    return k;
}

uint32_t LoadLE(const unsigned char* p) {
    // Each byte is widened before the shift, since p[3] << 24 could overflow a signed int. The
    // bytes 01 02 03 04 give 0x04030201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLE(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Works in place, each block on its own. The length must be a multiple of 8, or the last round
// would reach past the end; EncryptText() pads to that and DecryptText() checks it before calling.
void CipherBlocks(std::string& bytes, const BF_KEY& key, int direction) {
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size(); i += BlockSize) {
        BF_LONG halves[2] = {LoadLE(p + i), LoadLE(p + i + 4)};
        // Both functions take the halves as numbers and overwrite them, so the byte order is
        // settled wholly by LoadLE() and StoreLE().
        if (direction == BF_ENCRYPT)
            BF_encrypt(halves, &key);
        else
            BF_decrypt(halves, &key);
        StoreLE(p + i, static_cast<uint32_t>(halves[0]));
        StoreLE(p + i + 4, static_cast<uint32_t>(halves[1]));
    }
}

bool InBase64Alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

std::string Base64Encode(const std::string& bytes) {
    // Four characters for every three bytes begun, plus one for the zero that EVP_EncodeBlock()
    // writes after the text: 8 bytes need 12 + 1. The resize then drops that zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Lenient: characters outside the alphabet are skipped, the first "=" ends the data.
std::string Base64Decode(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == '=') break;
        if (InBase64Alphabet(c)) digits += c;
    }
    size_t tail = digits.size() % 4;
    if (tail == 1) digits.pop_back();  // six bits make no byte
    // Counted again after the possible pop_back(): 11 digits get one '=', 5 digits are first cut
    // to 4 and get none.
    size_t padding = (4 - digits.size() % 4) % 4;
    digits.append(padding, '=');
    std::string out(digits.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(digits.data()), static_cast<int>(digits.size()));
    if (n < 0) throw EWulSysUtils("The cipher text is not Base64");
    // EVP_DecodeBlock() counts the bytes that padding stands for, so they are taken off: 11 digits
    // and one '=' give 9, of which 8 are data.
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

}  // namespace

// Enciphers a four-byte length, the text and zeros up to a whole block, then encodes the result as
// Base64. "abc" makes 4 + 3 bytes and one zero, so one block and 12 characters. An empty text
// gives an empty result before the key is looked at.
std::string EncryptText(const std::string& plain, const std::string& key) {
    if (plain.empty()) return {};
    BF_KEY k = MakeKey(key);
    // Keeps the length within its four-byte field.
    if (plain.size() > UINT32_MAX - BlockSize) throw EWulSysUtils("The text is too long to encipher");
    std::string bytes(4, '\0');
    StoreLE(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<uint32_t>(plain.size()));
    bytes += plain;
    bytes.append((BlockSize - bytes.size() % BlockSize) % BlockSize, '\0');
    CipherBlocks(bytes, k, BF_ENCRYPT);
    return Base64Encode(bytes);
}

std::string DecryptText(const std::string& cipher, const std::string& key) {
    if (cipher.empty()) return {};
    BF_KEY k = MakeKey(key);
    std::string bytes = Base64Decode(cipher);
    // Reached when the input holds too few Base64 characters to make a byte; the result is then an
    // empty text, not an error.
    if (bytes.empty()) return {};
    if (bytes.size() % BlockSize != 0) throw EWulSysUtils("The cipher text is not made of whole blocks");
    CipherBlocks(bytes, k, BF_DECRYPT);
    // At least one whole block is present here, so the length field can be read.
    uint32_t count = LoadLE(reinterpret_cast<const unsigned char*>(bytes.data()));
    size_t available = bytes.size() - 4;
    // A wrong key shows as a count beyond the data or a fill that is not zero.
    if (count > available || available - count >= BlockSize)
        throw EWulSysUtils("The cipher text does not decipher under this key");
    // The fill is at most 7 bytes: with 16 bytes, 12 follow the length, so only counts from 5 to
    // 12 get this far.
    for (size_t i = 4 + count; i < bytes.size(); ++i)
        if (bytes[i] != '\0') throw EWulSysUtils("The cipher text does not decipher under this key");
    return bytes.substr(4, count);
}

}  // namespace wul
