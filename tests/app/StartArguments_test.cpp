/*
 * Checks the start-up rules the program applies to its own path and arguments. These cover which
 * file name marks the hand-off copy and which first argument marks a self-update. They also cover
 * how a launch token is computed and accepted, how the user, company and token arguments land in
 * the process values, and when an address or a time stamp is kept and stored.
 */
#include "app/StartArguments.h"
#include "app/StartValues.h"
#include "core/Defaults.h"
#include "core/ProcessValues.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace kovamind;

TEST(StartRole, ProgramNameAndMarker)
{
    // Only the file's own name counts, matched without regard to case: "Kovamind_New" in any case
    // is the hand-off copy, while an extension, an added digit or a folder of that name is not.
    const struct {
        const char *path;
        bool handOff;
    } names[] = {{"/opt/kovamind/Kovamind_New", true},      {"/opt/kovamind/KOVAMIND_NEW", true},
                 {"/opt/kovamind/kovamind_new", true},      {"/opt/kovamind/Kovamind", false},
                 {"/opt/kovamind/Kovamind_New.exe", false}, {"/opt/kovamind/Kovamind_New2", false},
                 {"/opt/Kovamind_New/Kovamind", false}};
    for (const auto &n : names)
        EXPECT_EQ(IsHandOffProgramFile(QString::fromUtf8(n.path)), n.handOff) << n.path;

    // The marker counts only as the first argument and only spelled exactly "SelfUpdate"; padding,
    // a trailing newline, another case or a later position all fail.
    const struct {
        QStringList arguments;
        bool marker;
    } markers[] = {{{QStringLiteral("SelfUpdate"), QStringLiteral("U1")}, true},
                   {{QStringLiteral(" SelfUpdate ")}, false}, // compared exactly, as when it is passed on
                   {{QStringLiteral("SelfUpdate\n")}, false},
                   {{QStringLiteral("selfupdate")}, false},
                   {{QStringLiteral("SELFUPDATE")}, false},
                   {{QStringLiteral("U1"), QStringLiteral("SelfUpdate")}, false},
                   {{}, false}};
    for (const auto &m : markers)
        EXPECT_EQ(HasUpdateMarker(m.arguments), m.marker) << m.arguments.join(QLatin1Char(',')).toStdString();
}

TEST(LaunchToken, ThisMinuteAndTheNextOnly)
{
    SetDefaultsForTests({{QStringLiteral("LaunchTokenWord"), QStringLiteral("KovamindLaunch1")}});
    const QDateTime now(QDate(2024, 3, 5), QTime(9, 7, 30));
    // The expected token is the lowercase MD5 hex of word, minute stamp and user:
    // "KovamindLaunch1" + "202403050907" + "U001"; the 30 seconds of 09:07:30 do not enter it.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash("KovamindLaunch1202403050907U001", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(LaunchTokenFor(QStringLiteral("U001"), now), expected);

    // At 09:07 a token stamped 09:07 or 09:08 passes and one stamped 09:06 fails, so acceptance
    // reaches one minute forward only; the comparison is exact, so upper-case hex and an empty
    // token are refused.
    const struct {
        const char *what;
        QString token;
        bool valid;
    } cases[] = {{"this minute", LaunchTokenFor(QStringLiteral("U001"), now), true},
                 {"next minute", LaunchTokenFor(QStringLiteral("U001"), now.addSecs(60)), true},
                 {"previous minute", LaunchTokenFor(QStringLiteral("U001"), now.addSecs(-60)), false},
                 {"other user", LaunchTokenFor(QStringLiteral("U002"), now), false},
                 {"upper case", LaunchTokenFor(QStringLiteral("U001"), now).toUpper(), false},
                 {"empty", QString(), false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsValidLaunchToken(c.token, QStringLiteral("U001"), now), c.valid) << c.what;

    // The fixed test token works only when configured.
    EXPECT_FALSE(IsValidLaunchToken(QStringLiteral("TEST-TOKEN"), QStringLiteral("U001"), now));
    SetDefaultsForTests({{QStringLiteral("LaunchTokenWord"), QStringLiteral("KovamindLaunch1")},
                         {QStringLiteral("LaunchTestToken"), QStringLiteral("TEST-TOKEN")}});
    // Once configured, the fixed test token passes for any user, here "anyone", with no hash
    // involved.
    EXPECT_TRUE(IsValidLaunchToken(QStringLiteral("TEST-TOKEN"), QStringLiteral("anyone"), now));
    // Without a configured word no computed token is accepted.
    SetDefaultsForTests({});
    // With no defaults at all, even the token for this exact minute and user is refused.
    EXPECT_FALSE(
        IsValidLaunchToken(LaunchTokenFor(QStringLiteral("U001"), now), QStringLiteral("U001"), now));
}

TEST(LaunchToken, ArgumentsAreTrimmedAndTheUserKeptOnlyWithAValidToken)
{
    SetDefaultsForTests({{QStringLiteral("LaunchTokenWord"), QStringLiteral("KovamindLaunch1")}});
    const QDateTime now = QDateTime::currentDateTime();
    const QString token = LaunchTokenFor(QStringLiteral("U001"), now);
    // Arguments are user, company and token in that order, each trimmed before use, so the padded
    // token still validates and the stored values carry no spaces.
    ApplyStartArguments({QStringLiteral("  U001 "), QStringLiteral(" C01 "),
                         QStringLiteral(" ") + token + QStringLiteral(" ")},
                        now);
    EXPECT_EQ(ProcessValues().ERPUserID, QStringLiteral("U001"));
    EXPECT_EQ(ProcessValues().CompanyID, QStringLiteral("C01"));

    // A wrong token drops the user while the company is still taken; an empty argument list leaves
    // the user empty too.
    ApplyStartArguments({QStringLiteral("U001"), QStringLiteral("C02"), QStringLiteral("forged")}, now);
    EXPECT_TRUE(ProcessValues().ERPUserID.isEmpty());
    EXPECT_EQ(ProcessValues().CompanyID, QStringLiteral("C02"));
    ApplyStartArguments({}, now);
    EXPECT_TRUE(ProcessValues().ERPUserID.isEmpty());
}

TEST(MachineIPRule, TimeStampStandsInAndChangesAreStored)
{
    const QDateTime now(QDate(2024, 12, 31), QTime(23, 59, 58));
    bool store = true;
    // With both addresses empty the result is the time stamp as yyyyMMddhhmmss, here
    // 20241231235958, and nothing is to be stored.
    EXPECT_EQ(MachineIPOrTimeStamp(QString(), QString(), now, &store), QStringLiteral("20241231235958"));
    EXPECT_FALSE(store);
    EXPECT_EQ(MachineIPOrTimeStamp(QStringLiteral("10.0.0.8"), QStringLiteral("10.0.0.8"), now, &store),
              QStringLiteral("10.0.0.8"));
    EXPECT_FALSE(store);
    // A first address that differs from the second, including against an empty second, sets the
    // flag to store; an equal pair leaves it clear.
    MachineIPOrTimeStamp(QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.8"), now, &store);
    EXPECT_TRUE(store);
    MachineIPOrTimeStamp(QStringLiteral("10.0.0.9"), QString(), now, &store);
    EXPECT_TRUE(store);
}
