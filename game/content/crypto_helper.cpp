// Content decryption on OpenSSL's EVP interfaces, and the key setting it reads once.
#include "game/content/crypto_helper.h"

#include "game/utils/setting_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace Kestrune::Content {

namespace {

constexpr int kIterations = 1000;
constexpr std::size_t kBlock = 16;

struct DerivedKey {
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, 16> iv{};
    ~DerivedKey() {
        OPENSSL_cleanse(key.data(), key.size());
        OPENSSL_cleanse(iv.data(), iv.size());
    }
};

// The key setting, read once through the shared setting-file reader, and the content key
// derived from it, kept for the life of the process.
struct KeyState {
    Kestrune::Utils::SettingFile setting{"PITCHRUN_CONTENT_KEY", "content_key.json"};
    std::mutex mutex; // guards contentKey and derivations
    std::optional<DerivedKey> contentKey;
    std::uint64_t derivations = 0;
};

KeyState& keyState() {
    static KeyState s;
    return s;
}

std::vector<std::uint8_t> decodeHex(const std::string& hex) {
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out;
    if (hex.size() % 2 != 0) return {};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string passPhrase() {
    return keyState().setting.Text("passPhrase");
}

// Like the setting reader's own messages, this one names the file, never the value.
std::vector<std::uint8_t> salt() {
    KeyState& s = keyState();
    std::vector<std::uint8_t> bytes = decodeHex(s.setting.Text("salt"));
    if (bytes.empty())
        throw Kestrune::Utils::SettingError("Setting file has no salt as hex bytes: " +
                                            s.setting.File().string());
    return bytes;
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

struct CipherDeleter {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

// AES-256-CBC, fetched from the provider once: an implicit fetch on every set-up costs about as
// much as decrypting a few kilobytes.
const EVP_CIPHER* aes256cbc() {
    static const std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher(
        EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr));
    if (!cipher) throw std::runtime_error("AES-256-CBC is not available");
    return cipher.get();
}

// The password of the content key: the SHA-256 digest of the UTF-8 pass phrase.
std::array<std::uint8_t, 32> passwordOf(const std::string& passPhrase) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int len = 0;
    if (EVP_Digest(passPhrase.data(), passPhrase.size(), digest.data(), &len, EVP_sha256(),
                   nullptr) != 1 ||
        len != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

// Key then IV, bytes 0-31 and 32-47 of one 48-byte PBKDF2-HMAC-SHA1 derivation.
void derive(std::span<const std::uint8_t> password, const std::vector<std::uint8_t>& salt,
            DerivedKey& out) {
    std::array<std::uint8_t, 48> material{};
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), kIterations, EVP_sha1(),
                          static_cast<int>(material.size()), material.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    std::copy(material.begin(), material.begin() + 32, out.key.begin());
    std::copy(material.begin() + 32, material.end(), out.iv.begin());
    OPENSSL_cleanse(material.data(), material.size());
}

// Runs the whole input through one cipher context; EVP takes int lengths, so in large pieces.
std::vector<std::uint8_t> runCipher(std::span<const std::uint8_t> in, const DerivedKey& k,
                                    bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), aes256cbc(), nullptr, k.key.data(), k.iv.data(),
                                  encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES-256-CBC set-up failed");
    std::vector<std::uint8_t> out(in.size() + kBlock);
    std::size_t written = 0;
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t done = 0; done < in.size();) {
        const std::size_t piece = std::min(kPiece, in.size() - done);
        int len = 0;
        if (EVP_CipherUpdate(ctx.get(), out.data() + written, &len, in.data() + done,
                             static_cast<int>(piece)) != 1)
            throw DecryptError("Content data cannot be processed");
        written += static_cast<std::size_t>(len);
        done += piece;
    }
    int len = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &len) != 1)
        throw DecryptError("Content padding is invalid: wrong key or damaged file");
    written += static_cast<std::size_t>(len);
    out.resize(written);
    return out;
}

std::vector<std::uint8_t> decryptWith(std::span<const std::uint8_t> data, const DerivedKey& k) {
    if (data.empty()) throw DecryptError("Content data is empty");
    if (data.size() % kBlock != 0)
        throw DecryptError("Content data is not a whole number of 16-byte blocks");
    return runCipher(data, k, false);
}

// The content key, derived on first use and kept for the life of the process. Returned as a
// copy, so a concurrent SetKeyFile cannot pull it from under a caller.
DerivedKey contentKey() {
    KeyState& s = keyState();
    std::lock_guard lock(s.mutex);
    if (!s.contentKey) {
        std::array<std::uint8_t, 32> password = passwordOf(passPhrase());
        DerivedKey k;
        derive(password, salt(), k);
        OPENSSL_cleanse(password.data(), password.size());
        s.contentKey = k;
        ++s.derivations;
    }
    return *s.contentKey;
}

} // namespace

std::string GlobalKey::GetMidiKey() {
    return passPhrase();
}

std::vector<std::uint8_t> GlobalKey::GetMidiSalt() {
    return salt();
}

void GlobalKey::SetKeyFile(const std::filesystem::path& path) {
    KeyState& s = keyState();
    std::lock_guard lock(s.mutex);
    s.setting.SetFile(path);
    s.contentKey.reset();
}

std::filesystem::path GlobalKey::KeyFile() {
    return keyState().setting.File();
}

std::uint64_t CryptoHelper::ContentKeyDerivations() {
    KeyState& s = keyState();
    std::lock_guard lock(s.mutex);
    return s.derivations;
}

void CryptoHelper::PrepareContentKey() noexcept {
    try {
        (void)contentKey(); // the copy cleanses itself
    } catch (const std::exception&) {
        // reported by the first decryption, with the message a player and a test expect
    }
}

std::vector<std::uint8_t>
CryptoHelper::DeCryptContentFile(std::span<const std::uint8_t> bytesToBeDecrypted) {
    return decryptWith(bytesToBeDecrypted, contentKey());
}

std::vector<std::uint8_t>
CryptoHelper::AES_Decrypt(std::span<const std::uint8_t> bytesToBeDecrypted,
                          std::span<const std::uint8_t> passwordBytes) {
    DerivedKey k;
    derive(passwordBytes, salt(), k);
    return decryptWith(bytesToBeDecrypted, k);
}

std::vector<std::uint8_t>
CryptoHelper::EnCryptContentFile(std::span<const std::uint8_t> plainBytes) {
    return runCipher(plainBytes, contentKey(), true);
}

std::vector<std::uint8_t> CryptoHelper::AES_Encrypt(std::span<const std::uint8_t> plainBytes,
                                                    std::span<const std::uint8_t> passwordBytes) {
    DerivedKey k;
    derive(passwordBytes, salt(), k);
    return runCipher(plainBytes, k, true);
}

} // namespace Kestrune::Content
