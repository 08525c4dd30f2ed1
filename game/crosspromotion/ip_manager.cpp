// Local IPv4 address lookup over getaddrinfo.
#include "game/crosspromotion/ip_manager.h"

#include "game/utils/game_state.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace Kestrune::CrossPromotion {

namespace {

// The live game context's resolver (set on the frame thread, read on workers).
struct ResolverSlot {
    IPManager::Resolver resolver;
};

} // namespace

// Throws when the system gives no name, so callers never get an empty text in place of an error.
std::string IPManager::HostName() {
    // Zero-filled, with the last byte withheld from gethostname, so the text stays terminated even
    // if a long name is cut.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) throw std::runtime_error("Host name unknown");
    return name;
}

// Keeps the order getaddrinfo gives, which decides the address GetLocalIPAddress picks.
std::vector<IPManager::Address> IPManager::ResolveHostName(const std::string& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
    if (rc != 0)
        throw std::runtime_error("Host name " + hostName +
                                 " cannot be resolved: " + gai_strerror(rc));
    std::vector<Address> out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (a->ai_family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        else if (a->ai_family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
        // Entries of other families, or that cannot be written as text, are skipped rather than
        // failing the lookup.
        if (!raw || !inet_ntop(a->ai_family, raw, text, sizeof text)) continue;
        Address address{a->ai_family, text};
        // A repeated address keeps its first place: A, B, A gives A, B.
        const bool seen = std::any_of(out.begin(), out.end(), [&](const Address& o) {
            return o.family == address.family && o.text == address.text;
        });
        if (!seen) out.push_back(std::move(address));
    }
    freeaddrinfo(found);
    return out;
}

// An empty resolver brings back the lookup through ResolveHostName.
void IPManager::SetResolver(Resolver resolver) {
    GameState::assign(ResolverSlot{std::move(resolver)});
}

// Returns the first IPv4 entry: IPv6, IPv4 A, IPv4 B gives A. An empty or IPv6-only list throws.
std::string IPManager::GetLocalIPAddress() {
    // Works on its own copy, so a resolver set during the lookup applies from the next call.
    const Resolver resolver = GameState::copyOf<ResolverSlot>().resolver;
    const std::string host = HostName();
    const std::vector<Address> addresses = resolver ? resolver(host) : ResolveHostName(host);
    for (const Address& a : addresses)
        if (a.family == AF_INET) return a.text;
    throw std::runtime_error(NoIPv4Message);
}

} // namespace Kestrune::CrossPromotion
