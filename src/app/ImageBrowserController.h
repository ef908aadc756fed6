#pragma once

#include <QObject>

class QAction;

// The frames strip of one window, as far as the document window uses it.
class ImageBrowserController : public QObject
{
    Q_OBJECT

public:
    explicit ImageBrowserController(QObject *parent = nullptr) : QObject(parent) {}

    virtual void addPlayerTimeMarkerFrom(QObject *) {}
    // Gives `item` a submenu of the markers; by default a disabled "No markers".
    virtual void updateAppMenuForMarkers(QAction *item);
};
