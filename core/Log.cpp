#include "core/Log.h"

#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace kovamind {
namespace {
// Lines from the UI thread and the worker threads are written one at a time, so none is lost to
// a file held open by another writer of this process and none is interleaved with another.
std::mutex &LogMutex()
{
    static std::mutex m;
    return m;
}

std::atomic<void (*)()> gWriteObserver{nullptr};

QString DatePart(const QString &level, const QDate &date)
{
    if (level == QLatin1String("M"))
        return date.toString(QStringLiteral("yyyyMM"));
    if (level == QLatin1String("Y"))
        return date.toString(QStringLiteral("yyyy"));
    return date.toString(QStringLiteral("yyyyMMdd"));
}
}  // namespace

QString LogFilePath(const QString &module, const QString &level, const QDateTime &when)
{
    QString name = QStringLiteral("Alert_") + module + QLatin1Char('_') + DatePart(level, when.date());
    if (!module.contains(QLatin1Char('.')))
        name += QStringLiteral(".log");
    return LocalFilesFolder() + QStringLiteral("/Log/") + name;
}

void SetLogWriteObserverForTests(void (*observer)())
{
    gWriteObserver = observer;
}

bool WriteLog(const QString &module, const QString &message, const QString &level)
{
    try {
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray line = (QLatin1Char('[') + now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz"))
                                 + QStringLiteral("] ") + message + QStringLiteral("\r\n"))
                                    .toUtf8();
        const QString path = LogFilePath(module, level, now);

        std::lock_guard<std::mutex> lock(LogMutex());
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        QFile file(path);
        // A new file is readable by the user only: lines name accounts, addresses and services.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
        if (void (*observer)() = gWriteObserver.load())
            observer();
        const bool written = file.write(line) == line.size();
        file.close();
        return written && file.error() == QFileDevice::NoError;
    } catch (...) {
        return false;
    }
}

}  // namespace kovamind
