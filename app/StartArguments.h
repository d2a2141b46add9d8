#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kovamind {

// The three program files in the program folder (with the platform's executable suffix).
QString ProgramFileName();    // "Kovamind"
QString NewProgramFileName(); // "Kovamind_New"
QString OldProgramFileName(); // "Kovamind_Old"
QString ProgramFileIn(const QString &folder, const QString &fileName);

// True when the running file is the downloaded program started for the hand-off: its bare name,
// upper-cased, is "KOVAMIND_NEW" plus the executable suffix.
bool IsHandOffProgramFile(const QString &programPath);
// The update marker: argument 1 (after the program name), trimmed, is exactly "SelfUpdate".
bool HasUpdateMarker(const QStringList &arguments);

// The ERP launch values of arguments 1 to 3, each trimmed.
struct TStartArguments final {
    QString userId;
    QString companyId;
    QString token;
};
TStartArguments ReadStartArguments(const QStringList &arguments);

// The launch token the ERP computes: lower-case hex MD5 of the configured word ("LaunchTokenWord"),
// the local time "yyyyMMddHHmm" and the user id (UTF-8 bytes).
QString LaunchTokenFor(const QString &userId, const QDateTime &time);
// Accepts the token of this minute and of the next one, and the configured test token
// ("LaunchTestToken") when it is not empty.
bool IsValidLaunchToken(const QString &token, const QString &userId, const QDateTime &now);

// Puts the ERP user id (kept only with a valid token) and the company id into ProcessValues().
void ApplyStartArguments(const QStringList &arguments, const QDateTime &now);

} // namespace kovamind
