/*
 * Prepares the values the start needs. InitialiseSiteConfiguration runs first in the start: it
 * loads the site defaults, logs any missing key words, and points web calls at a CA file.
 * LoadStartValues runs later, when the main window is built. It fills the shared process values in
 * a fixed order: machine identity, IP address, settings, and last the launch arguments, so these
 * are applied after the settings file is loaded.
 */
#include "app/StartValues.h"

#include "app/StartArguments.h"
#include "core/Crypto.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "platform/MachineValues.h"
#include "services/HttpClient.h"

#include <QFileInfo>

namespace kovamind {

void InitialiseSiteConfiguration()
{
    ReloadDefaults();
    // Missing key words are logged as one line, joined with an enumeration comma; the start
    // carries on either way.
    const QStringList missing = MissingSiteKeyWords();
    if (!missing.isEmpty())
        WriteLog(QStringLiteral("Kovamind"),
                 QStringLiteral("[100]網站預設值缺少") + missing.join(QStringLiteral("、")) +
                     QStringLiteral("，不會儲存密碼"),
                 QStringLiteral("D"));
    // A CA path that is blank after trimming, or that names no existing file, is skipped, and
    // SetHttpCAFile is not called.
    const QString caFile = ReadSetting(QStringLiteral("Setting"), QStringLiteral("CAFile")).trimmed();
    if (!caFile.isEmpty() && QFileInfo::exists(caFile))
        SetHttpCAFile(caFile);
}

// store is cleared first, so every return leaves it defined. An empty chosen address returns a
// time stamp and never stores it. Otherwise store is set when nothing is stored yet or the stored
// address differs. For example, chosen A with stored B returns A and stores it; chosen A with
// stored A returns A without storing.
QString MachineIPOrTimeStamp(const QString &chosen, const QString &stored, const QDateTime &now, bool *store)
{
    *store = false;
    if (chosen.isEmpty())
        return now.toString(QStringLiteral("yyyyMMddHHmmss"));
    *store = stored.isEmpty() || chosen != stored;
    return chosen;
}

void LoadStartValues(const QStringList &arguments, const QDateTime &now)
{
    TProcessValues &v = ProcessValues();
    // A machine without readable ids still starts: the time stamp stands in, as for the address.
    v.MachineIdentity = GetMachineIdentity();
    // With no readable identity, the same "yyyyMMddHHmmss" stamp of now is used, so identity and
    // address can share one stamp.
    if (v.MachineIdentity.isEmpty())
        v.MachineIdentity = now.toString(QStringLiteral("yyyyMMddHHmmss"));

    const QString stored = ReadSetting(QStringLiteral("Setting"), QStringLiteral("IPAddress"));
    bool store = false;
    v.IPAddress = MachineIPOrTimeStamp(GetMachineIP(stored), stored, now, &store);
    if (store)
        WriteSetting(QStringLiteral("Setting"), QStringLiteral("IPAddress"), v.IPAddress);

    LoadSettings();
    ApplyStartArguments(arguments, now);
}

} // namespace kovamind
