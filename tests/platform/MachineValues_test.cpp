/*
 * Checks the machine values taken from the network and the system: whether a stored IP is kept or
 * replaced, how adapters are read from a getifaddrs-style list and from the live machine, how a
 * machine id becomes an identity, and how an executable is judged by its header. TInterfaceList
 * builds that list in memory. Link must be called for a name before V4 or V6 for it, since they
 * copy the flags Link recorded, and Head comes last to chain the entries.
 */
#include "core/ProgramFolder.h"
#include "platform/ExecutableFormat.h"
#include "platform/MachineValues.h"

#include <QFile>
#include <QNetworkInterface>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

using namespace kovamind;

namespace {

// A list as getifaddrs() gives it: the link entries (with the interface index) first, then the
// addresses, an IPv4 alias under its label.
class TInterfaceList {
public:
    // Adds a link entry with the interface index and records the flags under the name, so later
    // address entries of that name or its aliases get the same flags.
    void Link(const char *name, int index, unsigned flags)
    {
        sockaddr_ll &link = links_.emplace_back();
        link.sll_family = AF_PACKET;
        link.sll_ifindex = index;
        Add(name, flags, reinterpret_cast<sockaddr *>(&link));
        flags_.push_back({name, flags});
    }
    // Flags come from the link of the name before any ':', so the alias eth0:1 is up and running
    // when eth0 is; a name without a Link gets flags 0.
    void V4(const char *name, const char *address)
    {
        sockaddr_in &v4 = v4_.emplace_back();
        v4.sin_family = AF_INET;
        inet_pton(AF_INET, address, &v4.sin_addr);
        Add(name, FlagsOf(name), reinterpret_cast<sockaddr *>(&v4));
    }
    void V6(const char *name, const char *address, unsigned scope = 0)
    {
        sockaddr_in6 &v6 = v6_.emplace_back();
        v6.sin6_family = AF_INET6;
        v6.sin6_scope_id = scope;
        inet_pton(AF_INET6, address, &v6.sin6_addr);
        Add(name, FlagsOf(name), reinterpret_cast<sockaddr *>(&v6));
    }
    // Chains the entries in the order they were added and returns the first, or nullptr when there
    // are none; it relinks on each call.
    const ifaddrs *Head()
    {
        for (size_t i = 0; i + 1 < entries_.size(); ++i)
            entries_[i].ifa_next = &entries_[i + 1];
        return entries_.empty() ? nullptr : &entries_.front();
    }

private:
    void Add(const char *name, unsigned flags, sockaddr *address)
    {
        // emplace_back value-initialises the entry, so the last ifa_next and every field not set
        // here, such as the netmask, stay null.
        ifaddrs &entry = entries_.emplace_back();
        // ifaddrs holds a non-const name; the caller's string must outlive the list, as the
        // literals used below do.
        entry.ifa_name = const_cast<char *>(name);
        entry.ifa_flags = flags;
        entry.ifa_addr = address;
    }
    unsigned FlagsOf(const char *name) const
    {
        const QByteArray base = QByteArray(name).split(':').first();
        for (const auto &f : flags_)
            if (base == f.first)
                return f.second;
        return 0;
    }
    // Deques keep earlier elements in place on emplace_back, so the sockaddr pointers stored in
    // entries stay valid as more are added.
    std::deque<ifaddrs> entries_;
    std::deque<sockaddr_ll> links_;
    std::deque<sockaddr_in> v4_;
    std::deque<sockaddr_in6> v6_;
    std::vector<std::pair<QByteArray, unsigned>> flags_;
};

} // namespace

// ChooseMachineIP keeps the stored address only when an adapter lists it; otherwise it takes the
// first address of the last adapter that has one, and with no addresses at all it returns the
// stored value, even an empty one. A stored IPv6 address is not matched although wired lists
// fe80::1.
TEST(MachineIP, StoredAddressWinsWhileAnAdapterHasIt)
{
    const TNetworkAdapter wired{QStringLiteral("eth0"),
                                {QStringLiteral("192.168.1.20"), QStringLiteral("fe80::1")}};
    const TNetworkAdapter wifi{QStringLiteral("wlan0"),
                               {QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.8")}};
    const TNetworkAdapter bare{QStringLiteral("tun0"), {}};
    const struct {
        const char *what;
        QString stored;
        QList<TNetworkAdapter> adapters;
        QString expected;
    } cases[] = {
        {"stored address on the second adapter",
         QStringLiteral("10.0.0.8"),
         {wired, wifi},
         QStringLiteral("10.0.0.8")},
        {"stored address on the first adapter",
         QStringLiteral("192.168.1.20"),
         {wired, wifi},
         QStringLiteral("192.168.1.20")},
        {"stored address gone: first of the last adapter",
         QStringLiteral("172.16.0.1"),
         {wired, wifi},
         QStringLiteral("10.0.0.7")},
        {"nothing stored", QString(), {wired}, QStringLiteral("192.168.1.20")},
        {"adapters without addresses keep the stored one",
         QStringLiteral("172.16.0.1"),
         {bare},
         QStringLiteral("172.16.0.1")},
        {"no adapters, nothing stored", QString(), {}, QString()},
        {"an IPv6 stored address is never matched",
         QStringLiteral("fe80::1"),
         {wired},
         QStringLiteral("192.168.1.20")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChooseMachineIP(c.stored, c.adapters), c.expected) << c.what;
}

TEST(NetworkAdapters, ReadFromTheInterfaceList)
{
    // Only eth0, wlan1 and tun0 are up, running and not loopback; wlan0 lacks IFF_RUNNING and
    // docker0 lacks IFF_UP.
    const unsigned running = IFF_UP | IFF_RUNNING;
    TInterfaceList list;
    list.Link("lo", 1, running | IFF_LOOPBACK);
    list.Link("wlan1", 5, running);
    list.Link("eth0", 2, running);
    list.Link("wlan0", 3, IFF_UP);        // no carrier
    list.Link("docker0", 4, IFF_RUNNING); // down
    list.Link("tun0", 6, running);        // no addresses
    list.V4("lo", "127.0.0.1");
    list.V4("wlan1", "10.0.0.7");
    list.V4("eth0", "192.168.1.20");
    list.V4("eth0:1", "192.168.1.21");
    list.V4("wlan0", "10.9.9.9");
    list.V4("docker0", "172.17.0.1");
    list.V6("lo", "::1");
    list.V6("eth0", "fe80::1", 2);
    list.V6("wlan1", "fd00:0:0:0:0:0:0:7");
    list.V6("eth0", "2001:db8::20");

    // Adapters come out by interface index (eth0 2, wlan1 5, tun0 6), not in link order, each with
    // IPv4 before IPv6 and the eth0:1 alias merged into eth0.
    const QList<TNetworkAdapter> adapters = AdaptersFromInterfaceList(list.Head());
    ASSERT_EQ(adapters.size(), 3);
    EXPECT_EQ(adapters[0].name, QStringLiteral("eth0"));
    EXPECT_EQ(adapters[0].addresses,
              (QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("192.168.1.21"),
                           QStringLiteral("fe80::1"), QStringLiteral("2001:db8::20")}));
    EXPECT_EQ(adapters[1].name, QStringLiteral("wlan1"));
    // IPv6 text is in short form: fd00:0:0:0:0:0:0:7 becomes fd00::7, and fe80::1 with scope 2
    // shows no scope suffix.
    EXPECT_EQ(adapters[1].addresses, (QStringList{QStringLiteral("10.0.0.7"), QStringLiteral("fd00::7")}));
    EXPECT_EQ(adapters[2].name, QStringLiteral("tun0"));
    EXPECT_TRUE(adapters[2].addresses.isEmpty());
    // An alias address counts as held by eth0; with nothing stored the choice is wlan1's first
    // address, because tun0, the last adapter, has none.
    EXPECT_EQ(ChooseMachineIP(QStringLiteral("192.168.1.21"), adapters), QStringLiteral("192.168.1.21"));
    EXPECT_EQ(ChooseMachineIP(QString(), adapters), QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(AdaptersFromInterfaceList(nullptr).isEmpty());
}

// What this machine has, read as Qt's network module reads it.
TEST(NetworkAdapters, TheSameAsQtsNetworkModuleReadsThem)
{
    // Builds the expected list by the same rules through QNetworkInterface: up, running, not
    // loopback, IPv4 before IPv6 and scope ids dropped; the adapter order must match as well.
    QList<TNetworkAdapter> expected;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        TNetworkAdapter adapter{nic.name(), {}};
        QStringList v6;
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                adapter.addresses.append(address.toString());
            } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
                address.setScopeId(QString());
                v6.append(address.toString());
            }
        }
        adapter.addresses.append(v6);
        expected.append(adapter);
    }
    const QList<TNetworkAdapter> adapters = EnabledNetworkAdapters();
    ASSERT_EQ(adapters.size(), expected.size());
    for (qsizetype i = 0; i < adapters.size(); ++i) {
        EXPECT_EQ(adapters[i].name, expected[i].name);
        EXPECT_EQ(adapters[i].addresses, expected[i].addresses) << expected[i].name.toStdString();
    }
}

TEST(MachineIdentity, FormAndStability)
{
    // A 32-digit id with a trailing newline is split 8-4-4-4-12 and upper-cased; one already in
    // that form is only upper-cased.
    EXPECT_EQ(MachineIdAsGuid(QStringLiteral("0123456789abcdef0123456789abcdef\n")),
              QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF"));
    EXPECT_EQ(MachineIdAsGuid(QStringLiteral("4c4c4544-0042-3510-8052-b4c04f4e4d32")),
              QStringLiteral("4C4C4544-0042-3510-8052-B4C04F4E4D32"));
    EXPECT_EQ(MachineIdentityFrom(QStringLiteral("U"), QStringLiteral("P")), QStringLiteral("U=P"));
    EXPECT_TRUE(MachineIdentityFrom(QString(), QString()).isEmpty());

    // Two calls must agree, and a non-empty identity holds exactly one '=', as MachineIdentityFrom
    // builds it.
    const QString identity = GetMachineIdentity();
    EXPECT_EQ(identity, GetMachineIdentity());
    if (!identity.isEmpty())
        EXPECT_EQ(identity.count(QLatin1Char('=')), 1);
    // Whatever the machine offers, reading adapters never fails.
    for (const TNetworkAdapter &adapter : EnabledNetworkAdapters())
        EXPECT_FALSE(adapter.name.isEmpty());
}

TEST(ExecutableFormat, OnlyExecutablesOfThisMachineCount)
{
    // Executables have no suffix on this platform, and the running test program must pass the
    // check itself.
    EXPECT_TRUE(ExecutableSuffix().isEmpty());
    QString reason;
    EXPECT_TRUE(IsExecutableForThisPlatform(ProgramFilePath(), &reason)) << reason.toStdString();

    QTemporaryDir dir;
    QFile self(ProgramFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray head = self.read(4096);
    QByteArray otherMachine = head;
    otherMachine[18] = char(otherMachine[18] ^ 0x55); // e_machine
    QByteArray otherClass = head;
    // Byte 4 is the ELF class; swapping 1 and 2 switches between 32- and 64-bit, so this copy of
    // the program's header differs in that field alone.
    otherClass[4] = char(otherClass[4] == 2 ? 1 : 2);
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {{"text", "#!/bin/sh\necho hi\n"},
                 {"short", "\x7F"
                           "EL"},
                 {"machine", otherMachine},
                 {"class", otherClass},
                 {"pe", QByteArray("MZ") + QByteArray(200, '\0')}};
    // Each file must be rejected with a reason; clearing reason first makes the checked text come
    // from this call.
    for (const auto &c : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        reason.clear();
        EXPECT_FALSE(IsExecutableForThisPlatform(path, &reason)) << c.name;
        EXPECT_FALSE(reason.isEmpty()) << c.name;
    }
}
