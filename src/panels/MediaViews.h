#pragma once

#include <QObject>
#include <QtGlobal>

#include "timeline/EffectVideoViews.h"

class Filter;
class QObject;
struct ObjectValues;
struct WindowOutlets;

// Views of the effects that carry a video of their own (AnimationFilter and
// ChromaKeyVideoFilter): their floating player panel, their frame strip in the timeline
// and the cut editor on their video. Requests for any other effect are ignored. A media
// well asks by notification ("showEditorForFilterMediaView", "showFilterVideoPanelForMediaView",
// object: the well): the views answer for the wells of their own window's effects. They
// work on the window's chain and outlets (the timeline with its scroll view and button, the
// clip list being edited, the cut editor): the clip list cuts an effect's video
// accurately in the cut editor, and the editor is put on the effect. Main thread only.
class MediaViews : public EffectVideoViews
{
public:
    MediaViews(const ObjectValues &chain, const WindowOutlets &outlets);
    ~MediaViews() override;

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
    const WindowOutlets &m_outlets;
    // Hears the wells' requests while the views live.
    QObject m_observer;
};
