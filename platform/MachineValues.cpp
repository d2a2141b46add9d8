#include "platform/MachineValues.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kovamind {
namespace {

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
    if (uuid.isEmpty() && processorId.isEmpty())
        return {};
    return uuid + QLatin1Char('=') + processorId;
}

QString GetMachineIdentity()
{
    return MachineIdentityFrom(MachineUuid(), ProcessorId());
}

QList<TNetworkAdapter> EnabledNetworkAdapters()
{
    QList<TNetworkAdapter> adapters;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nic : interfaces) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        TNetworkAdapter adapter;
        adapter.name = nic.name();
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
        adapters.append(adapter);
    }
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
            const QHostAddress address(text);
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() ||
                address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16))
                continue;
            return address.toString();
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
