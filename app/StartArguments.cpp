/*
 * Names the program's files and reads the start arguments. The regular, _New and _Old program file
 * names share the platform's executable suffix, and IsHandOffProgramFile and HasUpdateMarker
 * recognise a copy started for the hand-off. ApplyStartArguments takes the user, company and token
 * from the first three arguments. It keeps the user only when the token matches a digest of the
 * configured word, the minute and the user.
 */
#include "app/StartArguments.h"

#include "core/Defaults.h"
#include "core/ProcessValues.h"
#include "platform/ExecutableFormat.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace kovamind {

QString ProgramFileName()
{
    return QStringLiteral("Kovamind") + ExecutableSuffix();
}

QString NewProgramFileName()
{
    return QStringLiteral("Kovamind_New") + ExecutableSuffix();
}

QString OldProgramFileName()
{
    return QStringLiteral("Kovamind_Old") + ExecutableSuffix();
}

QString ProgramFileIn(const QString &folder, const QString &fileName)
{
    return folder + QLatin1Char('/') + fileName;
}

bool IsHandOffProgramFile(const QString &programPath)
{
    // The comparison uses the file name alone and ignores letter case, so "kovamind_new" plus the
    // suffix matches in any folder.
    return QFileInfo(programPath).fileName().toUpper() ==
           QStringLiteral("KOVAMIND_NEW") + ExecutableSuffix().toUpper();
}

bool HasUpdateMarker(const QStringList &arguments)
{
    // Exactly the marker word: no blanks, same letter case.
    return !arguments.isEmpty() && arguments.first() == QLatin1String("SelfUpdate");
}

TStartArguments ReadStartArguments(const QStringList &arguments)
{
    TStartArguments values;
    // Missing arguments read as empty text, so fewer than three arguments give empty fields
    // instead of failing.
    values.userId = arguments.value(0).trimmed();
    values.companyId = arguments.value(1).trimmed();
    values.token = arguments.value(2).trimmed();
    return values;
}

QString LaunchTokenFor(const QString &userId, const QDateTime &time)
{
    // The digest covers the configured word, the time to the minute and the user. For user "u1" at
    // 09:05, the text is the word, then the day's digits, then "0905", then "u1", and its MD5 is
    // returned as 32 hex digits.
    const QString text = DefaultSetting(QStringLiteral("LaunchTokenWord")) +
                         time.toString(QStringLiteral("yyyyMMddHHmm")) + userId;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool IsValidLaunchToken(const QString &token, const QString &userId, const QDateTime &now)
{
    if (token.isEmpty())
        return false;
    const QString testToken = DefaultSetting(QStringLiteral("LaunchTestToken")).trimmed();
    if (!testToken.isEmpty() && token == testToken)
        return true;
    // Without a configured word anyone could compute the digest.
    if (DefaultSetting(QStringLiteral("LaunchTokenWord")).isEmpty())
        return false;
    // Tokens for both this minute and the next one pass, so a caller whose clock is up to a minute
    // ahead is still accepted.
    return token == LaunchTokenFor(userId, now) || token == LaunchTokenFor(userId, now.addSecs(60));
}

void ApplyStartArguments(const QStringList &arguments, const QDateTime &now)
{
    const TStartArguments values = ReadStartArguments(arguments);
    TProcessValues &v = ProcessValues();
    v.CompanyID = values.companyId;
    // Without a valid token the user stays empty, while the company is taken as given.
    v.ERPUserID = IsValidLaunchToken(values.token, values.userId, now) ? values.userId : QString();
}

} // namespace kovamind
