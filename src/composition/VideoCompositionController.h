#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <memory>

#include "composition/VideoImage.h"
#include "platform/image/Geometry.h"

class Asset;
class QAbstractButton;
class QLineEdit;
class QWidget;

// The clip list of one window and its clip clipboards, as the document window uses them.
// The composition subsystem overrides the commands when it lands.
class VideoCompositionController : public QObject
{
    Q_OBJECT
    // Bound to the playback controller's viewControlsEnabled: clip edits from the views
    // are allowed only while on.
    Q_PROPERTY(bool videoControllerAcceptsMouseEvents MEMBER videoControllerAcceptsMouseEvents WRITE
                   setVideoControllerAcceptsMouseEvents NOTIFY videoControllerAcceptsMouseEventsChanged)

public:
    explicit VideoCompositionController(QObject *parent = nullptr) : QObject(parent) {}

    QList<VideoImage> videoImages;
    bool videoCompositionIsWorking = false;
    bool videoControllerAcceptsMouseEvents = false;
    void setVideoControllerAcceptsMouseEvents(bool accepts)
    {
        if (videoControllerAcceptsMouseEvents == accepts)
            return;
        videoControllerAcceptsMouseEvents = accepts;
        emit videoControllerAcceptsMouseEventsChanged();
    }
    // The selected clips of the clip strip (`imageBrowserView`).
    QList<qsizetype> selectionIndexes;
    QVariantList pasteboardVideoImages;
    QVariantList pasteboardVideoFilters;
    qsizetype indexOfDroppedItem = -1;
    qsizetype indexOfMenuItem = -1;
    // The clip strip (a VideoCompositionBrowserView); its "currentPercentTime" is the
    // position chosen on it (0 to 1).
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
    // Whether addVideo and the empty-track popover change the clip list; until they do the
    // document's black-frames and empty-track commands stay disabled.
    virtual bool canAddClips() const { return false; }
    // "Other Files", where the black-frames clip lives.
    virtual QString getAppSupportOthersPath() const;
    virtual void clearForegroundLayerOwner() {}

    // The main clip, made by the player set-up once its medium is loaded: first the render
    // size the clip's transform is computed for, then the clip itself for the loaded asset
    // (appended to videoImages, the strip reloaded). Nothing here until the clip list lands.
    virtual void setMainTrackRenderSize(const Size &size) { (void)size; }
    virtual void setupMainTrackWithAsset(const std::shared_ptr<Asset> &asset) { (void)asset; }

    // Makes `field` one of the composition's edit fields: numbers without a minus sign,
    // centred white text on the dark field colour with a drop shadow, slightly transparent.
    virtual void textFieldSetup(QLineEdit *field);

signals:
    void videoControllerAcceptsMouseEventsChanged();
};
