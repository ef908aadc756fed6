/*
 * Checks that RegularFile opens regular files, directly or through a link, and refuses folders,
 * pipes, devices, sockets and missing paths with a text for each kind. Work on a pipe is wrapped
 * in returnsWithoutWaiting, because a plain open of a FIFO for reading blocks until a writer
 * appears. The second test covers reading under a size limit and passing the open descriptor to a
 * QFile.
 */
#include "platform/foundation/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/NamedPipe.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace regularfiletest {

// True only if the file opened and took every byte. Empty input still creates the file, as 0 bytes
// written equals a size of 0.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A listening Unix socket at `path`, closed with the object.
struct Socket
{
    int fd = -1;
    // On any failure `fd` stays or returns to -1, which the test asserts on before it uses the
    // path.
    explicit Socket(const QString &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // A name as long as the array is refused too, which leaves room for the terminating zero
        // that the zeroed address already holds.
        if (size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding is what creates the socket's entry in the file system. The destructor closes the
        // descriptor but leaves that entry to the temporary folder's cleanup.
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TEST(RegularFile, OnlyRegularFilesOpenAndEveryOtherKindSaysWhatItIs)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(write(d + "/file", "bytes"));
    ASSERT_TRUE(write(d + "/empty", {}));
    ASSERT_TRUE(QFile::link(d + "/file", d + "/link to file"));
    const NamedPipe pipe(d + "/pipe");
    ASSERT_TRUE(pipe.isMade());
    ASSERT_TRUE(QFile::link(d + "/pipe", d + "/link to pipe"));
    const Socket socket(d + "/socket");
    ASSERT_GE(socket.fd, 0);

    // A refused path has size -1, which keeps it apart from an empty file with size 0. A path
    // below a regular file fails with a different system error than a missing name, yet both
    // expect the same text.
    const struct
    {
        QString path;
        const char *refusal; // empty: opened
        qint64 size;
    } cases[] = {
        {d + "/file", "", 5},
        {d + "/empty", "", 0},
        {d + "/link to file", "", 5},
        {d, "It is a folder, not a file.", -1},
        {d + "/pipe", "It is a pipe (FIFO), not a file.", -1},
        {d + "/link to pipe", "It is a pipe (FIFO), not a file.", -1},
        {QStringLiteral("/dev/null"), "It is a device, not a file.", -1},
        {d + "/socket", "It is a socket, not a file.", -1},
        {d + "/missing", "It does not exist.", -1},
        {d + "/file/below a file", "It does not exist.", -1},
        {QString(), "It does not exist.", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The object and the two static calls must agree on every path, and none of them may
        // block, which matters for the pipe and the link to it.
        EXPECT_TRUE(pipe.returnsWithoutWaiting([&] {
            RegularFile file(c.path);
            EXPECT_EQ(file.isOpen(), *c.refusal == '\0');
            EXPECT_EQ(file.refusal().toStdString(), c.refusal);
            EXPECT_EQ(file.size(), c.size);
            EXPECT_EQ(RegularFile::isRegularFile(c.path), *c.refusal == '\0');
            EXPECT_EQ(RegularFile::refusalOf(c.path).toStdString(), c.refusal);
        }));
    }
}

TEST(RegularFile, ReadsAWholeFileUpToItsLimitAndHandsItsDescriptorOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    ASSERT_TRUE(write(path, QByteArray(1000, 'x')));
    QString reason;
    // The limit is inclusive: 1000 bytes pass with a limit of 1000, while 999 yields a null array
    // and a reason.
    EXPECT_EQ(RegularFile::readFile(path, 1000, &reason), QByteArray(1000, 'x'));
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_TRUE(RegularFile::readFile(path, 999, &reason).isNull());
    EXPECT_EQ(reason, RegularFile::tooLarge(999));
    ASSERT_TRUE(write(dir.filePath("empty"), {}));
    // Null means failure and empty means success, so callers must test isNull() and not isEmpty().
    const QByteArray empty = RegularFile::readFile(dir.filePath("empty"), 10, &reason);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    const NamedPipe pipe(dir.filePath("pipe"));
    EXPECT_TRUE(pipe.returnsWithoutWaiting([&] { EXPECT_TRUE(RegularFile::readFile(pipe.path(), 10, &reason).isNull()); }));
    EXPECT_EQ(reason.toStdString(), "It is a pipe (FIFO), not a file.");

    // A QFile takes the checked descriptor and reads from it as from its own.
    RegularFile file(path);
    QFile handed;
    // Handing over moves the descriptor: `file` reports itself closed afterwards, and reading goes
    // on through `handed`.
    ASSERT_TRUE(file.handTo(handed));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(handed.readAll(), QByteArray(1000, 'x'));
    QFile untouched;
    // A refused file has no descriptor to give, so the call fails and the QFile stays closed.
    EXPECT_FALSE(RegularFile(pipe.path()).handTo(untouched));
    EXPECT_FALSE(untouched.isOpen());
}

} // namespace regularfiletest
