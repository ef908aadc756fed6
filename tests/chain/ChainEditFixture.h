#pragma once

// A window for the chain's editing operations: a filter column, filter-times rows, a
// timeline and a video view with rectangle entries, and a panel maker that builds small
// panels (a Remove and a Pause button) for effects registered under "Edit…" names, each
// declared a subclass of the real class it stands for.

#include <QAbstractButton>
#include <QHash>
#include <QScrollArea>
#include <QWidget>

#include <memory>

#include "ChainTestSupport.h"
#include "controls/ExpandCollapseButton.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "model/capabilities/PanelEffectHooks.h"

namespace chainedit {

class EditEffect : public chaintest::FakeEffect,
                   public AudioMixFilter,
                   public TiltShiftLayerFilter,
                   public TiltShiftLayerOwner
{
public:
    ~EditEffect() override;
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override { positionDictionary = entry; }
    void updateAudioMixState() override { ++mixUpdates; }
    void muteFilter() override { ++mutes; }
    void updateTiltShiftLayerWithView(QWidget *, const Size &, bool applyValues) override
    {
        layerUpdates.append(applyValues);
    }
    QWidget *tiltShiftLayer() const override { return layer; }

    VideoRectangleEntryRef positionDictionary;
    int mixUpdates = 0, mutes = 0;
    QList<bool> layerUpdates;
    QPointer<QWidget> layer;
};

// Registers the "Edit…" effects once per process: EditPlain, EditText (TextFilter),
// EditVignette (VignetteEffectFilter), EditMusic (MusicFilter), EditSoundtrack
// (OmbrelAudioFilter), EditFace (FaceDetector), EditTiltShift (TiltShiftFilter), EditCurve
// (ToneCurveFilter, made with the companion EditCurveCompanion before it).
void registerEditEffects();

class TimelineFake : public TimelineView
{
public:
    double calculateTotalHeight() const override { return totalHeight; }
    double totalHeight = 500;
};

// The chain's editor in a window of its own: the fake host's filter column, rows, timeline
// and video view, with the panel maker above.
class EditController : public chaintest::EditorFake
{
public:
    EditController();
    ~EditController() override;

    QWidget *createPanelForFilterName(const QString &name) override;
    bool isPlaying() const override { return playing; }

    QWidget *documentView() const { return column->widget(); }
    QAbstractButton *removeButton(QWidget *panel) const;
    QAbstractButton *pauseButton(QWidget *panel) const;
    // The effect (main entry) of a panel.
    EditEffect *effectOf(QWidget *panel) const;
    // The chain's effects, by their order.
    QList<Filter *> chainFilters() const;
    QList<Filter *> rowFilters() const;
    // The column's panels in subview order, and their y.
    QList<QWidget *> subviews() const;
    QList<int> panelYs(const QList<QWidget *> &panels) const;

    // Panel heights by effect name (100 otherwise).
    QHash<QString, int> panelHeights;
    int panelsMade = 0;
    bool playing = false;

    std::unique_ptr<FilterTimesView> times;
    std::unique_ptr<ExpandCollapseButton> expandButton;
    std::unique_ptr<TimelineFake> timeline;
    std::unique_ptr<QScrollArea> timelineScroll;
    // The video view with its rectangle entries (the host's video view).
    std::unique_ptr<chaintest::FakeVideoView> video;
    std::unique_ptr<VideoCompositionController> composition;
};

} // namespace chainedit
