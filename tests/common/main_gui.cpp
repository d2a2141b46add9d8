#include "core/ProgramFolder.h"
#include "core/UIThreadCalls.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Logs, settings and side files of the tests go to a folder of their own, never beside the
    // build's programs.
    QTemporaryDir programFolder;
    kovamind::SetProgramFolder(programFolder.path());
    ::testing::InitGoogleTest(&argc, argv);
    // A handler that calls a service on the UI thread fails its test.
    kovamind::SetUIThreadCallsStrict(true);
    return RUN_ALL_TESTS();
}
