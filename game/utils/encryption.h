// Encryption: symmetric encryption of texts and byte arrays into Base64 text, MD5 hex digests,
// and an encrypted form that carries the digest of its text for integrity checking.
//
// Cipher: AES-128-CBC with PKCS#7 padding. The key is the UTF-8 bytes of the key text, cut to 16
// bytes or filled up to 16 with zero bytes; the initialisation vector is the same 16 bytes. This
// fixed vector is part of the stored format (data written with it must stay readable), so it is
// kept as it is. Encrypted texts are standard Base64 with "=" padding and no line breaks.
// Checksummed form, before encryption: 32 upper-case hex digits of MD5(text), ",", the text.
//
// Every operation builds its cipher and digest contexts anew (OpenSSL EVP), so all of them are
// safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrune::Utils {

// A malformed input of the byte-array operations or of Base64 decoding.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Encryption {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Told whether a decryption step worked; may be called twice (Base64 fine, then failure).
    using ResultCallback = std::function<void(bool)>;

    // One cipher configuration: the 16 key bytes and the vector (equal to them). Wiped when it
    // goes out of scope.
    struct Cipher {
        std::array<std::uint8_t, 16> key{};
        std::array<std::uint8_t, 16> iv{};
        Cipher() = default;
        Cipher(const Cipher&) = default;
        Cipher& operator=(const Cipher&) = default;
        ~Cipher();
    };

    static Cipher GetRijndaelManaged(std::string_view secretKey);

    // Byte-array operations; they raise CryptoError on malformed input (Decrypt: not whole
    // blocks, or padding that does not check out).
    static Bytes Encrypt(std::span<const std::uint8_t> plainBytes, const Cipher& cipher);
    static Bytes Decrypt(std::span<const std::uint8_t> encryptedData, const Cipher& cipher);

    // The Base64 text of the encrypted UTF-8 bytes of `plainText` (or of `plainBytes`). `result`
    // is not called.
    static std::string Encrypt(std::string_view plainText, std::string_view key,
                               const ResultCallback& result = {});
    static std::string Encrypt(std::span<const std::uint8_t> plainBytes, std::string_view key,
                               const ResultCallback& result = {});
    // The plain text, or "" on failure. `result(true)` once the Base64 decoding worked; on any
    // failure the warning "Decode Exception: " + reason and `result(false)`.
    static std::string Decrypt(std::string_view encryptedText, std::string_view key,
                               const ResultCallback& result = {});

    static std::string EncryptNetworkMessage(std::string_view plainText, std::string_view key);
    // The plain text, or "" with the error line "Decode Exception:" + reason.
    static std::string DecryptNetworkMessage(std::string_view encryptedText, std::string_view key);

    // MD5 as 32 upper-case hex digits.
    static std::string GetMD5Hash(std::string_view plainText);
    static std::string GetMD5Hash(std::span<const std::uint8_t> plainBytes);

    static std::string EncryptWithChecksum(std::string_view plainText, std::string_view key);
    // True, with `result` set to the text, when the text decrypts and its digest matches; false
    // with `result` none otherwise.
    static bool DecryptWithChecksum(std::string_view encryptedText, std::string_view key,
                                    std::optional<std::string>& result);

    // Standard Base64 with padding and no line breaks.
    static std::string ToBase64(std::span<const std::uint8_t> bytes);
    // Strict decoding: only the standard alphabet, whole groups of four, "=" only at the end.
    // Raises CryptoError otherwise.
    static Bytes FromBase64(std::string_view text);
};

} // namespace Kestrune::Utils
