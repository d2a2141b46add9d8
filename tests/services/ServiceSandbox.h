#pragma once

#include "core/Defaults.h"
#include "core/ProcessValues.h"
#include "platform/Registry.h"
#include "sandbox/Sandbox.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"
#include "tests/common/TestSupport.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace servicetest {

// One sandbox per test program, started on first use on free loopback ports, with the client's
// defaults pointing at it.
class SharedSandbox final {
public:
    static SharedSandbox &Get()
    {
        static SharedSandbox instance;
        return instance;
    }
    sandbox::TSandbox &Box() { return box_; }
    sandbox::TSandboxContext &Ctx() { return box_.Context(); }

    // Client defaults and CA of the sandbox, plus process values as LoadSettings would fill them.
    kovamind::TProcessValues Apply(const QMap<QString, QString> &extraDefaults = {})
    {
        QMap<QString, QString> defaults = Ctx().clientDefaults;
        for (auto it = extraDefaults.begin(); it != extraDefaults.end(); ++it)
            defaults.insert(it.key(), it.value());
        kovamind::SetDefaultsForTests(defaults);
        kovamind::SetHttpCAFile(box_.CaFile());
        kovamind::SetRegistryFilePath(QString());
        kovamind::TProcessValues v;
        const auto &s = Ctx().clientSettings;
        v.ServerServiceURLBySSL = s.value(QStringLiteral("ServerServiceURLBySSL"));
        v.ServerServiceURL = s.value(QStringLiteral("ServerServiceURL"));
        v.Token = QString::fromLatin1(QByteArray::fromBase64(s.value(QStringLiteral("Token")).toLatin1()));
        v.KBSAuthApp =
            QString::fromLatin1(QByteArray::fromBase64(s.value(QStringLiteral("KBSAuthApp")).toLatin1()));
        v.AuthApp =
            QString::fromLatin1(QByteArray::fromBase64(s.value(QStringLiteral("AuthApp")).toLatin1()));
        v.AcceptLanguage = QStringLiteral("zh-TW");
        v.FiloraKMOFileUpload = s.value(QStringLiteral("FiloraKMOFileUpload"));
        v.EMail = QStringLiteral("demo@kovamind.tw");
        return v;
    }

    // GET of a sandbox path, parsed.
    kovamind::ojson View(const QString &path)
    {
        kovamind::THttpRequest r;
        r.url = Ctx().HttpUrl(path);
        const auto answer = kovamind::PerformHttp(r);
        return kovamind::ParseJson(answer.body).value_or(kovamind::ojson());
    }

private:
    SharedSandbox()
    {
        QString error;
        started_ = box_.Start({dir_.path(), 0, 0}, &error);
        EXPECT_TRUE(started_) << error.toStdString();
    }
    QTemporaryDir dir_;
    sandbox::TSandbox box_;
    bool started_ = false;
};

// The requests a loopback server saw, once at least `n` are recorded (it records each just after
// answering it).
inline std::vector<testsupport::SeenRequest> SeenAtLeast(const testsupport::LoopbackServer &server, size_t n)
{
    for (int i = 0; i < 1000 && server.Requests().size() < n; ++i)
        QThread::msleep(5);
    return server.Requests();
}

inline QString U(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace servicetest
