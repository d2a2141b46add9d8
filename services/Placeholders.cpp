/*
 * Expands "%%"-marked placeholders in templates from a name/value table in one left-to-right scan,
 * and builds the process-wide table from TProcessValues. StampSubmissionTime fills the date, time,
 * timestamp and GUID values that the table then inserts.
 */
#include "services/Placeholders.h"

#include <QUuid>

namespace kovamind {

QString FillPlaceholders(const QString &templ, const TPlaceholderTable &table)
{
    const QLatin1StringView mark("%%");
    QString out;
    out.reserve(templ.size());
    qsizetype pos = 0;
    // Each "%%" either consumes a matching name and emits its value or emits one "%" and moves one
    // character on, so the scan always advances. For "100%%%UserID%%" with UserID u7, the "%%" at
    // index 3 matches nothing, giving "%", and the one at 4 matches, giving "100%u7".
    while (pos < templ.size()) {
        const qsizetype at = templ.indexOf(mark, pos);
        if (at < 0) {
            out.append(QStringView(templ).mid(pos));
            break;
        }
        out.append(QStringView(templ).mid(pos, at - pos));
        const QStringView here = QStringView(templ).mid(at);
        bool replaced = false;
        for (const auto &[name, value] : table) {
            if (here.startsWith(name)) {
                out.append(value);
                // The scan continues after the name in the template; the appended value is never
                // scanned again.
                pos = at + name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out.append(QLatin1Char('%'));
            pos = at + 1;
        }
    }
    return out;
}

QString ExpandPlaceholders(const QString &templ, const TProcessValues &v)
{
    // Table order decides which name wins where two could start at the same place.
    return FillPlaceholders(templ, {
                                       {QStringLiteral("%%EngineAppKey%%"), v.EngineAppKey},
                                       {QStringLiteral("%%UserID%%"), v.ERPUserID},
                                       {QStringLiteral("%%CompanyId%%"), v.CompanyID},
                                       {QStringLiteral("%%CompanyID%%"), v.CompanyID},
                                       {QStringLiteral("%%DatabaseID%%"), v.DatabaseID},
                                       {QStringLiteral("%%EMail%%"), v.EMail},
                                       {QStringLiteral("%%IP%%"), v.IPAddress},
                                       {QStringLiteral("%%ServiceName%%"), v.ServiceName},
                                       {QStringLiteral("%%NowDate%%"), v.NowDate},
                                       {QStringLiteral("%%NowTime%%"), v.NowTime},
                                       {QStringLiteral("%%TimeStamp%%"), v.TimeStamp},
                                       {QStringLiteral("%%GUID%%"), v.GUID},
                                       {QStringLiteral("%%ProductAppKey%%"), v.ProductAppKey},
                                       {QStringLiteral("%%SeqNo%%"), v.SeqNo},
                                   });
}

QString ExpandPlaceholders(const QString &templ)
{
    return ExpandPlaceholders(templ, ProcessValues());
}

QString NewRegistryGuid()
{
    const QUuid id = QUuid::createUuid();
    // A null UUID gives an empty text, which StampSubmissionTime replaces with the timestamp.
    if (id.isNull())
        return {};
    return id.toString(QUuid::WithBraces).toUpper();
}

void StampSubmissionTime(TProcessValues &values, const QDateTime &now)
{
    values.NowDate = now.toString(QStringLiteral("yyyyMMdd"));
    values.NowTime = now.toString(QStringLiteral("HHmmss"));
    // Seventeen digits: date, time and milliseconds.
    values.TimeStamp = now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    values.GUID = NewRegistryGuid();
    // The fallback keeps GUID from ever being empty.
    if (values.GUID.isEmpty())
        values.GUID = values.TimeStamp;
}

}  // namespace kovamind
