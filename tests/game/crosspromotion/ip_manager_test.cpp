// The local IPv4 address: the first IPv4 address in resolver order, the failure of an IPv6-only
// resolution, and the real resolution of this machine's own name.
#include "game/crosspromotion/ip_manager.h"
#include "game/utils/game_state.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <algorithm>

using Kestrune::CrossPromotion::IPManager;
using Address = IPManager::Address;

namespace {

struct Resolved : ::testing::Test {
    LiveGameState game; // its end restores the system resolver
    // The resolver holds its own copy of the addresses but only a pointer to the fixture, so it
    // must not be called once the fixture is gone.
    void answer(std::vector<Address> addresses) {
        IPManager::SetResolver([addresses, this](const std::string& host) {
            askedFor = host;
            return addresses;
        });
    }
    std::string askedFor;
};

} // namespace

TEST_F(Resolved, FirstIPv4AddressInResolverOrder) {
    answer({{AF_INET6, "2001:db8::1"}, {AF_INET, "192.0.2.7"}, {AF_INET, "10.0.0.1"}});
    EXPECT_EQ(IPManager::GetLocalIPAddress(), "192.0.2.7");
    EXPECT_EQ(askedFor, IPManager::HostName()); // the device's own name is resolved
}

TEST_F(Resolved, IPv6OnlyOrNoAddressFailsWithTheMessage) {
    // The second case is an empty answer, which must fail just like one holding only IPv6.
    const std::vector<Address> cases[] = {{{AF_INET6, "fe80::1"}, {AF_INET6, "::1"}}, {}};
    for (const auto& addresses : cases) {
        answer(addresses);
        try {
            IPManager::GetLocalIPAddress();
            // Reached only when nothing was thrown; the try block is there because the exact
            // message is compared.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "No network adapters with an IPv4 address in the system!");
        }
    }
}

TEST(IPManagerSystem, ResolvesNamesWithTheSystemResolver) {
    const auto local = IPManager::ResolveHostName("localhost");
    ASSERT_FALSE(local.empty());
    for (const auto& a : local) {
        // Sized for the larger IPv6 form, so an IPv4 result fits as well.
        unsigned char raw[sizeof(in6_addr)];
        EXPECT_EQ(inet_pton(a.family, a.text.c_str(), raw), 1) << a.text;
    }
    // The .invalid domain is reserved and never resolves.
    EXPECT_THROW(IPManager::ResolveHostName("no-such-host.invalid"), std::runtime_error);
}

// The outcome depends on the machine: an unresolvable name, no IPv4 address, or a match, and each
// has its own expectation.
TEST(IPManagerSystem, ThisMachinesOwnNameGivesItsFirstIPv4Address) {
    std::vector<Address> addresses;
    try {
        addresses = IPManager::ResolveHostName(IPManager::HostName());
    } catch (const std::runtime_error&) {
        // Checked before the skip, so a wrong result here is still recorded.
        EXPECT_THROW(IPManager::GetLocalIPAddress(), std::runtime_error);
        GTEST_SKIP() << "this machine's name does not resolve";
    }
    const auto v4 = std::find_if(addresses.begin(), addresses.end(),
                                 [](const Address& a) { return a.family == AF_INET; });
    if (v4 == addresses.end()) {
        EXPECT_THROW(IPManager::GetLocalIPAddress(), std::runtime_error);
        return;
    }
    const std::string ip = IPManager::GetLocalIPAddress();
    // The name is resolved a second time, so this relies on both answers listing IPv4 addresses in
    // the same order.
    EXPECT_EQ(ip, v4->text);
    in_addr raw{};
    EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &raw), 1) << ip;
}
