/*
 * Starts the sandbox in a temporary folder and checks it from outside. An HTTPS request that
 * trusts only the sandbox's CA file reaches it, and its client settings files get written. The
 * delay the sandbox puts on recognition engine answers is timed, including changes made while the
 * sandbox runs.
 */
#include "sandbox/Sandbox.h"
#include "sandbox/SandboxKeys.h"
#include "services/HttpClient.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Sandbox, StartsOnLoopbackWithItsOwnTrustedCertificate)
{
    QTemporaryDir dir;
    sandbox::TSandbox box;
    QString error;
    // Start fills error when it fails, so streaming it shows why a start failed.
    ASSERT_TRUE(box.Start({dir.path(), 0, 0}, &error)) << error.toStdString();
    kovamind::THttpRequest request;
    request.url = box.Context().HttpsUrl(QStringLiteral("/no-such-path"));
    request.caFile = box.CaFile();
    const kovamind::THttpResponse answer = kovamind::PerformHttp(request);
    EXPECT_TRUE(answer.completed) << answer.error.toStdString();
    // A 404 for an unknown path still shows the TLS handshake succeeded with the sandbox's own CA,
    // because the request completed rather than stopping at the certificate.
    EXPECT_EQ(answer.status, 404);
    ASSERT_TRUE(box.WriteClientFiles(dir.path() + QStringLiteral("/client")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/client/Kovamind.defaults.ini")));
}

// The engines' answer delay: every engine answer (a refusal too) waits until the delay has passed
// since its request came in; the Filora file service and the sandbox's own pages do not wait.
TEST(Sandbox, RecognitionEnginesHoldTheirAnswersForTheSetDelay)
{
    QTemporaryDir dir;
    sandbox::TSandbox box;
    QString error;
    ASSERT_TRUE(box.Start({dir.path(), 0, 0, 1500}, &error)) << error.toStdString();
    // Posts an empty JSON body over plain HTTP and returns the status, storing in elapsedMs how
    // long the whole exchange took.
    const auto call = [&](const char *path, qint64 &elapsedMs) {
        kovamind::THttpRequest request;
        request.method = "POST";
        request.url = box.Context().HttpUrl(QString::fromLatin1(path));
        request.body = "{}";
        request.hasBody = true;
        QElapsedTimer timer;
        timer.start();
        const kovamind::THttpResponse answer = kovamind::PerformHttp(request);
        elapsedMs = timer.elapsed();
        EXPECT_TRUE(answer.completed) << answer.error.toStdString();
        return answer.status;
    };
    qint64 ms = 0;
    for (const char *path :
         {sandbox::kKovamindEnginePath, sandbox::kOpenAIEnginePath, sandbox::kFiloraEnginePath}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(call(path, ms), 401); // no key: refused, after the delay
        EXPECT_GE(ms, 1500);
    }
    // The delay changes on a running sandbox: the next call waits at least 3000 ms, and a delay of
    // 0 brings the wait back under that bound.
    box.SetEngineDelay(3000);
    EXPECT_EQ(call(sandbox::kKovamindEnginePath, ms), 401);
    EXPECT_GE(ms, 3000);
    box.SetEngineDelay(0);
    EXPECT_EQ(call(sandbox::kKovamindEnginePath, ms), 401);
    EXPECT_LT(ms, 3000);
}
