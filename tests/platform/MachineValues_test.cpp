#include "core/ProgramFolder.h"
#include "platform/ExecutableFormat.h"
#include "platform/MachineValues.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;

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

TEST(MachineIdentity, FormAndStability)
{
    EXPECT_EQ(MachineIdAsGuid(QStringLiteral("0123456789abcdef0123456789abcdef\n")),
              QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF"));
    EXPECT_EQ(MachineIdAsGuid(QStringLiteral("4c4c4544-0042-3510-8052-b4c04f4e4d32")),
              QStringLiteral("4C4C4544-0042-3510-8052-B4C04F4E4D32"));
    EXPECT_EQ(MachineIdentityFrom(QStringLiteral("U"), QStringLiteral("P")), QStringLiteral("U=P"));
    EXPECT_TRUE(MachineIdentityFrom(QString(), QString()).isEmpty());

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
