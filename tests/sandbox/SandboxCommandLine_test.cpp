// The sandbox program refuses a command line it does not understand, before it makes anything: a
// mistyped option used to start a sandbox with its data in the working folder.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs the built program in a fresh empty folder for each case, waiting up to 30 seconds. Errors
// must exit with code 2 and a message on stderr; --help exits with 0 and writes to stdout.
TEST(SandboxCommandLine, AnOptionItDoesNotKnowIsRefusedAndNothingIsMade)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char *said;
    };
    const Case cases[] = {
        {{QStringLiteral("--bogus")}, 2, "kovamind-sandbox: unknown option --bogus\n"},
        {{QStringLiteral("--http-port"), QStringLiteral("x")},
         2,
         "kovamind-sandbox: --http-port wants a number, not x\n"},
        {{QStringLiteral("--data")}, 2, "kovamind-sandbox: --data wants a value\n"},
        {{QStringLiteral("--help")}, 0, ""},
    };
    for (const Case &c : cases) {
        QTemporaryDir working;
        QProcess sandbox;
        sandbox.setWorkingDirectory(working.path());
        sandbox.start(QStringLiteral(KOVAMIND_SANDBOX_PROGRAM), c.arguments);
        ASSERT_TRUE(sandbox.waitForFinished(30000)) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(sandbox.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sandbox.exitCode(), c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
        const QString out = QString::fromUtf8(c.exitCode == 0 ? sandbox.readAllStandardOutput()
                                                              : sandbox.readAllStandardError());
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.said))) << out.toStdString();
        // The usage line is required only for --help; the refused cases are checked only for their
        // own message.
        EXPECT_TRUE(out.contains(QStringLiteral("usage: kovamind-sandbox [--data DIR]")) || c.exitCode != 0)
            << out.toStdString();
        // The folder must stay empty in every case, --help included.
        EXPECT_TRUE(QDir(working.path()).isEmpty()) << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
}
