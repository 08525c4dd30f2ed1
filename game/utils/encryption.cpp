// Encryption on OpenSSL's EVP interfaces: AES-128-CBC, MD5 and Base64.
#include "game/utils/encryption.h"

#include "engine/log.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace Kestrune::Utils {

namespace {

// Turns text or bytes into Base64 ciphertext and back, and computes MD5 hex digests that can
// travel inside the ciphertext. Both cipher directions go through runCipher, using the Cipher that
// GetRijndaelManaged builds from the key text. Text decryption decodes the Base64, runs the cipher
// and copies the bytes into a string; its two public forms differ in how they report a
// CryptoError. Nothing is kept between calls, so they need no particular order.
constexpr std::size_t kBlock = 16;
// EVP takes int lengths; larger inputs are refused rather than truncated.
constexpr std::size_t kMaxLength = static_cast<std::size_t>(INT_MAX) - 2 * kBlock;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string textOf(const Encryption::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Does the whole job in one Update and one Final call. Failures leave as CryptoError, and
// CipherCtx frees the context on each way out.
Encryption::Bytes runCipher(std::span<const std::uint8_t> input, const Encryption::Cipher& cipher,
                            bool encrypt) {
    if (input.size() > kMaxLength) throw CryptoError("Input is too large to encrypt");
    // PKCS#7 adds 1 to 16 bytes, so ciphertext is never empty and its size is a multiple of 16. An
    // input of 20 bytes is refused here, before OpenSSL is called.
    if (!encrypt && (input.empty() || input.size() % kBlock != 0))
        throw CryptoError("The input data is not a complete block");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw CryptoError("Cipher context could not be created");
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, cipher.key.data(),
                          cipher.iv.data(), encrypt ? 1 : 0) != 1)
        throw CryptoError("Cipher could not be initialised");
    // One spare block covers the padding: 16 bytes encrypt to 32, because a full padding block is
    // added, and 20 bytes also encrypt to 32, within the 36 reserved.
    Encryption::Bytes out(input.size() + kBlock);
    int written = 0, last = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1)
        throw CryptoError("Cipher failed");
    // Final writes the padded last block when encrypting, and checks and strips the padding when
    // decrypting. Its output must start right after what Update wrote.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        // Update may already have put decrypted blocks into the buffer, so they are wiped before
        // it is released.
        OPENSSL_cleanse(out.data(), out.size());
        throw CryptoError(encrypt ? "Cipher failed" : "Padding is invalid and cannot be removed");
    }
    // Both counts matter: 32 encrypted bytes holding 20 of text give 16 from Update and 4 from
    // Final, so the 48-byte buffer shrinks to 20.
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

std::string hexUpper(const unsigned char* data, unsigned int size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, so 0x3f becomes "3F".
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0f]);
    }
    return out;
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Decrypts Base64 text into plain text; raises CryptoError. `decoded` runs once the Base64
// step has worked.
template <class OnDecoded>
std::string decryptText(std::string_view encryptedText, std::string_view key, OnDecoded decoded) {
    const Encryption::Bytes cipherBytes = Encryption::FromBase64(encryptedText);
    decoded();
    Encryption::Bytes plain = Encryption::Decrypt(cipherBytes, Encryption::GetRijndaelManaged(key));
    // The copy has to come before the wipe, which zeroes the buffer.
    std::string text = textOf(plain);
    OPENSSL_cleanse(plain.data(), plain.size());
    return text;
}

} // namespace

// OPENSSL_cleanse is used because a plain memset on an object about to die may be optimised away.
// Copies wipe themselves too, each through its own destructor.
Encryption::Cipher::~Cipher() {
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
}

Encryption::Cipher Encryption::GetRijndaelManaged(std::string_view secretKey) {
    Cipher c;
    const std::size_t n = std::min(secretKey.size(), c.key.size());
    // The array starts as zeros, so bytes past n stay zero: "abc" gives 61 62 63 and thirteen zero
    // bytes.
    for (std::size_t i = 0; i < n; ++i)
        c.key[i] = static_cast<std::uint8_t>(secretKey[i]);
    // Must follow the loop, since it copies the finished key bytes.
    c.iv = c.key;
    return c;
}

Encryption::Bytes Encryption::Encrypt(std::span<const std::uint8_t> plainBytes,
                                      const Cipher& cipher) {
    return runCipher(plainBytes, cipher, true);
}

Encryption::Bytes Encryption::Decrypt(std::span<const std::uint8_t> encryptedData,
                                      const Cipher& cipher) {
    return runCipher(encryptedData, cipher, false);
}

std::string Encryption::Encrypt(std::string_view plainText, std::string_view key,
                                const ResultCallback& result) {
    return Encrypt(bytesOf(plainText), key, result);
}

// Nothing is caught here: unlike the text form of Decrypt, a CryptoError reaches the caller.
std::string Encryption::Encrypt(std::span<const std::uint8_t> plainBytes, std::string_view key,
                                const ResultCallback&) {
    return ToBase64(Encrypt(plainBytes, GetRijndaelManaged(key)));
}

std::string Encryption::Decrypt(std::string_view encryptedText, std::string_view key,
                                const ResultCallback& result) {
    // The callback runs inside this try, so a CryptoError thrown by result(true) itself also ends
    // in result(false). Other exception types pass through.
    try {
        return decryptText(encryptedText, key, [&] {
            if (result) result(true);
        });
    } catch (const CryptoError& e) {
        engine::logWarning(std::string("Decode Exception: ") + e.what());
        if (result) result(false);
        return "";
    }
}

std::string Encryption::EncryptNetworkMessage(std::string_view plainText, std::string_view key) {
    return Encrypt(plainText, key);
}

std::string Encryption::DecryptNetworkMessage(std::string_view encryptedText,
                                              std::string_view key) {
    try {
        return decryptText(encryptedText, key, [] {});
    } catch (const CryptoError& e) {
        engine::logError(std::string("Decode Exception:") + e.what());
        return "";
    }
}

std::string Encryption::GetMD5Hash(std::string_view plainText) {
    return GetMD5Hash(bytesOf(plainText));
}

std::string Encryption::GetMD5Hash(std::span<const std::uint8_t> plainBytes) {
    // Sized for the largest EVP digest; EVP_Digest sets size to the 16 bytes of MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(plainBytes.data(), plainBytes.size(), digest, &size, EVP_md5(), nullptr) != 1)
        throw CryptoError("MD5 digest failed");
    return hexUpper(digest, size);
}

std::string Encryption::EncryptWithChecksum(std::string_view plainText, std::string_view key) {
    std::string form = GetMD5Hash(plainText);
    form += ',';
    form += plainText;
    return Encrypt(form, key);
}

bool Encryption::DecryptWithChecksum(std::string_view encryptedText, std::string_view key,
                                     std::optional<std::string>& result) {
    // Cleared first, so a value from an earlier call cannot survive a false return.
    result.reset();
    const std::string text = Decrypt(encryptedText, key);
    // The digest holds hex digits only, so the first comma ends it even if the text has commas: a
    // digest followed by ",a,b" gives the body "a,b".
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    std::string body = text.substr(comma + 1);
    // The comparison is case-sensitive, so a digest written in lower case does not match.
    if (GetMD5Hash(body) != std::string_view(text).substr(0, comma)) return false;
    result = std::move(body);
    return true;
}

std::string Encryption::ToBase64(std::span<const std::uint8_t> bytes) {
    // Base64 turns 3 bytes into 4, so this cap keeps the encoded length within kMaxLength.
    if (bytes.size() > kMaxLength / 4 * 3) throw CryptoError("Input is too large to encode");
    // Whole groups, plus one byte for the NUL that EVP_EncodeBlock appends: 5 bytes need 4 * 2 + 1
    // = 9, and the resize drops the last.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Encryption::Bytes Encryption::FromBase64(std::string_view text) {
    static constexpr const char* kNotBase64 = "The input is not a valid Base-64 string";
    if (text.size() % 4 != 0 || text.size() > kMaxLength) throw CryptoError(kNotBase64);
    std::size_t padding = 0;
    // Counts two "=" at most, so a third one, as in "A===", fails the alphabet check below.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    // EVP_DecodeBlock trims surrounding white space by itself; this check is what keeps the
    // decoding strict.
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!isBase64Char(text[i])) throw CryptoError(kNotBase64);
    Bytes out(text.size() / 4 * 3);
    if (text.empty()) return out;
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) throw CryptoError(kNotBase64);
    // EVP_DecodeBlock counts padding as output bytes: "QUI=" returns 3, and taking off one leaves
    // the 2 bytes of "AB".
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

} // namespace Kestrune::Utils
