#pragma once

// The window as the panel builder sees it (a host with a filter column, a video view and a
// player that plays nothing), the whole controller for the tests that go on to edit the
// chain, and effects that stand in for the classes the panel builder treats apart.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QScrollArea>

#include <memory>

#include "FactoryTestSupport.h"
#include "app/GLVideoController.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelHost.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewNeighbours.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"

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

// A player without a medium for the builder's host: nothing plays and nothing is shown.
class IdlePreview : public PreviewSource, public PreviewSurface, public PreviewNeighbours
{
public:
    bool playerItemIsReadyToPlay() const override { return false; }
    double playerCurrentTime() const override { return 0; }
    bool isPlaying() const override { return false; }
    bool outputHasNewPixelBufferForItemTime(const MediaTime &) override { return false; }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &) override { return {}; }
    void outputRequestNotificationOfMediaDataChange(double) override {}
    bool videoLayerIsReadyForMoreMediaData() const override { return false; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &) override {}
    void showWindowForFirstFrame() override {}
    bool isTrackingFrames() const override { return false; }
    bool processTrackingPixelBuffer(const PixelBufferRef &, const MediaTime &) override { return false; }
    bool outputChangesAreIgnored() const override { return false; }
    void applyKeyFramesToFilter(Filter *, const MediaTime &, bool) override {}
    void updateCompositingRectForFilter(Filter *) override {}
    void updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &) override {}
    void updateCompositingFilterRectsForTimeChanging() override {}
    bool rgbParadeIsShown() const override { return false; }
    void updateRGBParadeWithPixelBuffer(const PixelBufferRef &) override {}
};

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
    ObjectValues &objectValues() override { return m_objectValues; }
    void addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record) override
    {
        m_panelRecords.append({QPointer<QWidget>(panel), record});
    }
    FilterPanelRecordRef panelRecordForView(const QWidget *view) const override;
    QObject *panelObserver() override { return this; }
    QScrollArea *filterColumnScrollView() const override { return column.get(); }
    QWidget *panelVideoView() const override { return m_videoView; }
    VideoRectangleView *videoRectangleView() const override;
    const PlaybackEngine &playback() const override { return m_playback; }
    PlaybackEngine &playback() { return m_playback; }
    double playerCurrentTime() const override { return currentTime; }
    void prepareFaceDetector() override { m_playback.coreImageDetector(); }
    void popUpButtonLiveUpdate() override {}
    void requestUpdatingColorFilterPresentedImage(Filter *) override {}

    const PanelRecords &panelRecords() const { return m_panelRecords; }
    QScrollArea *scrollView() const { return column.get(); }
    // The video view: `video` unless another is set.
    QWidget *videoView() const { return m_videoView; }
    void setVideoView(QWidget *view) { m_videoView = view; }
    // Puts a built panel at the bottom of the column, as adding an effect does.
    void placeInColumn(QWidget *panel);
    QWidget *documentView() const { return column->widget(); }

    std::unique_ptr<QScrollArea> column;
    std::unique_ptr<QWidget> video;
    // The player's time in seconds.
    double currentTime = 0;

private:
    QWidget *m_videoView = nullptr;
    ObjectValues m_objectValues;
    PanelRecords m_panelRecords;
    IdlePreview m_preview;
    PlaybackEngine m_playback{m_preview, m_preview, m_preview, &m_objectValues};

public:
    PanelBuilder builder{*this, factory};
};

class BuilderController : public GLVideoController
{
public:
    BuilderController();
    ~BuilderController() override;

    UndoManager *undoManager() const override { return m_undo.get(); }
    MediaTime keyFrameCurrentTime() const override { return MediaTime::makeWithSeconds(now, 600); }
    void panelMediaWellImageDidChange(QObject *well) override { wellImages.append(well); }

    // Puts a built panel at the bottom of the column, as adding an effect does.
    void placeInColumn(QWidget *panel);
    QWidget *documentView() const { return column->widget(); }

    double now = 0;
    QList<QObject *> wellImages;
    std::unique_ptr<QScrollArea> column;
    std::unique_ptr<QWidget> video;

private:
    std::unique_ptr<UndoManager> m_undo;
};

} // namespace buildertest
