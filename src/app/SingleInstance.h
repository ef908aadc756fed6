#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per user. The first launch listens on a local socket; a later
// launch hands its files to it (or, without files, asks it to reopen) and ends. This is
// how the shell's "open these files" and "reopen" requests reach the running program.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `key` names the socket; defaultKey() is the one the program uses.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The application's identifier and the user's name: one program per user.
    static QString defaultKey();

    // Becomes the running program, or, when one already runs, hands `files` (absolute
    // paths) or a reopen request to it. True when this process is the running program
    // and should go on; false when it handed over and should end. When neither works
    // (no socket can be made and nothing answers), it goes on alone and returns true.
    bool start(const QStringList &files);

    // Where the socket lives: a full path in the user's runtime folder when there is one.
    QString serverName() const { return m_serverName; }
    bool isListening() const;

    // Largest message accepted from another launch; anything bigger is dropped.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;

signals:
    void filesRequested(const QStringList &paths);
    void reopenRequested();

private:
    bool listen();
    bool handOver(const QStringList &files);
    void acceptConnections();
    void finish(QLocalSocket *socket);
    void readMessage(const QByteArray &bytes);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_pending;  // bytes received per open connection
};
