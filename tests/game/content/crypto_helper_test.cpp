// Content decryption checked against files the openssl command encrypts on its own (SHA-256,
// PBKDF2-HMAC-SHA1 and AES-256-CBC all computed by the openssl tool), and the key setting.
#include "content_test_support.h"
#include "game/content/crypto_helper.h"
#include "game/utils/setting_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace content_test;
using Kestrune::Content::CryptoHelper;
using Kestrune::Content::DecryptError;
using Kestrune::Content::GlobalKey;

namespace {

// Checks CryptoHelper in both directions, and how GlobalKey chooses and parses the key file.
// OpenSslFixture lets the openssl command derive key and IV from TestKey's pass phrase and salt
// and encrypt with them, so the expected bytes do not come from the code under test. The key file
// is one setting shared by the whole process: tests that change it, through TestKey or SetKeyFile,
// go back to the default with SetKeyFile({}) at their end. Without openssl only the fixture's
// tests are skipped.
std::string lastWord(const std::string& text) {
    std::istringstream in(text);
    std::string word, last;
    // The digest command prints a label first, and its wording differs between openssl releases,
    // so only the last word is kept. Text without words gives an empty string, which the length
    // check in SetUp refuses.
    while (in >> word)
        last = word;
    return last;
}

// Encrypts a file with the openssl command, deriving key and IV with it from a pass phrase and
// salt exactly as content files are made.
class OpenSslFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (runCommand("openssl version >/dev/null 2>&1").status != 0)
            GTEST_SKIP() << "the openssl command is not installed";
        // The phrase goes through a file because its spaces and punctuation would need quoting in
        // a shell command. writeText adds no newline, so the digest covers exactly the phrase's
        // bytes.
        writeText(key_.dir() / "phrase", TestKey::kPassPhrase);
        const std::string digest = lastWord(
            runCommand("openssl dgst -sha256 -hex < '" + (key_.dir() / "phrase").string() + "'")
                .out);
        ASSERT_EQ(digest.size(), 64u);
        // The PBKDF2 password is the 32 raw bytes of the digest, handed over as hex, and not the
        // phrase itself. The 48 bytes asked for are 32 of AES-256 key followed by 16 of IV.
        std::string material = runCommand("openssl kdf -keylen 48 -kdfopt digest:SHA1 "
                                          "-kdfopt hexpass:" +
                                          digest + " -kdfopt hexsalt:" + TestKey::kSaltHex +
                                          " -kdfopt iter:1000 PBKDF2")
                                   .out;
        // The tool prints the bytes as hex pairs joined by colons. Stripped, 48 bytes leave 96
        // digits: the first 64 are the key and the last 32 the IV.
        std::erase_if(material, [](char c) { return c == ':' || c == '\n'; });
        ASSERT_EQ(material.size(), 96u);
        keyHex_ = material.substr(0, 64);
        ivHex_ = material.substr(64);
    }

    Bytes opensslEncrypt(const Bytes& plain) {
        const fs::path in = key_.dir() / "plain", out = key_.dir() / "cipher";
        writeBytes(in, plain);
        // With -K and -iv given, openssl writes bare cipher blocks without a salt header, and it
        // pads to a whole block by default.
        const CommandResult r =
            runCommand("openssl enc -aes-256-cbc -K " + keyHex_ + " -iv " + ivHex_ + " -in '" +
                       in.string() + "' -out '" + out.string() + "'");
        EXPECT_EQ(r.status, 0);
        return readBytes(out);
    }

    // Built before SetUp runs, so the test key is in force for the whole test; the default returns
    // when the fixture is destroyed.
    TestKey key_;
    std::string keyHex_, ivHex_;
};

// The file is exactly 64 bytes: a 14-byte header and track chunks of 29 and 21. That is four whole
// blocks, so padding adds a fifth and the cipher has 80 bytes.
Bytes sampleMidi() {
    return smf({body({{0, tempo(500000)}, {480, noteOn(74)}, {960, noteOff(74)}}),
                body({{0, noteOn(60)}, {1000, noteOff(60)}})});
}

} // namespace

TEST_F(OpenSslFixture, DecryptsWhatOpenSslEncrypted) {
    Bytes large(100003);
    std::mt19937 rng(7);
    for (auto& b : large)
        b = static_cast<std::uint8_t>(rng());
    // The sizes exercise the padding: 100003 bytes leave 3 in the last block and get 13 more, one
    // byte gets 15, and whole blocks get 16. Sixteen bytes of 0x10 look just like a padding block,
    // so only the block added after them may be stripped.
    for (const Bytes& plain : {sampleMidi(), large, Bytes(16, 0x10), Bytes{0x42}}) {
        SCOPED_TRACE(plain.size());
        const Bytes cipher = opensslEncrypt(plain);
        ASSERT_EQ(cipher.size() % 16, 0u);
        EXPECT_EQ(CryptoHelper::DeCryptContentFile(cipher), plain);
        // Our encryption is the exact inverse: byte for byte what openssl makes.
        EXPECT_EQ(CryptoHelper::EnCryptContentFile(plain), cipher);
    }
}

TEST_F(OpenSslFixture, SinglePaddingBlockDecryptsToNothing) {
    const Bytes cipher = opensslEncrypt({});
    // Empty input is padded with sixteen bytes of 0x10, so the cipher is one block and not an
    // empty file.
    ASSERT_EQ(cipher.size(), 16u);
    EXPECT_TRUE(CryptoHelper::DeCryptContentFile(cipher).empty());
}

TEST_F(OpenSslFixture, PasswordBytesAreTheDigestOfThePassPhrase) {
    const Bytes cipher = opensslEncrypt(sampleMidi());
    Bytes digest;
    const std::string hex = lastWord(
        runCommand("openssl dgst -sha256 -hex < '" + (key_.dir() / "phrase").string() + "'").out);
    // Two hex digits make one byte, so the 64 digits give the 32 password bytes.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        digest.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(CryptoHelper::AES_Decrypt(cipher, digest), sampleMidi());
    EXPECT_EQ(CryptoHelper::AES_Encrypt(sampleMidi(), digest), cipher);
    // One changed bit in the password yields an unrelated key and IV, so the padding no longer
    // checks out.
    digest[0] ^= 1;
    EXPECT_THROW(CryptoHelper::AES_Decrypt(cipher, digest), DecryptError);
}

TEST(CryptoHelper, RejectsInputThatIsNotWholeBlocksOrBadlyPadded) {
    TestKey key;
    const Bytes good = CryptoHelper::EnCryptContentFile(sampleMidi());
    Bytes badPadding = good;
    // Changing one cipher byte garbles the whole decrypted block, here the one with the padding.
    // Garbage ends in valid padding about once in 256 times; key and data are fixed, so the
    // outcome repeats on every run, but changing either may call for another mask.
    badPadding.back() ^= 0x5A;
    const struct Case {
        const char* name;
        Bytes data;
        const char* message;
    } cases[] = {
        {"empty", {}, "Content data is empty"},
        {"15 bytes", Bytes(15, 1), "Content data is not a whole number of 16-byte blocks"},
        {"one byte more", cat({good, {0}}), "Content data is not a whole number of 16-byte blocks"},
        {"bad padding", badPadding, "Content padding is invalid: wrong key or damaged file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_THROW would check only the type; catching by hand lets the message be compared as
        // well.
        try {
            CryptoHelper::DeCryptContentFile(c.data);
            ADD_FAILURE() << "decrypted";
        } catch (const DecryptError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(CryptoHelper, ContentFromAnotherKeyDoesNotDecrypt) {
    Bytes cipher;
    {
        // The inner scope destroys TestKey before the decryption below, which needs the default
        // setting back.
        TestKey key;
        cipher = CryptoHelper::EnCryptContentFile(sampleMidi());
    }
    // Back on the shipped key.
    EXPECT_THROW(CryptoHelper::DeCryptContentFile(cipher), DecryptError);
}

TEST(CryptoHelper, PreparedKeyIsDerivedOnceAndABadSettingIsLeftToItsFirstUse) {
    {
        TestKey key;
        // Other tests in the same process may already have raised the counter, so only differences
        // are compared.
        const std::uint64_t before = CryptoHelper::ContentKeyDerivations();
        CryptoHelper::PrepareContentKey();
        EXPECT_EQ(CryptoHelper::ContentKeyDerivations(), before + 1);
        // Later uses, and preparing again, derive nothing more.
        const Bytes cipher = CryptoHelper::EnCryptContentFile(sampleMidi());
        EXPECT_EQ(CryptoHelper::DeCryptContentFile(cipher), sampleMidi());
        CryptoHelper::PrepareContentKey();
        EXPECT_EQ(CryptoHelper::ContentKeyDerivations(), before + 1);
    }
    TempDir dir;
    GlobalKey::SetKeyFile(dir / "missing.json");
    const std::uint64_t before = CryptoHelper::ContentKeyDerivations();
    CryptoHelper::PrepareContentKey(); // says nothing, throws nothing
    EXPECT_EQ(CryptoHelper::ContentKeyDerivations(), before);
    // Sixteen bytes are one whole block, so the setting and not the data's length is what stops
    // the call.
    EXPECT_THROW(CryptoHelper::DeCryptContentFile(Bytes(16, 0)), Kestrune::Utils::SettingError);
    GlobalKey::SetKeyFile({});
}

TEST(GlobalKey, ReadsPassPhraseAndSaltFromTheSetting) {
    TestKey key;
    EXPECT_EQ(GlobalKey::GetMidiKey(), TestKey::kPassPhrase);
    EXPECT_EQ(GlobalKey::GetMidiSalt(), (Bytes{0x01, 0x02, 0xa3, 0xb4, 0xc5, 0xd6, 0xe7, 0xf8}));
    EXPECT_EQ(GlobalKey::KeyFile(), key.dir() / "key.json");
}

TEST(GlobalKey, ShippedSettingHoldsTheContentKey) {
    // The file name below holds only while PITCHRUN_CONTENT_KEY is unset, as the variable would
    // name another file.
    GlobalKey::SetKeyFile({});
    EXPECT_EQ(GlobalKey::KeyFile().filename(), "content_key.json");
    // Only lengths are compared, so a failed check prints numbers and not the key.
    EXPECT_EQ(GlobalKey::GetMidiKey().size(), 22u);
    EXPECT_EQ(GlobalKey::GetMidiSalt().size(), 8u);
}

TEST(GlobalKey, EnvironmentVariableNamesTheFileUnlessOneIsSet) {
    TempDir dir;
    writeText(dir / "env.json", R"({"passPhrase": "from env", "salt": "00ff"})");
    ::setenv("PITCHRUN_CONTENT_KEY", (dir / "env.json").c_str(), 1);
    // An empty path means that no file is set explicitly, which lets the variable decide.
    GlobalKey::SetKeyFile({});
    EXPECT_EQ(GlobalKey::KeyFile(), dir / "env.json");
    EXPECT_EQ(GlobalKey::GetMidiKey(), "from env");
    {
        TestKey key; // an explicit file wins over the variable
        EXPECT_EQ(GlobalKey::GetMidiKey(), TestKey::kPassPhrase);
    }
    ::unsetenv("PITCHRUN_CONTENT_KEY");
    // The variable belongs to the whole process, so it has to be gone before other tests ask for
    // the default file.
    GlobalKey::SetKeyFile({});
    EXPECT_NE(GlobalKey::KeyFile(), dir / "env.json");
}

TEST(GlobalKey, BadSettingsFailWithoutShowingTheirContents) {
    // Planted in every case but the last two, so that an error message quoting the file would show
    // it.
    const std::string secret = "TopSecretPhrase";
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"passPhrase\": \"" + secret + "\", salt: 5a13}"},
        {"not an object", "[\"" + secret + "\"]"},
        {"no salt", "{\"passPhrase\": \"" + secret + "\"}"},
        {"salt not hex", "{\"passPhrase\": \"" + secret + "\", \"salt\": \"" + secret + "\"}"},
        {"odd hex", "{\"passPhrase\": \"" + secret + "\", \"salt\": \"abc\"}"},
        {"empty phrase", "{\"passPhrase\": \"\", \"salt\": \"abcd\"}"},
        {"phrase not text", "{\"passPhrase\": 12, \"salt\": \"abcd\"}"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, then sets it again before the first use.
        writeText(dir / "key.json", c.text);
        GlobalKey::SetKeyFile(dir / "key.json");
        try {
            CryptoHelper::DeCryptContentFile(Bytes(16, 0));
            ADD_FAILURE() << "the setting was accepted";
        } catch (const Kestrune::Utils::SettingError& e) {
            const std::string message = e.what();
            // The message must name the file so that the reader can find it, yet hold nothing of
            // the phrase.
            EXPECT_NE(message.find((dir / "key.json").string()), std::string::npos) << message;
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
        }
    }
    GlobalKey::SetKeyFile(dir / "missing.json");
    EXPECT_THROW(GlobalKey::GetMidiKey(), Kestrune::Utils::SettingError);
    GlobalKey::SetKeyFile({});
}
