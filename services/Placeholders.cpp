#include "services/Placeholders.h"

#include <QUuid>

#include <array>

namespace kovamind {

QString ExpandPlaceholders(const QString &templ, const TProcessValues &v)
{
    // Table order decides which name wins where two could start at the same place.
    const std::array<std::pair<QLatin1StringView, const QString *>, 14> table{{
        {QLatin1StringView("%%EngineAppKey%%"), &v.EngineAppKey},
        {QLatin1StringView("%%UserID%%"), &v.ERPUserID},
        {QLatin1StringView("%%CompanyId%%"), &v.CompanyID},
        {QLatin1StringView("%%CompanyID%%"), &v.CompanyID},
        {QLatin1StringView("%%DatabaseID%%"), &v.DatabaseID},
        {QLatin1StringView("%%EMail%%"), &v.EMail},
        {QLatin1StringView("%%IP%%"), &v.IPAddress},
        {QLatin1StringView("%%ServiceName%%"), &v.ServiceName},
        {QLatin1StringView("%%NowDate%%"), &v.NowDate},
        {QLatin1StringView("%%NowTime%%"), &v.NowTime},
        {QLatin1StringView("%%TimeStamp%%"), &v.TimeStamp},
        {QLatin1StringView("%%GUID%%"), &v.GUID},
        {QLatin1StringView("%%ProductAppKey%%"), &v.ProductAppKey},
        {QLatin1StringView("%%SeqNo%%"), &v.SeqNo},
    }};
    const QLatin1StringView mark("%%");

    QString out;
    out.reserve(templ.size());
    qsizetype pos = 0;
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
                out.append(*value);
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

QString ExpandPlaceholders(const QString &templ)
{
    return ExpandPlaceholders(templ, ProcessValues());
}

QString NewRegistryGuid()
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return {};
    return id.toString(QUuid::WithBraces).toUpper();
}

void StampSubmissionTime(TProcessValues &values, const QDateTime &now)
{
    values.NowDate = now.toString(QStringLiteral("yyyyMMdd"));
    values.NowTime = now.toString(QStringLiteral("HHmmss"));
    values.TimeStamp = now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    values.GUID = NewRegistryGuid();
    if (values.GUID.isEmpty())
        values.GUID = values.TimeStamp;
}

}  // namespace kovamind
