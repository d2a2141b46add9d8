/*
 * Collects machine values from Linux sources: an identity text built from the installation's
 * machine id and a processor id, and the network adapters with their addresses.
 * AdaptersFromInterfaceList folds the getifaddrs entries into one record per interface, orders the
 * records by index and keeps those that are up, running and not loopback. ChooseMachineIP and
 * FirstUsableIPv4 then pick an address from that list. The Get functions supply live system values
 * to the pure functions, which tests can call directly.
 */
#include "platform/MachineValues.h"

#include <QFile>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kovamind {
namespace {

// Answers the first line, at most 255 bytes, trimmed of its line break and spaces; empty when the
// file cannot be opened or the line is blank.
QString FirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine(256)).trimmed();
}

QString MachineUuid()
{
    // The installation's machine id is readable by every user, so the text does not depend on who
    // runs the program; the DMI uuid (root only on most systems) is the fallback.
    for (const char *path :
         {"/etc/machine-id", "/var/lib/dbus/machine-id", "/sys/class/dmi/id/product_uuid"}) {
        // The first source with a non-empty first line decides, and an unreadable file falls
        // through to the next one.
        const QString id = FirstLine(QString::fromLatin1(path));
        if (!id.isEmpty())
            return MachineIdAsGuid(id);
    }
    return {};
}

QString ProcessorId()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Gives the leaf 1 words as 16 upper-case hex digits, edx first: edx 0xFF and eax 0x1A2B give
    // 000000FF00001A2B. Empty when leaf 1 cannot be read.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return QStringLiteral("%1%2")
            .arg(edx, 8, 16, QLatin1Char('0'))
            .arg(eax, 8, 16, QLatin1Char('0'))
            .toUpper();
    return {};
#else
    // Other processors: the identifying lines of /proc/cpuinfo.
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString id;
    // Joins the listed values with 0x removed, upper-cased, and stops at the first CPU revision or
    // Serial line, so only the first processor block counts: 0x12, 0x3, 0xabc and 4 give 123ABC4.
    for (const QString &line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("CPU implementer") || name == QLatin1String("CPU variant") ||
            name == QLatin1String("CPU part") || name == QLatin1String("CPU revision") ||
            name == QLatin1String("Serial")) {
            id += line.section(QLatin1Char(':'), 1).trimmed().remove(QStringLiteral("0x")).toUpper();
            if (name == QLatin1String("CPU revision") || name == QLatin1String("Serial"))
                break;
        }
    }
    return id;
#endif
}

} // namespace

QString MachineIdAsGuid(const QString &machineId)
{
    const QString id = machineId.trimmed().toUpper();
    // Only exactly 32 hex digits are regrouped 8-4-4-4-12: 0123456789abcdef0123456789abcdef
    // becomes 01234567-89AB-CDEF-0123-456789ABCDEF. A dashed 36-character DMI uuid comes back
    // upper-cased only.
    const bool hex32 = id.size() == 32 && std::all_of(id.begin(), id.end(), [](QChar c) {
                           return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                                  (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
                       });
    if (!hex32)
        return id;
    return id.mid(0, 8) + QLatin1Char('-') + id.mid(8, 4) + QLatin1Char('-') + id.mid(12, 4) +
           QLatin1Char('-') + id.mid(16, 4) + QLatin1Char('-') + id.mid(20);
}

QString MachineIdentityFrom(const QString &uuid, const QString &processorId)
{
    // The separator stays even when one part is empty: an empty uuid with processor X gives =X.
    if (uuid.isEmpty() && processorId.isEmpty())
        return {};
    return uuid + QLatin1Char('=') + processorId;
}

QString GetMachineIdentity()
{
    return MachineIdentityFrom(MachineUuid(), ProcessorId());
}

QList<TNetworkAdapter> AdaptersFromInterfaceList(const ifaddrs *list)
{
    struct TInterface {
        QByteArray name;
        unsigned index = 0;
        unsigned flags = 0;
        QStringList v4;
        QStringList v6;
    };
    std::vector<TInterface> interfaces;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        // An IPv4 address with a label ("eth0:1") belongs to the interface before the colon (no
        // interface name holds one).
        QByteArray name(entry->ifa_name);
        if (const qsizetype colon = name.indexOf(':'); colon >= 0)
            name.truncate(colon);
        auto it = std::find_if(interfaces.begin(), interfaces.end(),
                               [&name](const TInterface &i) { return i.name == name; });
        if (it == interfaces.end()) {
            // The record keeps the flags of the first entry seen for the name; an index of 0 marks
            // one not yet known.
            interfaces.push_back({name, 0, entry->ifa_flags, {}, {}});
            it = interfaces.end() - 1;
        }
        const sockaddr *address = entry->ifa_addr;
        if (!address)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (address->sa_family == AF_PACKET) {
            // The link entry carries the interface index.
            it->index = unsigned(reinterpret_cast<const sockaddr_ll *>(address)->sll_ifindex);
        } else if (address->sa_family == AF_INET) {
            const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
            if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text))
                it->v4.append(QString::fromLatin1(text));
        } else if (address->sa_family == AF_INET6) {
            // The address alone: a link-local address's scope (the interface) is not part of it.
            const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
            if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text))
                it->v6.append(QString::fromLatin1(text));
        }
    }
    // An interface without a link entry gets its index by name. If that lookup fails, it keeps 0
    // and sorts first, and the stable sort keeps list order among equal indices.
    for (TInterface &i : interfaces)
        if (i.index == 0)
            i.index = ::if_nametoindex(i.name.constData());
    // The system's order of interfaces: by index.
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const TInterface &a, const TInterface &b) { return a.index < b.index; });

    QList<TNetworkAdapter> adapters;
    for (const TInterface &i : interfaces) {
        if (!(i.flags & IFF_UP) || !(i.flags & IFF_RUNNING) || (i.flags & IFF_LOOPBACK))
            continue;
        adapters.append({QString::fromLocal8Bit(i.name), i.v4 + i.v6});
    }
    return adapters;
}

QList<TNetworkAdapter> EnabledNetworkAdapters()
{
    ifaddrs *list = nullptr;
    // When getifaddrs fails, the answer is empty; the list is freed only after its contents have
    // been copied into Qt values.
    if (::getifaddrs(&list) != 0)
        return {};
    const QList<TNetworkAdapter> adapters = AdaptersFromInterfaceList(list);
    ::freeifaddrs(list);
    return adapters;
}

QString ChooseMachineIP(const QString &storedAddress, const QList<TNetworkAdapter> &adapters)
{
    QString result = storedAddress;
    for (const TNetworkAdapter &adapter : adapters) {
        if (adapter.addresses.isEmpty())
            continue;
        result = adapter.addresses.first();
        for (const QString &address : adapter.addresses) {
            if (address.split(QLatin1Char('.')).size() == 4 && address == storedAddress)
                return address;
        }
    }
    return result;
}

QString GetMachineIP(const QString &storedAddress)
{
    return ChooseMachineIP(storedAddress, EnabledNetworkAdapters());
}

QString FirstUsableIPv4(const QList<TNetworkAdapter> &adapters)
{
    for (const TNetworkAdapter &adapter : adapters) {
        for (const QString &text : adapter.addresses) {
            in_addr address{};
            if (::inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1)
                continue; // not an IPv4 address
            const quint32 host = ntohl(address.s_addr);
            if ((host >> 24) == 127 || (host >> 16) == 0xA9FE) // 127.0.0.0/8, 169.254.0.0/16
                continue;
            char canonical[INET_ADDRSTRLEN] = {};
            return QString::fromLatin1(::inet_ntop(AF_INET, &address, canonical, sizeof canonical));
        }
    }
    return {};
}

QString GetLocalAddress()
{
    // Not the resolver's address for the host name: that is 127.0.1.1 on many Linux machines.
    return FirstUsableIPv4(EnabledNetworkAdapters());
}

} // namespace kovamind
