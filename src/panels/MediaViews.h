#pragma once

#include <QtGlobal>

class Filter;
class MediaViewHost;
class QObject;

// Views of the effects that carry a video of their own (AnimationFilter and
// ChromaKeyVideoFilter): their floating player panel, their frame strip in the timeline
// and the cut editor on their video. Requests for any other effect are ignored. Main
// thread only.
class MediaViews
{
public:
    explicit MediaViews(MediaViewHost &host);

    void updateAllowsFilterFramesDrawingAtIndex(qsizetype index, bool state);
    void showFilterVideoPanelAtIndex(qsizetype index);
    void showFilterFramesAtIndex(qsizetype index);
    void shoFilterVideoPanelMediaView(QObject *mediaView);
    void showEditorForFilterMediaView(QObject *mediaView);
    // The first media-bearing effect whose well is `mediaView` and whose frames are ready
    // (none while the composition is being edited), with its chain index.
    Filter *mediaBearingFilterForMediaView(QObject *mediaView, qsizetype *chainIndex) const;

private:
    MediaViewHost &m_host;
};
