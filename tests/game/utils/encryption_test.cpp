// String encryption: ciphertexts checked against the openssl command, key cutting, round trips,
// the failure paths of the text operations and the checksummed form.
#include "game/utils/encryption.h"

#include "engine/services_test_util.h"
#include "utils_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using Kestrune::Utils::CryptoError;
using Kestrune::Utils::Encryption;
using utilstest::LogCapture;

namespace {

// Writes the high half of each byte first, so 0x52 gives 5 and then 2, matching the order in the
// expected strings.
std::string hexOf(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Records every call of a result callback.
struct ResultCalls {
    // Keeps order and number of calls, since the tests tell a lone false from a true followed by a
    // false.
    std::vector<bool> calls;
    Encryption::ResultCallback callback() {
        return [this](bool ok) { calls.push_back(ok); };
    }
};

class EncryptionTest : public ::testing::Test {
protected:
    // Warning lines written while the test ran.
    std::vector<std::string> warnings() const {
        // Copies the lines out, so a later log.clear() does not change a list already taken.
        std::vector<std::string> out;
        for (auto& [t, s] : log.lines)
            if (t == engine::LogType::Warning) out.push_back(s);
        return out;
    }

    testutil::QuietLog quiet;
    LogCapture log;
};

// The openssl command encrypts with key and vector written out in hex, on its own: the expected
// ciphertexts do not come from the code under test.
class OpenSslCrossCheck : public EncryptionTest {
protected:
    // The check sits in this derived fixture so that a machine without openssl skips only the
    // cross check and still runs the other encryption tests.
    void SetUp() override {
        if (std::system("openssl version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "the openssl command is not installed";
    }

    // The text goes through a file, so quotes and non-ASCII bytes need no shell escaping. The same
    // hex serves as key and vector, and -A keeps the Base64 on one line, as Encrypt does.
    std::string opensslBase64(const std::string& plain, const std::string& keyHex) {
        const auto in = dir / "plain", out = dir / "cipher";
        testutil::writeFile(in, plain);
        const std::string cmd = "openssl enc -aes-128-cbc -K " + keyHex + " -iv " + keyHex +
                                " -base64 -A -in '" + in.string() + "' -out '" + out.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return trimmed(testutil::readFile(out));
    }

    testutil::TempDir dir;
};

} // namespace

TEST_F(EncryptionTest, Md5OfAbcIsTheStandardDigestInUpperCaseHex) {
    EXPECT_EQ(Encryption::GetMD5Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The byte overload has to agree with the text overload on the same three bytes.
    const std::vector<std::uint8_t> bytes{'a', 'b', 'c'};
    EXPECT_EQ(Encryption::GetMD5Hash(bytes), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Encryption::GetMD5Hash(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(EncryptionTest, KeyIsCutToSixteenBytesOrFilledWithZeros) {
    struct Case {
        std::string key;
        std::string hex;
    };
    // The first key has 19 bytes and loses XYZ. The second has 6 bytes, 52 to 54 in hex, followed
    // by ten zero bytes.
    const Case cases[] = {
        {"0123456789abcdefXYZ", "30313233343536373839616263646566"},
        {"R8kq3T", "52386b71335400000000000000000000"},
        {"", "00000000000000000000000000000000"},
        // UTF-8 bytes, cut inside the last character: bytes, not characters, count.
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4",
         "c3a4c3a4c3a4c3a4c3a4c3a4c3a4c3a4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Encryption::Cipher cipher = Encryption::GetRijndaelManaged(c.key);
        EXPECT_EQ(hexOf(cipher.key), c.hex);
        // The vector is the key itself and nothing random goes in, so equal text and key give
        // equal ciphertext. The comparison below and the openssl check both depend on that.
        EXPECT_EQ(hexOf(cipher.iv), c.hex);
    }
    // A long key encrypts exactly as its first sixteen bytes.
    EXPECT_EQ(Encryption::Encrypt("same", "0123456789abcdefXYZ"),
              Encryption::Encrypt("same", "0123456789abcdef"));
}

TEST_F(OpenSslCrossCheck, CiphertextEqualsOpenSslAes128CbcWithTheKeyAsVector) {
    struct Case {
        std::string plain, key, keyHex;
    };
    // keyHex is the key after cutting or filling, written out by hand. It must follow the rule of
    // the key test above, or openssl would work with a different key.
    const Case cases[] = {
        {"Hello, PitchRun!", "R8kq3T", "52386b71335400000000000000000000"},
        {"{\"score\":1200,\"name\":\"Gr\xc3\xbc\xc3\x9f"
         "e\"}",
         "0123456789abcdefXYZ", "30313233343536373839616263646566"},
        {"", "", "00000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const std::string expected = opensslBase64(c.plain, c.keyHex);
        // Padding makes even an empty text one block long, so an empty result here means that the
        // command produced nothing to compare with.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Encryption::Encrypt(c.plain, c.key), expected);
        EXPECT_EQ(Encryption::EncryptNetworkMessage(c.plain, c.key), expected);
        EXPECT_EQ(Encryption::Decrypt(expected, c.key), c.plain);
    }
}

TEST_F(EncryptionTest, RoundTripsKeepTheText) {
    // 15 and 16 sit on either side of a block edge: 15 bytes fill one block with their padding,
    // while 16 need a second one and give 32. The last text passes its length of 6, since the
    // literal would otherwise end at the zero byte.
    const std::string texts[] = {"",
                                 "a",
                                 std::string(15, 'x'),
                                 std::string(16, 'y'),
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e \xf0\x9f\x8e\xb5 with, commas",
                                 std::string(1000, 'z') + std::string("\n\t\0end", 6)};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        const std::string cipher = Encryption::Encrypt(text, "R8kq3T");
        // Whole blocks: one block of padding even for the empty text.
        EXPECT_EQ(Encryption::FromBase64(cipher).size(), (text.size() / 16 + 1) * 16);
        // The Base64 stays on one line at any length here: the 1006-byte text becomes 1008 bytes
        // of cipher and 1344 characters without a break.
        EXPECT_EQ(cipher.find('\n'), std::string::npos);
        ResultCalls result;
        EXPECT_EQ(Encryption::Decrypt(cipher, "R8kq3T", result.callback()), text);
        EXPECT_EQ(result.calls, std::vector<bool>{true});
        EXPECT_EQ(Encryption::DecryptNetworkMessage(cipher, "R8kq3T"), text);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(EncryptionTest, TextThatIsNotBase64GivesEmptyTextAWarningAndOneFalse) {
    // In turn: characters outside the alphabet, a length that is not a multiple of four, padding
    // in the middle, too much padding, a trailing line break and a space inside. The decoder does
    // not skip white space, so the last two fail although YWJj alone is valid.
    for (const std::string text : {"not base64!", "abc", "ab=c", "a===", "YWJj\n", "YW Jj"}) {
        SCOPED_TRACE(text);
        // The capture lives as long as the test, so it is emptied for each text to make the count
        // of one warning mean this text.
        log.clear();
        ResultCalls result;
        EXPECT_EQ(Encryption::Decrypt(text, "R8kq3T", result.callback()), "");
        // A lone false: decoding failed first, so the true that reports good Base64 never came.
        EXPECT_EQ(result.calls, std::vector<bool>{false});
        ASSERT_EQ(warnings().size(), 1u);
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for a prefix.
        EXPECT_EQ(warnings()[0].rfind("Decode Exception: ", 0), 0u) << warnings()[0];
        EXPECT_TRUE(log.errors().empty());
    }
}

TEST_F(EncryptionTest, Base64TextThatDoesNotDecryptCallsTrueThenFalse) {
    // A wrong key can by chance leave valid padding. Text and keys are fixed and encryption has no
    // random part, so this pair fails the same way on each run.
    const std::string cases[] = {
        "YWJj",                                      // three bytes: not a whole block
        Encryption::Encrypt("secret data", "right"), // padding fails under another key
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        log.clear();
        ResultCalls result;
        EXPECT_EQ(Encryption::Decrypt(text, "wrong", result.callback()), "");
        // The callback fires once per stage: true after the Base64 is decoded, then false when
        // decryption fails. A caller that acts on the first call alone would take this text for
        // good.
        EXPECT_EQ(result.calls, (std::vector<bool>{true, false}));
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_EQ(warnings()[0].rfind("Decode Exception: ", 0), 0u);
    }
}

TEST_F(EncryptionTest, NetworkMessageFailureWritesAnErrorWithoutSpace) {
    // The first text fails as Base64, the second decodes to three bytes and fails as a partial
    // block. Both end in the same way, with an error line where Decrypt writes a warning.
    EXPECT_EQ(Encryption::DecryptNetworkMessage("%%%%", "k"), "");
    EXPECT_EQ(Encryption::DecryptNetworkMessage("YWJj", "k"), "");
    const auto errors = log.errors();
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.rfind("Decode Exception:", 0), 0u);
        // The prefix is 17 characters long, so index 17 is the character right after the colon.
        EXPECT_NE(e.substr(17, 1), " ") << e;
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(EncryptionTest, ByteArrayDecryptRaisesOnMalformedInput) {
    const auto cipher = Encryption::GetRijndaelManaged("R8kq3T");
    const std::vector<std::uint8_t> plain{1, 2, 3, 4, 5};
    const auto encrypted = Encryption::Encrypt(plain, cipher);
    EXPECT_EQ(Encryption::Decrypt(encrypted, cipher), plain);

    // 15 bytes are one short of a block. Empty input is malformed too, since encrypting nothing
    // still yields 16 bytes.
    const std::vector<std::uint8_t> shortInput(15, 0), empty;
    EXPECT_THROW(Encryption::Decrypt(shortInput, cipher), CryptoError);
    EXPECT_THROW(Encryption::Decrypt(empty, cipher), CryptoError);
    // The byte form has no callback and no log line to report through, so a padding failure
    // reaches the caller as an exception.
    EXPECT_THROW(Encryption::Decrypt(encrypted, Encryption::GetRijndaelManaged("other")),
                 CryptoError);
    EXPECT_THROW(Encryption::FromBase64("abc"), CryptoError);
}

TEST_F(EncryptionTest, Base64MatchesTheStandardAlphabetAndPadding) {
    struct Case {
        std::string plain, base64;
    };
    // One byte left over gives two padding signs, two bytes give one. The bytes fb ff split into
    // the values 62, 63 and 60, which brings out the two signs of the alphabet, + and /.
    const Case cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                          {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes(c.plain.begin(), c.plain.end());
        EXPECT_EQ(Encryption::ToBase64(bytes), c.base64);
        EXPECT_EQ(Encryption::FromBase64(c.base64), bytes);
    }
}

TEST_F(EncryptionTest, ChecksummedFormRoundTripsAndCarriesTheUpperCaseDigest) {
    // The commas in the body matter: only the first comma of the decrypted text separates the
    // digest from the body, and the rest must come back untouched.
    const std::string body = "level=3,score=12,name=a,b";
    const std::string cipher = Encryption::EncryptWithChecksum(body, "R8kq3T");
    EXPECT_EQ(Encryption::Decrypt(cipher, "R8kq3T"), Encryption::GetMD5Hash(body) + "," + body);
    std::optional<std::string> result;
    EXPECT_TRUE(Encryption::DecryptWithChecksum(cipher, "R8kq3T", result));
    EXPECT_EQ(result, body);

    const std::string emptyBody = Encryption::EncryptWithChecksum("", "R8kq3T");
    EXPECT_TRUE(Encryption::DecryptWithChecksum(emptyBody, "R8kq3T", result));
    // result still held the earlier body, so it must have been overwritten. An optional without a
    // value would not equal "", so an empty body stays distinct from a failure.
    EXPECT_EQ(result, "");
}

TEST_F(EncryptionTest, ChecksumMismatchReturnsFalseAndLeavesResultNone) {
    const std::string body = "coins=100";
    const std::string digest = Encryption::GetMD5Hash(body);
    std::string lower = digest;
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    for (auto& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The first four are encrypted with the right key, so they decrypt without trouble and only
    // the check of digest and comma can reject them.
    const std::string tampered[] = {
        Encryption::Encrypt(digest + ",coins=999", "R8kq3T"), // body changed after the digest
        Encryption::Encrypt(lower + "," + body, "R8kq3T"),    // digest not in upper case
        Encryption::Encrypt(digest + body, "R8kq3T"),         // no comma
        Encryption::Encrypt("," + body, "R8kq3T"),            // comma at position 0
        Encryption::EncryptWithChecksum(body, "other key"),   // another key
        "not base64",
    };
    for (const auto& cipher : tampered) {
        SCOPED_TRACE(cipher);
        // Starts with a value so that a failing call has to clear it; leaving it alone would pass
        // stale text to a caller that ignores the return value.
        std::optional<std::string> result = "left over";
        EXPECT_FALSE(Encryption::DecryptWithChecksum(cipher, "R8kq3T", result));
        EXPECT_FALSE(result.has_value());
    }
}
