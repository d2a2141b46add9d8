/*
 * Turns a typed password into its stored digest and copies the profile's edits into the user
 * record; the digest comes first, because an empty digest tells ApplyProfileEdits to keep the old
 * password.
 */
#include "skills/KovamindUserInfo.h"

#include "services/TextHelpers.h"

namespace kovamind {

bool ProfilePasswordDigest(const QString &typed, QString &digest, QString &error)
{
    digest.clear();
    error.clear();
    if (typed.isEmpty())
        return true;
    for (const QChar c : typed) {
        if (c.unicode() > 0x7F) {
            error = QStringLiteral("密碼只能使用英文字母、數字與半形符號");
            return false;
        }
    }
    digest = MD5Hex(typed.toLatin1());
    return true;
}

void ApplyProfileEdits(TUserInfo &user, const QString &name, const QString &passwordDigest,
                       const QString &phone)
{
    user.Name = name;
    if (!passwordDigest.isEmpty())
        user.Password = passwordDigest;
    user.Phone = phone;
}

} // namespace kovamind
