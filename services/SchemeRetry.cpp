#include "services/SchemeRetry.h"

#include "core/Defaults.h"

namespace kovamind {

bool RetriesOnOtherAddress(const THttpResponse &first, bool firstSecure, QString &why)
{
    why.clear();
    if ((first.completed && !first.body.isEmpty()) || first.status == 200)
        return false;
    if (!firstSecure)
        return true; // the retry goes to the secure address
    if (first.tlsFailed) {
        why = QStringLiteral("安全連線失敗，不改用未加密連線重送：") + first.error;
        return false;
    }
    if (DefaultSetting(QStringLiteral("PlainRetry"), QStringLiteral("1")).trimmed() == QLatin1String("0")) {
        why = QStringLiteral("網站設定不允許改用未加密連線重送");
        return false;
    }
    return true;
}

} // namespace kovamind
