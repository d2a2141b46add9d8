#include "sandbox/Sandbox.h"
#include "services/HttpClient.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Sandbox, StartsOnLoopbackWithItsOwnTrustedCertificate)
{
    QTemporaryDir dir;
    sandbox::TSandbox box;
    QString error;
    ASSERT_TRUE(box.Start({dir.path(), 0, 0}, &error)) << error.toStdString();
    kovamind::THttpRequest request;
    request.url = box.Context().HttpsUrl(QStringLiteral("/no-such-path"));
    request.caFile = box.CaFile();
    const kovamind::THttpResponse answer = kovamind::PerformHttp(request);
    EXPECT_TRUE(answer.completed) << answer.error.toStdString();
    EXPECT_EQ(answer.status, 404);
    ASSERT_TRUE(box.WriteClientFiles(dir.path() + QStringLiteral("/client")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/client/Kovamind.defaults.ini")));
}
