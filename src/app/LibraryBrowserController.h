#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// The media library of one window, as far as the document window uses it.
class LibraryBrowserController : public QObject
{
    Q_OBJECT

public:
    explicit LibraryBrowserController(QObject *parent = nullptr) : QObject(parent) {}

    // The item to preview; the library posts "quickLookRequestFromLibrary" (object: this
    // controller) after setting it.
    QUrl quickLookURL;

    // "Media Library" in the program's Movies folder (created).
    virtual QString getAppSupportMediaLibraryPath() const;
    virtual void updateDataSourceWithURLsArray(const QList<QUrl> &) {}
    virtual void setupMediaURLs(const QList<QUrl> &) {}
    virtual void updateZoomWithValue(double) {}
};
