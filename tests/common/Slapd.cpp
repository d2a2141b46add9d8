/*
 * Starts a private slapd for tests through the source tree's start and stop scripts, and reads its
 * ports and bind template from what the start script prints. The constructor either fills these
 * fields or sets error_. StartFront needs a started server. The destructor stops the front first,
 * then the server, then deletes the folder.
 */
#include "tests/common/Slapd.h"

#include "sandbox/Certificates.h"
#include "sandbox/DirectoryFront.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

// The environment variable, when set and not empty, wins over the compiled-in fallback.
QString SourceDir()
{
    const QString fromEnv = qEnvironmentVariable("KOVAMIND_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(KOVAMIND_SOURCE_DIR_FALLBACK) : fromEnv;
}

SlapdServer::SlapdServer()
{
    QTemporaryDir parent(QDir::tempPath() + QStringLiteral("/kovamind-slapd-XXXXXX"));
    // The folder is kept after this object goes; the destructor deletes it once slapd-stop has
    // run.
    parent.setAutoRemove(false);
    if (!parent.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    dir_ = parent.path();
    // Certificates of a CA of its own, so the directory also speaks StartTLS and LDAPS.
    const sandbox::TCertificateFiles certs = sandbox::EnsureCertificateFiles(dir_ + QStringLiteral("/tls"));
    caFile_ = certs.caFile;
    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SLAPD_TLS_CA"), certs.caFile);
    environment.insert(QStringLiteral("SLAPD_TLS_CERT"), certs.certFile);
    environment.insert(QStringLiteral("SLAPD_TLS_KEY"), certs.keyFile);
    start.setProcessEnvironment(environment);
    start.start(SourceDir() + QStringLiteral("/scripts/slapd-start"), {dir_});
    // A time-out, crash or non-zero exit leaves port_ at 0, so Started() is false. dir_ is already
    // set, so the destructor still stops the server and deletes the folder.
    if (!start.waitForFinished(60000) || start.exitStatus() != QProcess::NormalExit ||
        start.exitCode() != 0) {
        error_ = QString::fromLocal8Bit(start.readAllStandardError());
        return;
    }
    const QStringList lines = QString::fromLocal8Bit(start.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Each mid() skips its prefix: SLAPD_PORT= is 11 characters, so SLAPD_PORT=38911 gives
        // 38911. The 15 and 20 are the lengths of the other two prefixes.
        if (line.startsWith(QLatin1String("SLAPD_PORT=")))
            port_ = line.mid(11).trimmed().toInt();
        else if (line.startsWith(QLatin1String("SLAPD_TLS_PORT=")))
            tlsPort_ = line.mid(15).trimmed().toInt();
        else if (line.startsWith(QLatin1String("SLAPD_BIND_TEMPLATE=")))
            bindTemplate_ = line.mid(20).trimmed();
    }
    if (port_ <= 0)
        error_ = QStringLiteral("slapd-start printed no port");
}

int SlapdServer::StartFront()
{
    if (front_)
        return front_->Port();
    if (!Started())
        return 0;
    auto front = std::make_unique<sandbox::TDirectoryFront>();
    const QStringList accounts =
        sandbox::LdifAccountNamesFromFile(SourceDir() + QStringLiteral("/sandbox/ldap/seed.ldif"));
    // On failure front_ stays empty, so a later call tries again.
    if (!front->Start(QStringLiteral("127.0.0.1"), port_, accounts, &error_))
        return 0;
    front_ = std::move(front);
    return front_->Port();
}

SlapdServer::~SlapdServer()
{
    front_.reset();
    if (dir_.isEmpty())
        return;
    QProcess stop;
    stop.start(SourceDir() + QStringLiteral("/scripts/slapd-stop"), {dir_});
    // The result of the wait is not checked; the folder is deleted either way.
    stop.waitForFinished(30000);
    if (QDir(dir_).exists())
        QDir(dir_).removeRecursively();
}

} // namespace testsupport
