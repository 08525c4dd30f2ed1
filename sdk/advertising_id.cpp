// The local advertising-identifier service: one random UUID kept in the data folder.
#include "sdk/advertising_id.h"

#include "engine/platform.h"
#include "engine/replace_file.h"
#include "engine/runtime.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace sdk {
namespace {

// The most recently built service. Each one remembers its predecessor in previous_ and gives the
// place back when it is destroyed while current.
AdvertisingIdService* g_current = nullptr;

// Checks the shape only: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere. The version digit is not looked at.
bool isUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// A version-4 UUID from the system's random source.
std::string randomUuid() {
    std::random_device rd;
    unsigned char b[16];
    for (auto& x : b)
        x = static_cast<unsigned char>(rd());
    // The high half of byte 6 becomes the version digit 4 (0xab turns into 0x4b), and the top two
    // bits of byte 8 become binary 10 (0xff turns into 0xbf).
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 32 hex digits, 4 dashes and the closing zero.
    char out[37];
    std::snprintf(out, sizeof out,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

} // namespace

AdvertisingIdService::AdvertisingIdService(engine::Runtime& runtime, AdvertisingIdOptions options)
    : runtime_(runtime), options_(std::move(options)) {
    pump_ = runtime_.addPump(engine::PumpStage::Early, [this] { pump(); });
    previous_ = g_current;
    g_current = this;
}

AdvertisingIdService::~AdvertisingIdService() {
    // The pump holds `this`, so it must be removed before the object goes away.
    runtime_.removePump(pump_);
    if (g_current == this) g_current = previous_;
}

AdvertisingIdService* AdvertisingIdService::current() {
    return g_current;
}

void AdvertisingIdService::request(AdvertisingIdCallback callback) {
    if (callback) pending_.push_back({runtime_.time().frameCount, std::move(callback)});
}

std::string AdvertisingIdService::identifier() {
    if (!identifier_.empty()) return identifier_;
    namespace fs = std::filesystem;
    const fs::path folder =
        options_.dataFolder.empty() ? engine::persistentDataPath() : options_.dataFolder;
    const fs::path file = folder / kFileName;
    std::string stored;
    // A missing or unreadable file leaves `stored` empty, which fails the UUID check just as
    // damaged text does.
    if (std::ifstream in(file); in) std::getline(in, stored);
    if (!isUuid(stored)) {
        // None yet, or a damaged file: a new identifier replaces it in one rename.
        stored = randomUuid();
        // When storing fails, identifier_ stays empty, so the next request tries again with a
        // fresh UUID. pump() passes the message on to the callback.
        try {
            engine::replaceFile(file, stored + "\n");
        } catch (const std::exception&) {
            throw std::runtime_error("Advertising identifier cannot be stored in " +
                                     folder.string());
        }
    }
    identifier_ = stored;
    return identifier_;
}

void AdvertisingIdService::pump() {
    // Requests of this very frame wait for the next one.
    const std::int64_t frame = runtime_.time().frameCount;
    // Due callbacks are taken out of pending_ before any of them runs, so a callback can call
    // request() without disturbing the walk. A request made in frame 10 is answered in frame 11 at
    // the earliest.
    std::vector<AdvertisingIdCallback> due;
    std::erase_if(pending_, [&](Pending& p) {
        if (p.frame >= frame) return false;
        due.push_back(std::move(p.callback));
        return true;
    });
    for (auto& callback : due) {
        std::string id, error;
        // With tracking limited the identifier is neither read nor created: the callback gets an
        // empty id, false and no error.
        if (!options_.limitTracking) {
            try {
                id = identifier();
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        const bool tracking = !options_.limitTracking && error.empty();
        engine::Runtime::guarded("Advertising identifier callback", nullptr,
                                 [&] { callback(id, tracking, error); });
    }
}

bool requestAdvertisingIdentifierAsync(AdvertisingIdCallback callback) {
    AdvertisingIdService* service = AdvertisingIdService::current();
    // False means that no service exists and the callback will not be called.
    if (!service) return false;
    service->request(std::move(callback));
    return true;
}

} // namespace sdk
