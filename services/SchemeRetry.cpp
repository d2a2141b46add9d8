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
    // Off unless the site turns it on: whoever can refuse one secure connection would otherwise
    // get the token, the client word and the user's data in clear.
    if (DefaultSetting(QStringLiteral("PlainRetry"), QStringLiteral("0")).trimmed() != QLatin1String("1")) {
        why = QStringLiteral("未開啟改用未加密連線重送（PlainRetry），不以 http 重送");
        return false;
    }
    return true;
}

} // namespace kovamind
