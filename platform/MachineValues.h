#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct ifaddrs;

namespace kovamind {

// One enabled network adapter with its addresses in the system's order (IPv4 before IPv6).
struct TNetworkAdapter final {
    QString name;
    QStringList addresses;
};

// The machine identity: UUID "=" ProcessorId. On Linux the UUID is the machine id of the
// installation (/etc/machine-id, else the board's DMI product uuid) in GUID form and the
// processor id is the CPUID signature and feature words; the same machine always gives the same
// text. Empty when neither part can be read.
QString GetMachineIdentity();
// The two parts, joined as GetMachineIdentity does (exposed for tests).
QString MachineIdentityFrom(const QString &uuid, const QString &processorId);
// A 32-digit machine id written as an upper-case GUID; other texts are upper-cased as they are.
QString MachineIdAsGuid(const QString &machineId);

// The adapters that are up and running, loopback excluded, in the order of their interface index;
// each one's IPv4 addresses before its IPv6 ones (without scope), as inet_ntop writes them.
QList<TNetworkAdapter> EnabledNetworkAdapters();
// The same from a list as getifaddrs() gives it (exposed for tests).
QList<TNetworkAdapter> AdaptersFromInterfaceList(const ifaddrs *list);
// The IP address rule: the stored address wins while some adapter still has it, otherwise the
// first address of the last adapter with addresses; the stored address when there is none.
QString ChooseMachineIP(const QString &storedAddress, const QList<TNetworkAdapter> &adapters);
QString GetMachineIP(const QString &storedAddress);
// The first IPv4 address of the adapters, in order, that is neither loopback (127.0.0.0/8) nor
// link-local (169.254.0.0/16); empty when there is none.
QString FirstUsableIPv4(const QList<TNetworkAdapter> &adapters);
// This machine's address for the company network rule of the directory sign-in: FirstUsableIPv4
// of the adapters that are up (loopback adapters excluded).
QString GetLocalAddress();

} // namespace kovamind
