#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

// The files a list of the program's own folders leaves out because they are not files to
// read (a pipe, a device, a socket: whatever read them could wait for ever), told to the user
// in one message, each as "name: reason". Such a list is rebuilt again and again (when a
// window opens, and at every change another window makes), so a file is named once, and
// again only after it has been readable in between.
class RefusedFiles
{
public:
    // Notes `path` when it is not a regular file; true when noted (it is to be left out).
    bool refuses(const QString &path);
    // Shows, under `message` on `window`, the files noted since the last call that were not
    // named before, and forgets those not noted this time.
    void tell(QWidget *window, const QString &message);

private:
    QStringList m_noted;
    QSet<QString> m_told;
};
