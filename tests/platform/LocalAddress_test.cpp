/*
 * Checks how FirstUsableIPv4 picks one address from a list of adapters, using a table of named
 * cases, and checks that GetLocalAddress on this machine never gives a 127.x.x.x address. Each
 * case builds its adapters with Adapter and reports its own text when the address differs.
 */
#include "platform/MachineValues.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {
// Builds an adapter named eth with its addresses in the given order, since the choice depends on
// which usable address comes first.
TNetworkAdapter Adapter(std::initializer_list<const char *> addresses)
{
    TNetworkAdapter adapter;
    adapter.name = QStringLiteral("eth");
    for (const char *a : addresses)
        adapter.addresses << QString::fromLatin1(a);
    return adapter;
}
} // namespace

TEST(LocalAddress, FirstIPv4SkippingLoopbackAndLinkLocal)
{
    const QString none;
    const struct {
        const char *what;
        QList<TNetworkAdapter> adapters;
        QString address;
    } cases[] = {
        {"the first adapter's IPv4",
         {Adapter({"10.3.4.5", "fe80::1"}), Adapter({"192.168.1.7"})},
         QStringLiteral("10.3.4.5")},
        {"an adapter without IPv4 is passed over",
         {Adapter({"fe80::1"}), Adapter({"192.168.1.7"})},
         QStringLiteral("192.168.1.7")},
        {"link-local addresses are skipped",
         {Adapter({"169.254.10.2", "10.20.30.40", "10.99.0.1"})},
         QStringLiteral("10.20.30.40")},
        {"the Debian host-name address is skipped",
         {Adapter({"127.0.1.1", "172.16.0.3"})},
         QStringLiteral("172.16.0.3")},
        {"the neighbours of those ranges are usable",
         {Adapter({"169.253.255.255", "169.255.0.1"}), Adapter({"128.0.0.1"})},
         QStringLiteral("169.253.255.255")},
        {"an address of 126/8 is usable",
         {Adapter({"::ffff:127.0.0.1", "126.255.255.254"})},
         QStringLiteral("126.255.255.254")},
        {"nothing usable", {Adapter({"::1", "169.254.1.1", "127.0.0.1"})}, none},
        {"no adapters", {}, none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirstUsableIPv4(c.adapters), c.address) << c.what;
    // This machine, whatever it has: never a loopback address.
    EXPECT_FALSE(GetLocalAddress().startsWith(QStringLiteral("127.")));
}
