#include "app/UpdateGate.h"

#include "core/Log.h"

#include <QString>

#include <exception>

namespace kovamind {
namespace {

// Runs one step; false (with a log line) when it raised.
template <typename Step> bool Guarded(const char *name, Step &&step)
{
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Kovamind"),
                 QStringLiteral("[更新檢查]") + QString::fromLatin1(name) +
                     QStringLiteral("失敗，繼續啟動：") + QString::fromUtf8(e.what()),
                 QStringLiteral("D"));
    } catch (...) {
        WriteLog(QStringLiteral("Kovamind"),
                 QStringLiteral("[更新檢查]") + QString::fromLatin1(name) + QStringLiteral("失敗，繼續啟動"),
                 QStringLiteral("D"));
    }
    return false;
}

} // namespace

bool RunUpdateGate(bool updateMarker, bool handOffFile, const TUpdateGateSteps &steps)
{
    if (steps.checkDownloadFile)
        Guarded("CheckDownloadFile", steps.checkDownloadFile);
    if (!updateMarker) {
        bool handedOver = false;
        if (steps.runUpdateCheck)
            Guarded("UpdateCheck", [&] { handedOver = steps.runUpdateCheck(); });
        return handedOver;
    }
    if (!handOffFile)
        return false; // the marker in the regular program is ignored
    // The regular program is started even when replacing it failed; only when it cannot be
    // started does this process go on to the user interface itself.
    if (steps.selfUpdate)
        Guarded("SelfUpdate", steps.selfUpdate);
    if (!steps.startRegular)
        return true;
    return Guarded("CallKovamind", steps.startRegular);
}

} // namespace kovamind
