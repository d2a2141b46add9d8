#include "core/ProgramFolder.h"
#include "core/UIThreadCalls.h"
#include "ui/ButtonKeyboard.h"
#include "ui/QtTexts.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The offscreen platform gets a screen of KOVAMIND_TEST_SCREEN ("1280x720"), or of a common desktop
// size when it is not set (the platform's own is 800 by 800), through its configuration file.
// Another platform, or one given options already, is left as it is.
void ChooseTestScreen(const QTemporaryDir &folder)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    int width = 1920;
    int height = 1080;
    const QString wanted = QString::fromLocal8Bit(qgetenv("KOVAMIND_TEST_SCREEN"));
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(wanted);
    if (size.hasMatch()) {
        width = size.captured(1).toInt();
        height = size.captured(2).toInt();
    }
    const QString path = folder.filePath(QStringLiteral("offscreen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    file.write(
        QStringLiteral("{\"screens\":[{\"name\":\"test\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2}]}")
            .arg(width)
            .arg(height)
            .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir platformFolder;
    ChooseTestScreen(platformFolder);
    QApplication app(argc, argv);
    // The keyboard works in the windows under test as in the program.
    kovamind::UseEnterOnFocusedButtons();
    kovamind::UseTraditionalChineseQtTexts();
    // Logs, settings and side files of the tests go to a folder of their own, never beside the
    // build's programs.
    QTemporaryDir programFolder;
    kovamind::SetProgramFolder(programFolder.path());
    ::testing::InitGoogleTest(&argc, argv);
    // A handler that calls a service on the UI thread fails its test.
    kovamind::SetUIThreadCallsStrict(true);
    kovamind::SetUIThreadRefusalHook(
        [] { ADD_FAILURE() << "a blocking outside call was made on the UI thread"; });
    return RUN_ALL_TESTS();
}
