#include "sandbox/Certificates.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString dataFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + QStringLiteral("/sandbox-data");
    const sandbox::TCertificateFiles files = sandbox::EnsureCertificateFiles(dataFolder);
    std::printf("CAFile=%s\n", qPrintable(files.caFile));
    return 0;
}
