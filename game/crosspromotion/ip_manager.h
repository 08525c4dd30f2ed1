// The device's local IPv4 address, from the host-name resolution of the device's own name. The
// resolver can be replaced (tests inject the answer of an IPv6-only network).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Kestrune::CrossPromotion {

class IPManager {
public:
    // One resolved address: its family (AF_INET or AF_INET6) and its text form.
    struct Address {
        int family = 0;
        std::string text;
    };
    // The addresses of a host name, in resolver order; raises std::runtime_error when the name
    // cannot be resolved.
    using Resolver = std::function<std::vector<Address>(const std::string& hostName)>;

    static constexpr const char* NoIPv4Message =
        "No network adapters with an IPv4 address in the system!";

    // The dotted text of the first IPv4 address of this device's host name. Raises
    // std::runtime_error(NoIPv4Message) when it has none.
    static std::string GetLocalIPAddress();

    // The system resolver (getaddrinfo), each address once, in resolver order.
    static std::vector<Address> ResolveHostName(const std::string& hostName);
    static std::string HostName();

    // Replaces the resolver; an empty one restores the system resolver.
    static void SetResolver(Resolver resolver);
};

} // namespace Kestrune::CrossPromotion
