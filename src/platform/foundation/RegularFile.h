#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// A file the program reads, opened only when it is a regular file.
//
// Every path the program reads comes from outside (a project, a preset, a library index and
// its items, a drop, a well, an open panel), and a path may name a FIFO, a device or a
// socket: an ordinary open() of a FIFO waits for a writer that may never come, and a device
// may never end. So every reader opens through here. The path's kind is looked at first, so
// that nothing but a regular file is ever opened (opening a device can have effects of its
// own); then the file is opened without waiting (O_NONBLOCK) and its kind checked again on
// the open descriptor, since a pipe put in the file's place between the two would otherwise
// make the open wait. A regular file is then handed on in blocking mode, as any file is read.
//
// A link counts as what it points to. The reasons are one sentence each, for a message that
// has named the file already.
class RegularFile
{
public:
    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Why the path was not opened; empty when it was.
    const QString &refusal() const { return m_refusal; }
    // The file's size when it was opened; -1 when it was not.
    qint64 size() const { return m_size; }
    // The open descriptor (-1 when none), still owned here: for readers that read at places
    // of their own.
    int descriptor() const { return m_fd; }

    // Reads up to `length` bytes, fewer only at the end of the file; -1 on an error.
    qint64 read(char *buffer, qint64 length);
    // The rest of the file when it holds at most `maximumSize` bytes (empty, not null, for
    // an empty file); null otherwise, with the reason set, also when it grew past the limit
    // while read.
    QByteArray readAll(qint64 maximumSize);
    // Hands the open descriptor to `file`, open for reading, which then owns and closes it.
    // False, `file` untouched, when nothing is open.
    bool handTo(QFile &file);

    // Whether `path` names a regular file, by its kind alone (nothing is opened): for the
    // questions that read nothing ("is there a file here?").
    static bool isRegularFile(const QString &path);
    // Why `path` cannot be read as a regular file; empty when it can.
    static QString refusalOf(const QString &path);
    // The same after the file's name, "name: reason", as a message naming files shows it;
    // empty when the path can be read.
    static QString namedRefusalOf(const QString &path);
    // The whole file at `path` when it is a regular file of at most `maximumSize` bytes;
    // null otherwise, with `reason` set.
    static QByteArray readFile(const QString &path, qint64 maximumSize, QString *reason = nullptr);
    // The reason given for a file larger than a reader takes.
    static QString tooLarge(qint64 maximumSize);

private:
    int m_fd = -1;
    qint64 m_size = -1;
    QString m_refusal;
};
