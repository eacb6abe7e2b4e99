/*
 * Checks the cipher in three layers: single blocks against published vectors, the stored text form
 * against an independent Python implementation, and the refusal of unusable input. Bytes travel as
 * hexadecimal text in the tables, in traces and to the Python script. A round trip alone would not
 * notice an error made equally in both directions, so the enciphered form is compared with outside
 * results as well.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "OrvexfoxTestSupport.h"
#include "PythonRun.h"
#include "uutils.h"

namespace {

// Takes two digits for each byte, so "4ef9" gives the bytes 4e and f9. A single digit left at the
// end is ignored, and an empty string gives no bytes.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string ToHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Read as unsigned, since a byte such as d0 could be negative as a plain char and would index
    // outside the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Standard Blowfish in ECB mode, enciphered by python3-cryptography.
std::string Judge(const std::string& key, const std::string& text) {
    orvextest::TempDir dir;
    const std::string out = dir.file("judge.txt");
    // The text goes over as hexadecimal because a command-line argument cannot contain a zero
    // byte, which one of the cases has. EXPECT is used because ASSERT works only in functions that
    // return nothing.
    EXPECT_EQ(orvextest::RunPython({foxtest::SupportFile("blowfish_judge.py"), key, ToHex(text), out}), 0);
    return orvextest::ReadAll(out);
}

// The published Blowfish test vectors (key, clear text, cipher text; ECB).
struct Vector {
    const char* key;
    const char* clear;
    const char* cipher;
};
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
};

TEST(BlowFishECB, PublishedVectorsBothWays) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(std::string("key ") + v.key + " clear " + v.clear);
        std::string block = FromHex(v.clear);
        BlowFishECB(FromHex(v.key), block, true);
        EXPECT_EQ(ToHex(block), v.cipher);
        // Works on the buffer just enciphered, so the clear text comes back only if both
        // directions agree.
        BlowFishECB(FromHex(v.key), block, false);
        EXPECT_EQ(ToHex(block), v.clear);
    }
    // Blocks are enciphered each on its own: two equal blocks give two equal blocks.
    std::string two = FromHex("0123456789abcdef0123456789abcdef");
    BlowFishECB(FromHex("fedcba9876543210"), two, true);
    EXPECT_EQ(ToHex(two), "0aceab0fc6a0a28d0aceab0fc6a0a28d");
}

TEST(BlowFishECB, RefusesWhatIsNoCipherInput) {
    // Seven bytes, one short of a block. The second input is a whole block, so there the empty key
    // alone is at fault.
    std::string partial = "seven b";
    EXPECT_THROW(BlowFishECB("Tq7vRn2k", partial, true), ECipherError);
    std::string block = "8 bytes!";
    EXPECT_THROW(BlowFishECB("", block, true), ECipherError);
}

TEST(EncryptString, MatchesIndependentBlowfishAndSizes) {
    struct Case {
        std::string text;
        size_t base64Length;
    };
    // The length follows from the form: "p" takes 4 + 1 bytes, is filled to 8 and becomes 12
    // Base64 characters. Likewise 16 bytes give 24 characters, and the 20-byte password, 24 bytes
    // with its length, gives 32.
    const Case cases[] = {
        {"p", 12},
        {"abcd", 12},                 // 4 + 4 bytes: one block
        {"abcde", 24},                // 4 + 5 bytes: two blocks
        {"1234567890ab", 24},         // 4 + 12: exactly two blocks, no padding
        {"pass word with <&> \"", 32},
        {"\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c", 24},  // UTF-8 bytes
        {std::string("nul\0inside", 10), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToHex(c.text));
        const std::string stored = EncryptString(foxtest::kKey, c.text);
        EXPECT_EQ(stored.size(), c.base64Length);
        EXPECT_EQ(stored, Judge(foxtest::kKey, c.text));
        EXPECT_EQ(DecryptString(foxtest::kKey, stored), c.text);
    }
    // Another key, another text; the key is taken as it is, not padded.
    EXPECT_EQ(EncryptString("a much longer key of 32 bytes...", "secret"),
              Judge("a much longer key of 32 bytes...", "secret"));
    EXPECT_NE(EncryptString("Tq7vRn2K", "secret"), EncryptString(foxtest::kKey, "secret"));
}

TEST(DecryptString, ReadsTheLengthAndIgnoresThePadding) {
    // Padding that is not zero is ignored: only the length counts.
    std::string bytes = std::string("\x03\x00\x00\x00", 4) + "abcXXXXXXXXX";
    // Enciphered directly, because EncryptString fills up with zero bytes and could not produce
    // this input. The 4 length bytes, "abc" and nine X make 16 bytes, two whole blocks.
    BlowFishECB(foxtest::kKey, bytes, true);
    const std::string encoded = QByteArray::fromStdString(bytes).toBase64().toStdString();
    EXPECT_EQ(DecryptString(foxtest::kKey, encoded), "abc");
}

TEST(DecryptString, FailuresThrow) {
    const std::string stored = EncryptString(foxtest::kKey, "password");
    // Each text breaks a different rule. Replacing the first character keeps the length valid, so
    // only the alphabet is at fault, and four proper Base64 characters decode to three bytes, less
    // than a block. Empty text is refused because even an empty password is stored as one block
    // holding its length.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not Base64", "not base64!!"},
        {"length not a multiple of 4", stored.substr(0, stored.size() - 1)},
        {"a character outside the alphabet", "*" + stored.substr(1)},
        {"not whole blocks", "QUJD"},
        {"empty", ""},
        // Under another key the length field reads as garbage far past the data.
        {"another key", EncryptString("Other#Ky", "password")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DecryptString(foxtest::kKey, c.text), ECipherError);
    }
}

}  // namespace
