#include "core/IniFile.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace kovamind;

// The defaults file that ships beside the program points at reserved example hosts only (a site
// puts its own addresses there) and carries credentials of the lengths the services expect.
TEST(ShippedDefaults, AddressesAreReservedExampleHostsAndTheClientWordHasItsLength)
{
    const TIniFile ini(QStringLiteral(KOVAMIND_SOURCE_DIR) + QStringLiteral("/app/Kovamind.defaults.ini"));
    const char *addressKeys[] = {"IAMServiceURL",
                                 "FiloraQABaseURL",
                                 "KnowledgeServiceBaseURL",
                                 "PlatformServerSecureBase",
                                 "PlatformServerPlainBase",
                                 "PatchServiceBaseURL",
                                 "KnowledgeServiceSecureBase",
                                 "KnowledgeServicePlainBase"};
    for (const char *key : addressKeys) {
        const QString value = ini.Read(QStringLiteral("Defaults"), QString::fromLatin1(key));
        const QUrl url(value);
        EXPECT_TRUE(url.isValid() && url.host().endsWith(QStringLiteral(".example")))
            << key << " = " << value.toStdString();
    }
    EXPECT_EQ(ini.Read(QStringLiteral("Defaults"), QStringLiteral("PlatformClientWord")).size(), 12);
}
