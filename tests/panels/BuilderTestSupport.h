#pragma once

// The window as the panel builder sees it (a host with a filter column, a video view and a
// player that plays nothing), the same with the chain's editor for the tests that go on to
// edit the chain, and effects that stand in for the classes the panel builder treats apart.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QScrollArea>

#include <memory>

#include "FactoryTestSupport.h"
#include "chain/ChainEditor.h"
#include "model/PlaybackClock.h"
#include "chain/ParameterEdit.h"
#include "model/EffectChain.h"
#include "panels/ParameterControls.h"
#include "controls/WindowOutlets.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelRecordList.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"
#include "support/TestEnvironment.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "support/IdlePreview.h"

namespace buildertest {

// An effect with one input of every row kind the generic panel knows, plus inputs that get
// no row. Its class is the name it is registered under.
class InputsEffect : public Filter
{
public:
    InputsEffect();
};

// Stands in for the perspective and spot-light effects: records the two size calls.
class FrameSizeEffect : public Filter, public FrameSizeInputFilter
{
public:
    FrameSizeEffect();
    void setupInputForSize(const Size &size) override;
    // Brings the full-size point down to the preview.
    void updateInputForScaling(double scaling) override;
    QList<Size> sizes;
    QList<double> scalings;
};

class FaceEffect : public Filter, public FaceDetectingFilter
{
public:
    void setDetector(const std::shared_ptr<Detector> &d) override { detector = d; }
    std::shared_ptr<Detector> detector;
};

class TiltShiftEffect : public Filter, public TiltShiftLayerFilter, public TiltShiftLayerOwner
{
public:
    TiltShiftEffect();
    ~TiltShiftEffect() override;
    void updateTiltShiftLayerWithView(QWidget *view, const Size &frameSize, bool applyValues) override;
    QWidget *tiltShiftLayer() const override { return layer.data(); }
    QPointer<QWidget> layer;
    QWidget *updatedView = nullptr;
    Size updatedSize;
    std::optional<bool> appliedValues;
};

// Registers the fakes once: "PanelTestInputs" (InputsEffect, display name "Panel Test
// Inputs"), "PanelTestPerspective" (a PerspectiveTransform), "PanelTestFaces" (a
// FaceDetector), "PanelTestTiltShift" (a TiltShiftFilter).
void registerPanelTestEffects();

using ::IdlePreview;

// The window as the panel builder sees it: the chain with its editor (its host answers here,
// with an undo stack) and the panel records, a filter column, a video view and an
// idle player whose clock answers here (the player's part recorded, not played); the
// control factories' host as well.
class BuilderHost : public factorytest::FactoryHost, public PlaybackClock
{
public:
    using PanelRecords = PanelRecordStore::PanelRecords;

    BuilderHost();
    ~BuilderHost() override;

    PanelBuilder &panelBuilder() { return builder; }
    ControlFactory &controlFactory() { return factory; }
    EffectChain &chain() { return m_chain; }
    const ObjectValues &objectValues() const { return m_chain.objectValues(); }
    FilterPanelRecordRef panelRecordForView(const QWidget *view) const { return panels.panelRecordForView(view); }
    const PanelRecords &panelRecords() const { return panels.panelRecords(); }
    const PlaybackEngine &playback() const { return m_playback; }
    PlaybackEngine &playback() { return m_playback; }

    // The window's undo stack.
    UndoManager *undoManager() const { return m_undo.get(); }

    // PlaybackClock: the idle player at `playerTime`, playing while `playing` says so; the
    // medium's facts are the engine's.
    int32_t videoTimeScale() const override { return m_playback.videoTimeScale(); }
    double mainAudioTrackSampleRate() const override { return m_playback.mainAudioTrackSampleRate(); }
    double currentTime() const override { return 0; }
    double assetDuration() const override { return 0; }
    double playerCurrentTime() const override { return playerTime; }
    double compositionStartTime() const override { return m_playback.compositionStartTime(); }
    const PlayerTimeRecord &playerCurrentTimeRecord() const override { return m_playback.playerCurrentTimeRecord(); }
    void setPlayerCurrentTimeRecord(const PlayerTimeRecord &record) override { m_playback.setPlayerCurrentTimeRecord(record); }
    bool playerItemIsReadyToPlay() const override { return false; }
    double playerRate() const override { return 0; }
    bool isPlaying() const override { return playing; }
    void play() override { playing = true; }
    void pausePlayer() override { ++pauses; }

    QScrollArea *scrollView() const { return column.get(); }
    // The video view: `video` unless another is set.
    QWidget *videoView() const { return outlets.videoView; }
    void setVideoView(QWidget *view)
    {
        outlets.videoView = view;
        handOutViews();
    }
    // The builder and the editor take their views of the outlets, as the window hands them.
    void handOutViews()
    {
        builder.setViews({outlets.scrollView, outlets.videoView});
        editor.setViews({outlets.scrollView, outlets.filterTimesView, outlets.videoView, outlets.timelineView,
                         outlets.videoCompositionController});
    }
    // Puts a built panel at the bottom of the column, as adding an effect does.
    void placeInColumn(QWidget *panel);
    QWidget *documentView() const { return column->widget(); }

    std::unique_ptr<QScrollArea> column;
    std::unique_ptr<QWidget> video;
    // The player's time in seconds (the idle player's), whether it plays, the pauses asked
    // for and the mouse buttons held (the application's, as in a drag).
    double &playerTime = m_preview.time;
    bool playing = false;
    int pauses = 0;
    testenv::HeldMouseButtons mouse;

protected:
    EffectChain m_chain;
    IdlePreview m_preview;
    PlaybackEngine m_playback{{.source = &m_preview, .surface = &m_preview}, &m_chain};
    std::unique_ptr<UndoManager> m_undo = std::make_unique<UndoManager>();

public:
    PanelRecordList panels;
    ChainEditor editor{m_chain, panels, m_undo.get(), *this, m_playback, *this};
    PanelBuilder builder{editor, panels, factory, *this, m_playback, *this};
};

// The window as the panels and the chain's editor see it, without the window's controller:
// the builder's host, whose chain's editor is the one the panels' buttons act on (the idle
// player's item ready). The builder's playback engine follows the chain as the window's
// preview does.
class PanelWindow : public BuilderHost
{
public:
    PanelWindow();
    ~PanelWindow() override;


    // The window's operations the tests call, as the window hands them on. A panel made by
    // name has its controls bound, as adding an effect binds them.
    FilterView *createViewForFilterName(const QString &name);
    // The filter column, the builder's and the editor's.
    void setScrollView(QScrollArea *column)
    {
        m_column = outlets.scrollView = column;
        handOutViews();
    }
    QScrollArea *scrollView() const { return m_column; }
    QByteArray copyFilterAtIndex(qsizetype index, bool addToPasteboard, bool addToKeyFrames)
    {
        return editor.copyFilterAtIndex(index, addToPasteboard, addToKeyFrames);
    }
    void showKeyFrameValuesAtPlayhead() { editor.showKeyFrameValuesAtPlayhead(); }
    const QList<std::shared_ptr<KeyFrame>> &filterKeyFrames() const { return m_chain.filterKeyFrames(); }
    QList<MaskRecordRef> &masksArray() { return m_chain.masksArray(); }
    QVariant vectorWithNewValue(double value, qsizetype index, const Vector &vector) const
    {
        return editor.vectorWithNewValue(value, index, vector);
    }
    // The edit a control is bound by (through its panel's record); null when it has none.
    std::shared_ptr<ParameterEdit> editOf(const QObject *control) const;
    // Puts a built panel at the bottom of the column, as adding an effect does.
    void placeInColumn(QWidget *panel);
    QWidget *documentView() const { return m_column->widget(); }

    // The re-renders of the held frame the preview made once the event loop has run.
    int renders();

private:
    QScrollArea *m_column = nullptr;

public:
    ParameterControls panelControls;
};

} // namespace buildertest
