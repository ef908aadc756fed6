/*
 * Gives Qt tests private user folders, waits that keep the event loop running, and a way to hold
 * mouse buttons. The folder setup works through environment variables, so it has to come before
 * whatever reads them. The waits test their condition between short slices of event handling on
 * the calling thread, so queued slots and timers still run meanwhile.
 */
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QWindow>
#include <QtTest/QTest>

#include "platform/foundation/AppIdentity.h"

namespace testenv {

void isolateUserFolders(const QString &root)
{
    QDir(root).mkpath("home");
    const QString home = root + "/home";
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    QDir(root).mkpath("runtime");
    // The XDG specification asks for owner-only access (0700) on the runtime folder, and Qt checks
    // it.
    QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Movies: QStandardPaths reads user-dirs.dirs; without it the default is ~/Videos.
    qputenv("XDG_VIDEOS_DIR", (home + "/Videos").toUtf8());
}

void configureApplication()
{
    AppIdentity::configureApplication();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // At the deadline the condition is asked once more, since the last slice of events may
        // have made it true.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // using a whole processor.
        QThread::msleep(1);
    }
    return true;
}

void waitFor(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    // The body runs before the check, so spin(0) still handles pending events once.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!deadline.hasExpired());
}

QString fixturePath(const QString &relative)
{
    return QDir(QStringLiteral(OMBREL_TEST_FIXTURES)).filePath(relative);
}

HeldMouseButtons::HeldMouseButtons() : m_window(std::make_unique<QWindow>())
{
    m_window->resize(10, 10);
    m_window->create();
}

HeldMouseButtons::~HeldMouseButtons() { hold(Qt::NoButton); }

void HeldMouseButtons::hold(Qt::MouseButtons buttons)
{
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // Only differences from m_held are sent: going from left to left plus right presses right
        // alone.
        if (buttons.testFlag(button) && !m_held.testFlag(button))
            QTest::mousePress(m_window.get(), button, {}, QPoint(1, 1));
        else if (!buttons.testFlag(button) && m_held.testFlag(button))
            QTest::mouseRelease(m_window.get(), button, {}, QPoint(1, 1));
    }
    m_held = buttons;
}

} // namespace testenv
