#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Logs, settings and side files of the tests go to a folder of their own, never beside the
    // build's programs.
    QTemporaryDir programFolder;
    kovamind::SetProgramFolder(programFolder.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
