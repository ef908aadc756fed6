#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

// The frames strip of one window, as far as the document window uses it.
class ImageBrowserController : public QObject
{
    Q_OBJECT

public:
    explicit ImageBrowserController(QObject *parent = nullptr) : QObject(parent) {}

    virtual void addPlayerTimeMarkerFrom(QObject *) {}
    // Whether markers can be added; until the frames strip keeps markers the document's
    // Add Marker command stays disabled.
    virtual bool canAddMarkers() const { return false; }
    // Gives `item` a submenu of the markers; by default a disabled "No markers".
    virtual void updateAppMenuForMarkers(QAction *item);
    // The frames strip's view, and its items' time display (seconds or clock texts).
    QPointer<QWidget> imageBrowserView;
    virtual void setFrameImagesTimeIsInMinutes(bool inMinutes) { (void)inMinutes; }
};
