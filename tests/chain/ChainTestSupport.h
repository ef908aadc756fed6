#pragma once

// Fakes shaped like the panel controls and the effects that the parameter-set and keyframe
// operations meet, a builder of chains and panels for the tests, and the chain's editor over
// a chain of its own with a fake host.

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

#include "chain/ChainEditor.h"
#include "controls/WindowOutlets.h"
#include "chain/PanelFactory.h"
#include "panels/PanelRecordList.h"
#include "playback/PlaybackWindow.h"
#include "playback/PlayerReloadSteps.h"
#include "model/PlaybackClock.h"
#include "chain/ParameterEdit.h"
#include "panels/ParameterControls.h"
#include "model/EffectChain.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/DrawingContextFilter.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterMediaWell.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/FontMenuFilter.h"
#include "model/KeyFrame.h"
#include "model/capabilities/KeyframedFilter.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/FramesDrawingEffect.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/MediaWellLoading.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PresetTimedMediaFilter.h"
#include "model/capabilities/StartPointFilter.h"
#include "model/capabilities/TextFieldFilter.h"
#include "model/capabilities/TimeRangeFilter.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Detector.h"
#include "platform/image/Filter.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerReload.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"
#include "composition/VideoCompositionController.h"
#include "timeline/FilterTimesView.h"

namespace chaintest {

class FakeSlider : public QWidget, public FilterSliderControl
{
public:
    FakeSlider(double minimum, double maximum, int type = Linear) : m_min(minimum), m_max(maximum), m_type(type) {}
    void setFloatValue(float value) override
    {
        m_value = std::clamp(value, float(m_min), float(m_max));
        ++sets;
    }
    float floatValue() const override { return m_value; }
    float minValue() const override { return float(m_min); }
    float maxValue() const override { return float(m_max); }
    int sliderType() const override { return m_type; }
    void setNeedsDisplay() override { ++redraws; }
    int sets = 0, redraws = 0;

private:
    double m_min, m_max;
    int m_type;
    float m_value = 0;
};

class FakePopUp : public QWidget, public FilterPopUpControl
{
public:
    explicit FakePopUp(QStringList titles) : items(std::move(titles)) {}
    int numberOfItems() const override { return int(items.size()); }
    QString itemTitleAtIndex(int index) const override { return items.value(index); }
    void selectItemAtIndex(int index) override
    {
        ++selections;
        if (index >= 0 && index < items.size())
            selected = index;
    }
    int indexOfSelectedItem() const override { return selected; }
    void addItemWithTitle(const QString &title) override { items.append(title); }
    void removeAllItems() override { items.clear(); }
    void setNeedsDisplay() override { ++redraws; }
    QStringList items;
    int selected = 0, selections = 0, redraws = 0;
};

class FakeColorWell : public QWidget, public FilterColorWellControl
{
public:
    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override
    {
        m_color = color;
        ++sets;
    }
    void setNeedsDisplay() override { ++redraws; }
    int sets = 0, redraws = 0;

private:
    QColor m_color = Qt::black;
};

class FakeTextField : public QWidget, public FilterTextFieldControl
{
public:
    explicit FakeTextField(QString identifier) : m_identifier(std::move(identifier)) {}
    QString identifier() const override { return m_identifier; }
    QString stringValue() const override { return text; }
    void setStringValue(const QString &value) override { text = value; }
    QString stringForObjectValue(const QVariant &value) const override
    {
        return QString::number(value.toDouble(), 'f', 2);
    }
    void setNeedsDisplay() override { ++redraws; }
    QString text;
    int redraws = 0;

private:
    QString m_identifier;
};

class FakeMediaWell : public QObject, public FilterMediaWell, public MediaWellLoading
{
public:
    QUrl mediaURL() const override { return url; }
    QByteArray mediaBookmarkData() const override { return bookmark; }
    int mediaType() const override { return type; }
    // Keeps what it is given and signals at once, unless told to never signal (a load
    // that hangs) or to refuse the player set-up.
    void setupImageAssetWithURL(const QUrl &u, const QByteArray &b, const DispatchSemaphoreRef &semaphore) override
    {
        ++imageLoads;
        url = u;
        bookmark = b;
        type = 0;
        if (!neverSignal)
            semaphore->signal();
    }
    bool setupPlayerAssetWithURL(const QUrl &u, const QByteArray &b, const DispatchSemaphoreRef &semaphore) override
    {
        ++playerLoads;
        if (refusePlayer)
            return false;
        url = u;
        bookmark = b;
        type = 1;
        if (!neverSignal)
            semaphore->signal();
        return true;
    }
    QUrl url;
    QByteArray bookmark;
    int type = 0;
    bool neverSignal = false, refusePlayer = false;
    int imageLoads = 0, playerLoads = 0;
};

// The video view's rectangle entries.
class FakeVideoView : public QWidget, public VideoRectangleView
{
public:
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return entries; }
    QList<VideoRectangleEntryRef> entries;
};

// One fake for every effect class the operations tell apart: it answers every capability,
// and its class is the name it is created under.
class FakeEffect : public Filter,
                   public StartPointFilter,
                   public MediaWellFilter,
                   public TimeRangeFilter,
                   public TextFieldFilter,
                   public PathFilter,
                   public MaskingFilter,
                   public KeyframedFilter,
                   public DrawingContextFilter,
                   public AnimationTimeFilter,
                   public MediaAssetFilter,
                   public VideoReaderFilter,
                   public PresetTimedMediaFilter,
                   public FramesDrawingEffect,
                   public PlacedFilter,
                   public FontMenuFilter
{
public:
    FakeEffect();
    void setAnimationStart(const MediaTime &t) override { animationStart = t; }
    void setAnimationEnd(const MediaTime &t) override { animationEnd = t; }
    bool hasPlayerAsset() const override { return !assetURL.isEmpty(); }
    MediaTime playerAssetDuration() const override { return MediaTime::makeWithSeconds(5, 600); }
    QUrl playerAssetURL() const override { return assetURL; }
    void updatePlayerAssetTimeRange(int, const MediaTime &) override {}
    void createNewAssetReaderForTime(const MediaTime &t) override { readerOpenings.append(t.seconds()); }
    void setUpdateTimeRangeFromPreset(bool fromPreset) override
    {
        updateTimeRangeFromPreset = fromPreset;
        if (fromPreset)
            ++timeRangeFromPresetRaised;
    }
    void setCurrentTimeRange(const TimeRange &r) override
    {
        range = r;
        ++timeRangeSets;
    }
    QWidget *playerPanel() const override { return panel; }
    bool framesAvailable() const override { return frames; }
    void setAllowsFramesDrawing(bool allows) override { framesDrawing = allows; }
    bool allowsFramesDrawing() const override { return framesDrawing; }
    bool drawFramesForPath(QPainter &, const QPainterPath &, double, const ProposedFrameTimes *) const override
    {
        return false;
    }
    Rect imageRect() const override { return rect; }
    QObject *mousePositionView() const override { return pad; }
    void setPositionDictionary(const VideoRectangleEntryRef &) override {}
    QPointF startPoint() const override { return start; }
    void setStartPoint(QPointF point) override
    {
        start = point;
        ++startPointSets;
    }
    QObject *imageView() const override { return well; }
    TimeRange currentTimeRange() const override { return range; }
    QObject *textField() const override { return text; }
    QStringList fontMenu() const override { return fonts; }
    PathRecordRef currentPath() const override { return path; }
    void setCurrentPath(const PathRecordRef &p) override { path = p; }
    QObject *masksPopUpButton() const override { return masksPopUp; }
    MaskRecordRef currentMask() const override { return mask; }
    void setCurrentMask(const MaskRecordRef &m) override { mask = m; }
    void setDrawnMask(const MaskRecordRef &m) override { drawnMask = m; }
    void setFilterNeedsKeyframes(bool needs) override { needsKeyframes = needs; }
    void setCgLayer(const std::shared_ptr<BitmapContext> &context) override { cgLayer = context; }

    QPointF start{0.5, 0.5};
    int startPointSets = 0;
    QObject *well = nullptr;
    TimeRange range;
    QObject *text = nullptr;
    QStringList fonts;
    PathRecordRef path;
    MaskRecordRef mask, drawnMask;
    QObject *masksPopUp = nullptr;
    bool needsKeyframes = false;
    std::shared_ptr<BitmapContext> cgLayer;
    MediaTime animationStart = MediaTime::invalid(), animationEnd = MediaTime::invalid();
    QUrl assetURL;
    QList<double> readerOpenings;
    bool updateTimeRangeFromPreset = false;
    int timeRangeFromPresetRaised = 0, timeRangeSets = 0;
    QWidget *panel = nullptr;
    bool frames = false, framesDrawing = false;
    Rect rect{10, 20, 30, 40};
    QObject *pad = nullptr;
};

// Registers the fakes under the real class names (once per process) with display names
// "<name> Display".
void registerFakeEffects();

// Builds a chain and its panels for a test: effects appended to the chain's entries, panels
// filed in the panel records and laid out in a filter column of the builder's own.
class ChainBuilder
{
public:
    ChainBuilder();
    virtual ~ChainBuilder();

    // Appends an effect created by name to the chain; null when the name is unknown.
    FilterEntryRef addEffect(const QString &name);
    // Adds a panel for the given entries (a companion's first) to the filter column.
    std::shared_ptr<FilterPanelRecord> addPanel(const QList<FilterEntryRef> &entries);
    // Adds a control to a panel with its record; the panel view owns the control.
    template<class Control>
    Control *addControl(const std::shared_ptr<FilterPanelRecord> &panel, Control *control, const QString &key,
                        const FilterEntryRef &entry, const QVariant &value = {})
    {
        QWidget *view = panelViews.value(panel.get());
        control->setParent(view);
        auto record = std::make_shared<FilterControlRecord>(
            FilterControlRecord{value, key, QPointer<Filter>(entry->filterObject.get())});
        panel->objects.append({QPointer<QObject>(control), record});
        return control;
    }
    FilterControlRecordRef recordOf(const std::shared_ptr<FilterPanelRecord> &panel, QObject *control) const;
    FakeEffect *effect(const FilterEntryRef &entry) const
    {
        return dynamic_cast<FakeEffect *>(entry->filterObject.get());
    }
    // Adds the named effect (a companion pair's two entries) with a panel, as the chain does;
    // the panel view, null when the name is unknown.
    QWidget *addPresetEffect(const QString &name);

    std::unique_ptr<QScrollArea> column;
    QHash<const FilterPanelRecord *, QWidget *> panelViews;
    // Called with each new panel's main entry by addPresetEffect (controls, wells).
    std::function<void(const std::shared_ptr<FilterPanelRecord> &, const FilterEntryRef &)> onPanelAdded;

protected:
    // The chain and the panel records the builder fills.
    virtual EffectChain &builtChain() = 0;
    virtual PanelRecordStore::PanelRecords &builtPanelRecords() = 0;
};


// The chain's editor over a chain of its own, without a window: its host keeps what the
// editor asks of the window, and a playback engine without a medium follows the chain as the
// window's preview does (its re-renders are counted).
class EditorFake : public PanelFactory,
                   public PlaybackClock,
                   public ChainBuilder,
                   public PreviewSource,
                   public PreviewSurface,
                   public PlayerReloadSteps
{
public:
    EditorFake();
    ~EditorFake() override;

    // The panel maker of the chain's builder (addPresetEffect): the named effect in a panel
    // of its own, unless a fixture makes panels otherwise.
    QWidget *createPanelForFilterName(const QString &name) override { return addPresetEffect(name); }
    int32_t videoTimeScale() const override { return timeScale; }
    double mainAudioTrackSampleRate() const override { return 0; }
    // The window's undo stack.
    UndoManager *undoManager() const { return undo.get(); }
    double currentTime() const override { return now; }
    double compositionStartTime() const override { return compositionStart; }
    double assetDuration() const override { return compositionDuration; }
    // The engine's own record, as in the window.
    const PlayerTimeRecord &playerCurrentTimeRecord() const override { return engine.playerCurrentTimeRecord(); }
    void setPlayerCurrentTimeRecord(const PlayerTimeRecord &record) override { engine.setPlayerCurrentTimeRecord(record); }
    bool playerItemIsReadyToPlay() const override { return itemReady; }
    double playerRate() const override { return rate; }
    bool isPlaying() const override { return rate != 0; }
    // PreviewSource and PreviewSurface: no medium, nothing to pull (the frame steps are the
    // editor's, as in the window).
    double playerCurrentTime() const override { return now; }
    bool outputHasNewPixelBufferForItemTime(const MediaTime &) override { return false; }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &) override { return {}; }
    void outputRequestNotificationOfMediaDataChange(double) override {}
    bool videoLayerIsReadyForMoreMediaData() const override { return true; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &) override {}
    void showWindowForFirstFrame() override {}
    void play() override { rate = 1; }
    void pausePlayer() override
    {
        rate = 0;
        ++pauses;
    }
    // Each player reload recorded (reloads); the time display has nothing to restart.
    void updateAnimationFilterParametersWithStartTime(double start, Filter *filter, bool modified) override;
    void updateTimeForCurrentCompositionStartTime(double, double) override {}
    std::optional<QColor> customBackgroundColor() const override { return std::nullopt; }
    // A paused player on an empty composition of `compositionDuration` seconds, which the
    // engine reloads as the window's does; the reloads' window steps are recorded.
    void givePlayer();
    // An effect's filter-times row text: set (the row made when the effect has none, the
    // rows view made when the outlets have none) and read back, so that a test sees the
    // editor refresh it.
    void setRowText(Filter *effect, const QString &text);
    QString rowText(const Filter *effect) const;

    // The user's edit of a control of `panel`, as the control sends it: to the binding the
    // editor gives it (the panel's controls are bound first).
    void edit(const std::shared_ptr<FilterPanelRecord> &panel, QObject *control);

    // The re-renders of the held frame the preview made once the event loop has run; the
    // preview's flags: a re-render parked until the item is ready, the rectangles' time rule
    // and the rectangles following while playing at the next frame.
    int rerenders();
    bool needsStaticBuffer();
    bool needsRectUpdate() const { return engine.isPending(PlaybackJob::UpdateRectForTimeChanging); }
    bool needsRectWhilePlaying() const { return engine.isPending(PlaybackJob::UpdateCompositingRectWhilePlaying); }

    EffectChain chain;
    ParameterControls panelControls;
    // The window's views the editor works on: the builder's filter column, and no rows, video
    // view or timeline unless a fixture gives them (and hands them out again).
    WindowOutlets outlets;
    void handOutViews()
    {
        editor.setViews({outlets.scrollView, outlets.filterTimesView, outlets.videoView, outlets.timelineView,
                         outlets.videoCompositionController});
    }
    std::unique_ptr<UndoManager> undo = std::make_unique<UndoManager>();
    // The effect panels' records, as the window's panels keep them.
    PanelRecordList panels;
    ChainEditor editor{chain, panels, undo.get(), *this, engine, undoOwner};
    PlaybackEngine engine{{.source = this, .surface = this}, &chain};
    // The clip list, whose filter clipboard the windows share (among the outlets where a
    // test copies or pastes effects).
    VideoCompositionController clipList;
    QVariantList &pasteboard = clipList.clipboard().mutablePasteboardVideoFilters();
    // The player's state, as a window without a medium has it (the preview's scaling and
    // size, the face detector and the clip mix are the engine's).
    int32_t timeScale = 0;
    double now = 0;
    double compositionDuration = 10;
    double compositionStart = 0;
    bool itemReady = true;
    double rate = 0;
    int pauses = 0;
    std::unique_ptr<FilterTimesView> rows;
    struct Reload
    {
        double start;
        Filter *filter;
        bool modified;
    };
    QList<Reload> reloads;
    // The target of the editor's undo steps.
    QObject undoOwner;

protected:
    EffectChain &builtChain() override { return chain; }
    PanelRecordStore::PanelRecords &builtPanelRecords() override { return panels.panelRecords(); }
};

} // namespace chaintest
