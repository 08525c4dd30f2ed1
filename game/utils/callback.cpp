// Identities of callbacks.
#include "game/utils/callback.h"

#include <atomic>

namespace Kestrune::Utils::detail {

std::uint64_t nextCallbackId() {
    // Starts at 1 because id 0 marks an empty Callback; atomic increments keep ids distinct.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Kestrune::Utils::detail
