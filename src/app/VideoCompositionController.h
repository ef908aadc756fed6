#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "app/VideoImage.h"

class QAbstractButton;
class QWidget;

// The clip list of one window and its clip clipboards, as the document window uses them.
// The composition subsystem overrides the commands when it lands.
class VideoCompositionController : public QObject
{
    Q_OBJECT

public:
    explicit VideoCompositionController(QObject *parent = nullptr) : QObject(parent) {}

    QList<VideoImage> videoImages;
    bool videoCompositionIsWorking = false;
    // The selected clips of the clip strip (`imageBrowserView`).
    QList<qsizetype> selectionIndexes;
    QVariantList pasteboardVideoImages;
    QVariantList pasteboardVideoFilters;
    qsizetype indexOfDroppedItem = -1;
    qsizetype indexOfMenuItem = -1;
    // The clip strip; its "currentPercentTime" is the position chosen on it (0 to 1).
    QPointer<QWidget> imageBrowserView;

    QPointer<QAbstractButton> editorButton, cutButton;
    // Popovers the window closes when it goes, in its closing order.
    QPointer<QWidget> popover, scalePopover, transitionPopover, fadeInOutPopover, accurateCompositionPopover,
        markerNamePopover, pathNamePopover, pathOptionsPopover, maskNamePopover, maskOptionsPopover,
        videoCustomNamePopover, timelineZoomPopover, trackingNamePopover, trackingOptionsPopover;

    virtual void copyVideoFrom(QObject *) {}
    virtual void pasteVideoFrom(QObject *) {}
    virtual void removeVideoFrom(QObject *) {}
    virtual void removeAndReplaceEmptyVideoFrom(QObject *) {}
    virtual void invertVideoFrom(QObject *) {}
    virtual void addDuplicateVideoFrom(QObject *) {}
    virtual void addDuplicateVideoWithCurrentTrimFrom(QObject *) {}
    virtual void cutVideoMenuItem(QObject *) {}
    virtual void splitVideoMenuItem(QObject *) {}
    virtual void showPopoverVideoCompositionEmptyTrack() {}
    // [file URL, dropped on the browser, black frames]: adds a clip at indexOfDroppedItem.
    virtual void addVideo(const QVariantList &) {}
    // "Other Files", where the black-frames clip lives.
    virtual QString getAppSupportOthersPath() const;
    virtual void clearForegroundLayerOwner() {}
};
