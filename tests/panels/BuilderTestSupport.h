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
#include "chain/ChainEditorHost.h"
#include "model/PlaybackClock.h"
#include "chain/ParameterEdit.h"
#include "model/EffectChain.h"
#include "panels/ParameterControls.h"
#include "controls/WindowOutlets.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelHost.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"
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

// The panel builder's host: the chain's entries and the panel records, a filter column, a
// video view and an idle player; the control factories' host as well.
class BuilderHost : public factorytest::FactoryHost, public PanelHost
{
public:
    using PanelRecords = QList<std::pair<QPointer<QWidget>, FilterPanelRecordRef>>;

    BuilderHost();
    ~BuilderHost() override;

    PanelBuilder &panelBuilder() override { return builder; }
    ControlFactory &controlFactory() override { return factory; }
    EffectChain &chain() override { return m_chain; }
    const ObjectValues &objectValues() const { return m_chain.objectValues(); }
    void addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record) override
    {
        m_panelRecords.append({QPointer<QWidget>(panel), record});
    }
    FilterPanelRecordRef panelRecordForView(const QWidget *view) const override;
    QObject *panelObserver() override { return this; }
    QScrollArea *filterColumnScrollView() const override { return column.get(); }
    QWidget *panelVideoView() const override { return outlets.videoView; }
    VideoRectangleView *videoRectangleView() const override;
    const PlaybackEngine &playback() const override { return m_playback; }
    PlaybackEngine &playback() { return m_playback; }
    double playerCurrentTime() const override { return m_preview.time; }
    void requestUpdatingColorFilterPresentedImage(Filter *) override {}

    const PanelRecords &panelRecords() const { return m_panelRecords; }
    QScrollArea *scrollView() const { return column.get(); }
    // The video view: `video` unless another is set.
    QWidget *videoView() const { return outlets.videoView; }
    void setVideoView(QWidget *view) { outlets.videoView = view; }
    // Puts a built panel at the bottom of the column, as adding an effect does.
    void placeInColumn(QWidget *panel);
    QWidget *documentView() const { return column->widget(); }

    std::unique_ptr<QScrollArea> column;
    std::unique_ptr<QWidget> video;
    // The player's time in seconds (the idle player's).
    double &currentTime = m_preview.time;

protected:
    EffectChain m_chain;
    PanelRecords m_panelRecords;
    IdlePreview m_preview;
    PlaybackEngine m_playback{m_preview, m_preview, &m_chain};

public:
    PanelBuilder builder{*this, factory, m_playback};
};

// The window as the panels and the chain's editor see it, without the window's controller:
// the builder's host over a chain with its editor, the host the editor asks (the player's
// part recorded, not played; its item ready), and the chain's editor the panels' buttons act
// on. The builder's playback engine follows the chain as the window's preview does.
class PanelWindow : public BuilderHost, public ChainEditorHost, public PlaybackClock
{
public:
    PanelWindow();
    ~PanelWindow() override;

    // PanelHost: the editor's panel records.
    void addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record) override
    {
        editor.panelRecords().append({QPointer<QWidget>(panel), record});
    }
    FilterPanelRecordRef panelRecordForView(const QWidget *view) const override
    {
        return editor.panelRecordForView(view);
    }

    // ChainEditorHost
    QWidget *createPanelForFilterName(const QString &name) override;
    void unbindPanelControls(QWidget *) override {}
    int32_t videoTimeScale() const override;
    UndoManager *undoManager() const override { return m_undo.get(); }
    QObject *owner() override { return this; }
    double filterTimeDuration() const override { return 0; }
    double assetDuration() const override { return 0; }
    double currentTime() const override { return 0; }
    double playerCurrentTime() const override { return BuilderHost::playerCurrentTime(); }
    double compositionStartTime() const override;
    const QVariantMap &playerCurrentTimeRecord() const override;
    void setPlayerCurrentTimeRecordValue(const QString &key, const QVariant &value) override;
    bool playerItemIsReadyToPlay() const override { return false; }
    double playerRate() const override { return 0; }
    bool isPlaying() const override { return playing; }
    void pausePlayer() override { ++pauses; }
    Qt::MouseButtons heldMouseButtons() const override { return buttons; }
    void reloadPlayerFromChain(double, Filter *, bool) override {}

    // The window's operations the tests call, as the window hands them on. A panel made by
    // name has its controls bound, as adding an effect binds them.
    FilterView *createViewForFilterName(const QString &name);
    // PanelHost: the filter column, the editor's as well.
    QScrollArea *filterColumnScrollView() const override { return m_column; }
    void setScrollView(QScrollArea *column) { m_column = outlets.scrollView = column; }
    QScrollArea *scrollView() const { return m_column; }
    QByteArray copyFilterAtIndex(qsizetype index, bool addToPasteboard, bool addToKeyFrames)
    {
        return editor.copyFilterAtIndex(index, addToPasteboard, addToKeyFrames);
    }
    void applyKeyFramesToFilter(Filter *filter, const MediaTime &time, bool isSaving)
    {
        editor.applyKeyFramesToFilter(filter, time, isSaving);
    }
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

    // Whether the player plays, the mouse buttons held and the pauses asked for.
    bool playing = false;
    Qt::MouseButtons buttons = Qt::NoButton;
    int pauses = 0;

private:
    QScrollArea *m_column = nullptr;
    std::unique_ptr<UndoManager> m_undo;

public:
    ParameterControls panelControls;
    ChainEditor editor{m_chain, *this, *this, m_playback, outlets};
};

} // namespace buildertest
