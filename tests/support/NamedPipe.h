#pragma once

#include <QString>

#include <functional>

// A named pipe (FIFO) made for a test, where a file is expected. Opening it for reading waits
// for a writer, and reading it waits for bytes: what must not wait on it is run through
// returnsWithoutWaiting, which frees a wait after a while instead of hanging the suite.
class NamedPipe
{
public:
    // Makes the pipe at `path` (anything there is removed first).
    explicit NamedPipe(const QString &path);
    ~NamedPipe();
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;

    bool isMade() const { return m_made; }
    const QString &path() const { return m_path; }

    // Runs `step` on this thread. When it has not returned within `milliseconds`, a writer
    // opens the pipe and closes it again, over and over, which ends any open or read waiting
    // on it. True when the step returned without that.
    bool returnsWithoutWaiting(const std::function<void()> &step, int milliseconds = 3000) const;

private:
    QString m_path;
    bool m_made = false;
};
