#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

// Every test binary runs inside a QApplication on the offscreen platform, with HOME and
// the XDG folders pointed at a fresh temporary folder, so nothing a test writes reaches
// the real user's settings or Movies folder.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    testenv::isolateUserFolders(home.path());

    QApplication app(argc, argv);
    testenv::configureApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
