/*
 * Checks the text cipher from three sides: its output must match a separate Python script and
 * decrypt back, decryption must tolerate stray characters and stripped padding, and unusable keys
 * or texts must throw. The tests share a constant key and no other state.
 */
#include <gtest/gtest.h>

#include "../support/RunProcess.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

using namespace wul;

namespace {

const std::string Key = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

// Hex lets binary text travel as a program argument, which would end at a zero byte. The unsigned
// loop variable keeps the digit index in 0 to 15: byte 0xff gives "ff", not a negative index.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Judge(const std::string& key, const std::string& plain) {
    std::string out = pmtest::RunPythonHelper("blowfish_judge.py", {key, Hex(plain)});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

TEST(Cipher, MatchesAnIndependentBlowfish) {
    ASSERT_EQ(Key.size(), 38u);
    // Lengths 0, 1, 7, 8 and 30 fall below, on and beyond an 8-byte block. The explicit 30 keeps
    // the inner zero byte and takes in the literal's closing zero as the last one.
    const std::string texts[] = {
        "",
        "p",
        "secret7",
        "8 bytes!",
        std::string("thirty bytes \0\x01\xff with binary.", 30),
    };
    for (const std::string& plain : texts) {
        SCOPED_TRACE(std::to_string(plain.size()) + " bytes");
        std::string cipher = EncryptText(plain, Key);
        EXPECT_EQ(cipher, Judge(Key, plain));
        EXPECT_EQ(DecryptText(cipher, Key), plain);
    }
    EXPECT_EQ(EncryptText("", Key), "");
    EXPECT_EQ(DecryptText("", Key), "");
}

TEST(Cipher, DecryptSkipsCharactersOutsideTheAlphabet) {
    const std::string plain = "a password of some length";
    std::string cipher = EncryptText(plain, Key);
    std::string noisy;
    for (size_t i = 0; i < cipher.size(); ++i) {
        noisy += cipher[i];
        // Noise follows indexes 2, 7, 12 and so on: a newline after even ones, a space and
        // asterisk after odd ones.
        if (i % 5 == 2) noisy += (i % 2 == 0) ? "\n" : " *";
    }
    EXPECT_EQ(DecryptText(noisy, Key), plain);
    // Without its padding too.
    std::string bare = cipher;
    while (!bare.empty() && bare.back() == '=') bare.pop_back();
    EXPECT_EQ(DecryptText(bare, Key), plain);
}

TEST(Cipher, TextsThatDoNotDecipherAreErrors) {
    const std::string cipher = EncryptText("password", Key);
    const std::string otherKey = "{00000000-0000-0000-0000-000000000000}";
    EXPECT_THROW(DecryptText(cipher, otherKey), EWulSysUtils);
    EXPECT_THROW(DecryptText("QUJD", Key), EWulSysUtils);  // three bytes: not a whole block
    EXPECT_THROW(EncryptText("x", ""), EWulSysUtils);
    EXPECT_THROW(DecryptText(cipher, ""), EWulSysUtils);
    // A different key gives a different text.
    EXPECT_NE(EncryptText("password", otherKey), cipher);
}
