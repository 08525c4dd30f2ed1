// Song content decryption (and its inverse, for the content tool).
//
// A content file is the AES-256-CBC ciphertext, with PKCS#7 padding, of a Standard MIDI File.
// There is no header, IV or checksum: key and IV are the 48 bytes PBKDF2-HMAC-SHA1 (1000
// iterations) derives from the SHA-256 digest of the content pass phrase and the content salt.
//
// The pass phrase and salt are not in the code: they are a setting that ships with the game, a
// JSON file {"passPhrase": text, "salt": hex} read once, on first use, through
// Kestrune::Utils::SettingFile. Its path is, first to last: the one given to
// GlobalKey::SetKeyFile, the environment variable PITCHRUN_CONTENT_KEY, and content_key.json in
// the game's assets folder. Neither value is ever logged or put in an error
// message; a missing or malformed setting raises Kestrune::Utils::SettingError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kestrune::Content {

// Bad ciphertext: not whole 16-byte blocks, empty, or wrong padding (a wrong key or a damaged
// file).
class DecryptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GlobalKey {
public:
    // The content pass phrase. Throws Kestrune::Utils::SettingError when it cannot be read.
    static std::string GetMidiKey();
    // The content salt.
    static std::vector<std::uint8_t> GetMidiSalt();

    // Reads the key setting from this file from now on (tests, tools); an empty path goes back
    // to the environment variable and the default. The next use reloads the setting.
    static void SetKeyFile(const std::filesystem::path& path);
    // The file the setting is (or will be) read from.
    static std::filesystem::path KeyFile();
};

class CryptoHelper {
public:
    // Derives the content key now if it is not derived yet, so the first content load does not
    // pay for it inside a frame (programs call it before their first frame). A key setting that
    // cannot be read is left for that first use to report, as it always is.
    static void PrepareContentKey() noexcept;
    // How many times the content key was derived in this process (its cost is what
    // PrepareContentKey moves out of the frames).
    static std::uint64_t ContentKeyDerivations();
    // Decrypts a content file with the content pass phrase. The key is derived once per process
    // (and again only after GlobalKey::SetKeyFile). Throws DecryptError.
    static std::vector<std::uint8_t>
    DeCryptContentFile(std::span<const std::uint8_t> bytesToBeDecrypted);
    // Decrypts with key and IV derived from these password bytes and the content salt.
    static std::vector<std::uint8_t> AES_Decrypt(std::span<const std::uint8_t> bytesToBeDecrypted,
                                                 std::span<const std::uint8_t> passwordBytes);

    // The exact inverse of DeCryptContentFile: what it returns loads in the game.
    static std::vector<std::uint8_t> EnCryptContentFile(std::span<const std::uint8_t> plainBytes);
    static std::vector<std::uint8_t> AES_Encrypt(std::span<const std::uint8_t> plainBytes,
                                                 std::span<const std::uint8_t> passwordBytes);
};

} // namespace Kestrune::Content
