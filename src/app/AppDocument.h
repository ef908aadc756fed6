#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;

// What the application shell needs of an open document: its file, its window and the
// markers submenu of the application's composition menu. The document window class
// implements it and registers each document with the DocumentController while it is open.
class AppDocument
{
public:
    virtual ~AppDocument() = default;

    virtual QUrl fileURL() const = 0;
    // The document's window; null until it has loaded.
    virtual QWidget *documentWindow() const = 0;
    // Gives `item` a fresh submenu listing the document's markers. The new submenu should
    // be parented to the item's menu; the application deletes the one it replaces.
    virtual void updateAppMarkersMenuFrom(QAction *item) = 0;
    // Closes the document once the user has had a say about its unsaved changes (saved,
    // discarded, or the close cancelled); `done` runs once, with true when it has closed.
    // A document without a say of its own closes its window.
    virtual void reviewChangesThenClose(std::function<void(bool closed)> done)
    {
        QWidget *window = documentWindow();
        const bool closed = !window || window->close();
        if (done)
            done(closed);
    }
};
