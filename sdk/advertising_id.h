// The platform's advertising-identifier request. The local service keeps one stable identifier
// (a random UUID) in the file "advertising_id" of the data folder, made on first use; when the
// device limits ad tracking it gives none. The answer arrives on the frame thread in a later
// frame, never inside the request, like the platform's own asynchronous answer.
//
//   sdk::AdvertisingIdService adId(runtime);                     // the program, after the runtime
//   sdk::requestAdvertisingIdentifierAsync([](const std::string& id, bool tracking,
//                                             const std::string& error) { ... });
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace sdk {

// The identifier ("" when there is none), whether tracking is enabled, and an error text ("" when
// the request worked).
using AdvertisingIdCallback = std::function<void(
    const std::string& advertisingId, bool trackingEnabled, const std::string& errorMsg)>;

struct AdvertisingIdOptions {
    std::filesystem::path
        dataFolder;             // holds the identifier file; empty: the persistent data folder
    bool limitTracking = false; // the device setting that withholds the identifier
};

class AdvertisingIdService {
public:
    static constexpr const char* kFileName = "advertising_id";

    // Installs a pump on `runtime` that answers the requests; destroy it before the runtime.
    explicit AdvertisingIdService(engine::Runtime& runtime, AdvertisingIdOptions options = {});
    ~AdvertisingIdService();
    AdvertisingIdService(const AdvertisingIdService&) = delete;
    AdvertisingIdService& operator=(const AdvertisingIdService&) = delete;

    // The service created last and still alive, or none.
    static AdvertisingIdService* current();

    // Queues a request; the callback runs in the pump of a later frame.
    void request(AdvertisingIdCallback callback);
    void setLimitTracking(bool limit) { options_.limitTracking = limit; }
    bool limitTracking() const { return options_.limitTracking; }
    // The stored identifier, made and stored on first use. Raises std::runtime_error when the
    // file can be neither read nor written.
    std::string identifier();

private:
    struct Pending {
        std::int64_t frame; // the frame the request was made in
        AdvertisingIdCallback callback;
    };
    void pump();

    engine::Runtime& runtime_;
    AdvertisingIdOptions options_;
    std::vector<Pending> pending_;
    std::string identifier_;
    int pump_ = 0;
    AdvertisingIdService* previous_ = nullptr;
};

// Asks the current service; false (and no callback) when the platform has none.
bool requestAdvertisingIdentifierAsync(AdvertisingIdCallback callback);

} // namespace sdk
