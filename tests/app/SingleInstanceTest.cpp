/*
 * Checks SingleInstance objects that share a key: the first one's start() returns true and it
 * listens, while a later one's returns false once its files, or a bare reopen, go to the listener,
 * which reports them as signals. sendRaw skips the class and writes bytes straight to the
 * listener's socket.
 */
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

#include "app/SingleInstance.h"
#include "support/TestEnvironment.h"

namespace {

QString uniqueKey()
{
    // A fresh key per call keeps one test from reaching another's listener.
    return QStringLiteral("ombrel-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

void sendRaw(const QString &serverName, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // A failure here returns from this helper only; the calling test carries on.
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
}

TEST(SingleInstance, LaterLaunchesHandTheirFilesOrAReopenToTheFirst)
{
    const QString key = uniqueKey();
    SingleInstance first(key);
    ASSERT_TRUE(first.start({}));
    EXPECT_TRUE(first.isListening());
    QSignalSpy files(&first, &SingleInstance::filesRequested);
    QSignalSpy reopens(&first, &SingleInstance::reopenRequested);

    const QStringList handed = {"/videos/a clip.mov", QString::fromUtf8("/videos/été.mp4")};
    {
        // Gone before the wait below, so the files must arrive without their sender.
        SingleInstance second(key);
        EXPECT_FALSE(second.start(handed));
        EXPECT_FALSE(second.isListening());
    }
    ASSERT_TRUE(testenv::waitUntil([&] { return files.size() == 1; }));
    EXPECT_EQ(files.first().first().toStringList(), handed);
    EXPECT_EQ(reopens.size(), 0);

    {
        SingleInstance third(key);
        EXPECT_FALSE(third.start({}));
    }
    ASSERT_TRUE(testenv::waitUntil([&] { return reopens.size() == 1; }));
    EXPECT_EQ(files.size(), 1);
}

TEST(SingleInstance, DamagedMessagesAreIgnored)
{
    const QString key = uniqueKey();
    SingleInstance running(key);
    ASSERT_TRUE(running.start({}));
    QSignalSpy files(&running, &SingleInstance::filesRequested);
    QSignalSpy reopens(&running, &SingleInstance::reopenRequested);

    // The explicit lengths count the NUL after the request word (6 + 1 + 6 = 13 for the reopen);
    // without them the array would end there.
    const QByteArray messages[] = {
        QByteArray(),                                  // connected and left
        QByteArray("hello"),                           // unknown request
        QByteArray("reopen\0/extra", 13),              // reopen carries no files
        QByteArray("open\0relative/path.mov", 22),     // only absolute paths count
    };
    for (const QByteArray &message : messages)
        sendRaw(running.serverName(), message);
    // No signal is expected, so there is no condition to wait for, only time to pass.
    testenv::spin(200);
    EXPECT_EQ(files.size(), 0);
    EXPECT_EQ(reopens.size(), 0);

    // It still answers afterwards.
    sendRaw(running.serverName(), QByteArray("open\0/a.mov", 11));
    ASSERT_TRUE(testenv::waitUntil([&] { return files.size() == 1; }));
    EXPECT_EQ(files.first().first().toStringList(), QStringList{"/a.mov"});
}

TEST(SingleInstance, ALeftoverSocketFromAnEndedProgramIsTakenOver)
{
    const QString key = uniqueKey();
    // Never started: it only supplies the name, used as the path of a plain file standing in for
    // the dead socket.
    SingleInstance probe(key);
    {
        QFile leftover(probe.serverName());
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    SingleInstance next(key);
    EXPECT_TRUE(next.start({"/a.mov"}));
    EXPECT_TRUE(next.isListening());
}

} // namespace
