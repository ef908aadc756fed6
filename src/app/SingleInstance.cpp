#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "platform/foundation/AppIdentity.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A message is NUL-separated UTF-8: the request word, then one absolute path per field.
// Paths cannot hold NUL, so no quoting is needed and a damaged message cannot be
// misread as something longer than it is.
const QByteArray kOpenWord = "open";
const QByteArray kReopenWord = "reopen";
constexpr int kTimeoutMs = 2000;

QString userName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    if (name.isEmpty())
        name = QFileInfo(QDir::homePath()).fileName();
    return name;
}

// Only the user who runs the program may hand it files: the socket's folder usually keeps
// others out already, but where it lies in a shared temporary folder it would not.
bool peerIsCurrentUser(const QLocalSocket *socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return false;
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
{
    // In the runtime folder the socket is private to the user; elsewhere Qt places it in
    // the temporary folder, with the user's name in it to keep users apart.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    m_serverName = runtime.isEmpty() ? key : runtime + '/' + key;
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultKey()
{
    QString user = userName();
    user.replace('/', '_');
    return AppIdentity::bundleIdentifier() + '-' + user;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::start(const QStringList &files)
{
    if (listen())
        return true;
    if (handOver(files))
        return false;
    // Nobody answers on the socket: a program that ended without removing it. Take over.
    QLocalServer::removeServer(m_serverName);
    listen();
    return true;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        // No access options: with them Qt makes the socket elsewhere and renames it into
        // place, replacing a running program's socket instead of failing. The user's own
        // runtime folder and umask keep other users out.
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    return m_server->isListening() || m_server->listen(m_serverName);
}

bool SingleInstance::handOver(const QStringList &files)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    QByteArray message = files.isEmpty() ? kReopenWord : kOpenWord;
    for (const QString &path : files) {
        message += '\0';
        message += path.toUtf8();
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kTimeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kTimeoutMs);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsCurrentUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_pending.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            auto it = m_pending.find(socket);
            if (it == m_pending.end())
                return;
            // Keep the bytes until the sender has finished; a flood is cut off and dropped.
            if (it->size() + socket->bytesAvailable() > kMaxMessageBytes) {
                m_pending.erase(it);
                socket->abort();
                return;
            }
            it->append(socket->readAll());
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        // The sender may already be gone by the time the connection is taken.
        if (socket->state() == QLocalSocket::UnconnectedState)
            finish(socket);
    }
}

void SingleInstance::finish(QLocalSocket *socket)
{
    socket->deleteLater();
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;  // already read, or dropped
    QByteArray bytes = *it + socket->readAll();
    m_pending.erase(it);
    if (bytes.size() <= kMaxMessageBytes)
        readMessage(bytes);
}

void SingleInstance::readMessage(const QByteArray &bytes)
{
    const QList<QByteArray> fields = bytes.split('\0');
    if (fields.isEmpty())
        return;
    if (fields.first() == kReopenWord && fields.size() == 1) {
        emit reopenRequested();
        return;
    }
    if (fields.first() != kOpenWord)
        return;
    QStringList paths;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QString path = QString::fromUtf8(fields.at(i));
        if (QDir::isAbsolutePath(path))
            paths << path;
    }
    if (!paths.isEmpty())
        emit filesRequested(paths);
}
