#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QtGlobal>

#include "timeline/EffectVideoViews.h"

class Filter;
class QObject;
struct ObjectValues;
class CutCompositionController;
class TimelineView;
class VideoCompositionController;

// The window's views the media views work with: the timeline with its scroll view and
// button, the clip list being edited and the cut editor. Any may be missing.
struct MediaViewNeighbours
{
    QPointer<TimelineView> timelineView;
    QPointer<QScrollArea> timelineScrollView;
    QPointer<QAbstractButton> timelineButton;
    QPointer<VideoCompositionController> clips;
    QPointer<CutCompositionController> cutEditor;
};

// Views of the effects that carry a video of their own (AnimationFilter and
// ChromaKeyVideoFilter): their floating player panel, their frame strip in the timeline
// and the cut editor on their video. Requests for any other effect are ignored. A media
// well asks by notification ("showEditorForFilterMediaView", "showFilterVideoPanelForMediaView",
// object: the well): the views answer for the wells of their own window's effects. They
// work on the window's chain and its neighbours (MediaViewNeighbours): the cut editor opens on
// an effect's video to cut it accurately, and the clip list says whether its composition is
// being edited. Main thread only.
class MediaViews : public EffectVideoViews
{
public:
    explicit MediaViews(const ObjectValues &chain);
    ~MediaViews() override;

    // The window's views it works with, once the window has them.
    void setViews(const MediaViewNeighbours &views) { m_views = views; }

    void updateAllowsFilterFramesDrawingAtIndex(qsizetype index, bool state) override;
    void showFilterVideoPanelAtIndex(qsizetype index) override;
    void showFilterFramesAtIndex(qsizetype index) override;
    void shoFilterVideoPanelMediaView(QObject *mediaView);
    void showEditorForFilterMediaView(QObject *mediaView);
    // The first media-bearing effect whose well is `mediaView` and whose frames are ready
    // (none while the composition is being edited), with its chain index.
    Filter *mediaBearingFilterForMediaView(QObject *mediaView, qsizetype *chainIndex) const;

private:
    const ObjectValues &m_chain;
    MediaViewNeighbours m_views;
    // Hears the wells' requests while the views live.
    QObject m_observer;
};
