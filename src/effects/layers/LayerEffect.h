#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "effects/layers/LayerVideoReader.h"
#include "model/LiveAnimation.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/CompositionMediaFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/DrawingContextFilter.h"
#include "model/capabilities/EffectVideoSeeking.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/KeyframedFilter.h"
#include "model/capabilities/LiveAnimationFilter.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PlayerPanelEffect.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/PresetTimedMediaFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "model/capabilities/StartPointFilter.h"
#include "model/capabilities/TimeRangeFilter.h"
#include "model/capabilities/VideoCarryingEffect.h"
#include "model/capabilities/FramesDrawingEffect.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"

class AssetImageGenerator;
class EffectPlayerPanel;
class MutableAudioMix;
class MutableComposition;
class Player;
class QPainterPath;

// The core of the layer effects, which lay a picture or a second video of their own over the
// frame: the animated compositing effect ("Animated Composition") and the second-video key
// ("Chroma Key (Video)") are this core with their own inputs, menus, colour step and
// compositing. On every frame inside its time range the effect draws its layer (the well's
// picture, or the carried video's frame for the time) into the window's shared drawing
// layer, sized, turned and placed by the pad, the live animation or a drawn path, animated in
// and out, clipped to a shape with a border and a shadow (the key has neither), and blends
// it over the frame.
//
// A carried video is read in step with the timeline (LayerVideoReader); its sound becomes an
// audio track of the window's composition over the effect's range, with a volume of its own
// in the audio mix; it can be trimmed, previewed in a small player panel of its own and
// shown as thumbnails in its timeline row.
//
// The media well of the effect's panel (a MediaView) tells the effect by notification when
// it takes a medium ("setupNewPlayerAsset", "clearAllVideoAssets", object: the well); the
// effect tells the window when its video or range changes ("updatePlayerWithComposition"),
// when its panel's trim fields are to be filled ("updateFilterTimeLabel",
// "updateFilterTimeLabelWithNewTime", "resetFilterTimeLabel"), object: the effect, and when
// its thumbnails become drawable ("timelineViewShouldNeedsDisplay", no object).
//
// An export switches the effect to full-size rendering with a snapshot of the preview's
// state (copyFilterParameters), reads with a reader of its own and gives everything back
// afterwards (restoreFilterParameters). Main thread only.
class LayerEffect : public Filter,
                    public CurrentTimeFilter,
                    public AnimationTimeFilter,
                    public LiveAnimationFilter,
                    public PlacedFilter,
                    public PositionPadFilter,
                    public StartPointFilter,
                    public PathFilter,
                    public ParameterSnapshotFilter,
                    public ExportScaledFilter,
                    public PreviewScaledFilter,
                    public DrawingContextFilter,
                    public KeyframedFilter,
                    public MediaWellFilter,
                    public MediaAssetFilter,
                    public FramesDrawingEffect,
                    public TimeRangeFilter,
                    public PresetTimedMediaFilter,
                    public VideoCarryingEffect,
                    public EffectVideoSeeking,
                    public VideoReaderFilter,
                    public CompositionMediaFilter,
                    public AudioMixFilter,
                    public PlayerPanelEffect
{
    Q_OBJECT

public:
    // What the two effects draw differently: the key has no shadow, clip or border.
    struct Variant
    {
        bool shadow = true;
        bool clip = true;
        bool border = true;
        // The key reads its video's frames at the video's own time scale.
        bool videoTimeScaleFromTrack = false;
    };

    explicit LayerEffect(const Variant &variant);
    ~LayerEffect() override;

    // ---- Menus ------------------------------------------------------------------------------
    // Each is built once; the panel shows it in a pop-up whose choice is the input named.
    virtual void createMenu() = 0;
    void createStartMenu();
    void createLiveMenu() override;
    void createEndMenu();
    const QStringList &menu() const { return m_menu; }
    const QStringList &startMenu() const { return m_startMenu; }
    QStringList liveMenu() const override { return m_live.liveMenu(); }
    const QStringList &endMenu() const { return m_endMenu; }

    // ---- Output ---------------------------------------------------------------------------
    Image outputImage() const override;

    // ---- Drawing of the layer ----------------------------------------------------------------
    const std::shared_ptr<BitmapContext> cgLayer() const { return m_cgLayer.lock(); }
    void setCgLayer(const std::shared_ptr<BitmapContext> &context) override { m_cgLayer = context; }
    MediaTime startAnimationDuration() const { return m_startAnimationDuration; }
    void setStartAnimationDuration(const MediaTime &duration) { m_startAnimationDuration = duration; }
    MediaTime liveAnimationDuration() const { return m_live.liveAnimationDuration(); }
    void setLiveAnimationDuration(const MediaTime &duration) override { m_live.setLiveAnimationDuration(duration); }
    void setEndAnimationDuration(const MediaTime &duration) { m_endAnimationDuration = duration; }

    // ---- Times ---------------------------------------------------------------------------------
    using CurrentTimeFilter::setCurrentTime;
    void setCurrentTime(const MediaTime &time) override { m_live.setCurrentTime(time); }
    MediaTime currentTime() const override { return m_live.currentTime(); }
    void setAnimationStart(const MediaTime &start) override { m_live.setAnimationStart(start); }
    void setAnimationEnd(const MediaTime &end) override { m_live.setAnimationEnd(end); }
    MediaTime animationStart() const override { return m_live.animationStart(); }
    MediaTime animationEnd() const { return m_live.animationEnd(); }
    int32_t videoTimeScale() const override { return m_live.timeScale(); }
    void setVideoTimeScale(int32_t scale) { m_live.setTimeScale(scale); }
    void setTimeScale(int32_t scale) override { setVideoTimeScale(scale); }

    // ---- Placement ------------------------------------------------------------------------
    QPointF startPoint() const override { return m_live.startPoint(); }
    void setStartPoint(QPointF point) override { m_live.setStartPoint(point); }
    Rect imageRect() const override { return m_live.placement().imageRect(); }
    void setImageRect(const Rect &rect) override { m_live.placement().setImageRect(rect); }
    QObject *mousePositionView() const override { return m_live.placement().mousePositionView(); }
    void setMousePositionView(QObject *pad) override { m_live.placement().setMousePositionView(pad); }
    VideoRectangleEntryRef positionDictionary() const { return m_live.placement().positionDictionary(); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override
    {
        m_live.placement().setPositionDictionary(entry);
    }
    Size drawingSize() const { return m_live.placement().drawingSize(); }
    void setDrawingSize(const Size &size) override { m_live.placement().setDrawingSize(size); }
    bool filterHasBlockedParameters() const { return m_live.placement().filterHasBlockedParameters(); }
    void setFilterHasBlockedParameters(bool blocked) override { m_live.placement().setFilterHasBlockedParameters(blocked); }
    double previewScaling() const override { return m_previewScaling; }
    void setPreviewScaling(double scaling) override { m_previewScaling = scaling; }
    void updateStartPointForLiveAnimationWithTime(const MediaTime &time) override;
    PathRecordRef currentPath() const override { return m_live.currentPath(); }
    void setCurrentPath(const PathRecordRef &path) override { m_live.setCurrentPath(path); }
    quint64 lastPathIndex() const { return m_live.lastPathIndex(); }
    // The live menu's items as it opens: only those that act while a path is followed.
    QList<bool> menuWillOpen(const QStringList &menu) const;
    void setLivePopUpButton(QObject *popUp) { m_livePopUpButton = popUp; }

    // ---- Export --------------------------------------------------------------------------------
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    void setFilterNeedsKeyframes(bool needs) override { m_filterNeedsKeyframes = needs; }

    // ---- The media well ----------------------------------------------------------------------
    QObject *imageView() const override { return m_imageView.data(); }
    // Takes the panel's well and listens to its two notifications ("setupNewPlayerAsset",
    // "clearAllVideoAssets").
    void setImageView(QObject *well);

    // ---- The carried video (second-video reader) -----------------------------------------
    // Takes the well's video: its tracks and frame duration, the whole video as the trimmed
    // range (unless a project or preset gave one), then tells the window and starts the
    // thumbnails. Without an asset the effect is left without media and tells nobody.
    void setupPlayerAssetWithAsset(const std::shared_ptr<Asset> &asset);
    void createNewAssetReaderForTime(const MediaTime &time) override;
    LayerVideoReader &videoReader() { return m_video; }
    const LayerVideoReader &videoReader() const { return m_video; }
    std::shared_ptr<Asset> playerAsset() const override { return m_video.playerAsset(); }
    void setPlayerAsset(const std::shared_ptr<Asset> &asset) override { setupPlayerAssetWithAsset(asset); }
    void setAudioTrack(const std::shared_ptr<AssetTrack> &track) override { m_video.setAudioTrack(track); }
    bool hasPlayerAsset() const override { return bool(m_video.playerAsset()); }
    MediaTime playerAssetDuration() const override;
    QUrl playerAssetURL() const override;

    // ---- Trimmed range -----------------------------------------------------------------------
    TimeRange currentTimeRange() const override { return m_currentTimeRange; }
    void setCurrentTimeRange(const TimeRange &range) override { m_currentTimeRange = range; }
    void setUpdateTimeRangeFromPreset(bool fromPreset) override { m_updateTimeRangeFromPreset = fromPreset; }
    // Plays `range` of the video from now on (clamped to the video; an empty range, or the
    // range already played, changes nothing).
    void updatePlayerAssetWithTimeRange(const TimeRange &range) override;
    // Moves the start (`which` 0) or the end (1) of the range to `time` when the result is a
    // range of at least a second within the video.
    void updatePlayerAssetTimeRange(int which, const MediaTime &time) override;
    // The same from the stored form [index, time]; anything but two entries is ignored.
    void updatePlayerAssetTimeRange(const QVariantList &change);
    // The candidate range of a start or end change, or none when it is refused.
    static std::optional<TimeRange> trimmedRange(const TimeRange &current, int which, const MediaTime &time,
                                                 const MediaTime &videoDuration);

    // ---- Sound in the window's composition --------------------------------------------------
    void setPlayer(const std::shared_ptr<Player> &player) { m_player = player; }
    void setCurrentComposition(const std::shared_ptr<MutableComposition> &composition) override;
    void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &audioMix) override;
    void setCompositionStartTime(double seconds) override { m_compositionStartTime = seconds; }
    double compositionStartTime() const { return m_compositionStartTime; }
    int32_t trackID() const { return m_trackID; }
    void setTrackID(int32_t trackID) override { m_trackID = trackID; }
    double volumeMix() const { return m_volumeMix; }
    void setVolumeMix(double volume) override { m_volumeMix = volume; }
    void addTrackToCompositionAndMixAudio() override;
    void removeTrackFromComposition();
    void updateAudioMixState() override;
    void muteFilter() override;

    // Whether the left mouse button is held now (a press or a drag): the volume waits for its
    // release. Reads the application's buttons unless a test sets its own.
    using LeftButtonProbe = std::function<bool()>;
    static void setLeftButtonProbe(LeftButtonProbe probe);

    // ---- Thumbnails and the player panel --------------------------------------------------
    // min(2·round(fps), 60) thumbnails of the whole video (30 fps when it tells none, at
    // least one), ≤ 320 × 240; the panel is built once the last has come.
    static int thumbnailCount(float nominalFrameRate);
    void previewThumbnails();
    bool framesAvailable() const override { return m_framesAvailable; }
    QList<QImage> framesArray() const override { return m_framesArray; }
    QList<MediaTime> timesArray() const override { return m_timesArray; }
    bool allowsFramesDrawing() const override { return m_allowsFramesDrawing; }
    void setAllowsFramesDrawing(bool allows) override { m_allowsFramesDrawing = allows; }
    QWidget *playerPanel() const override;
    Player *panelPlayer() const override { return m_panelPlayer.get(); }
    void setContinueTimeObserver(bool follows) override { m_continueTimeObserver = follows; }
    double playerSliderValue() const override;
    void seekEffectVideoToTime(double seconds) override;
    void setTrimTextFieldStart(QObject *field) { m_trimTextFieldStart = field; }
    void setTrimTextFieldEnd(QObject *field) { m_trimTextFieldEnd = field; }
    void showTrimTimes(double start, double end) override;

    // The thumbnails the timeline draws in an effect's bar: which thumbnail goes into each
    // slot (a slot is `slotWidth` wide).
    struct FrameSlots
    {
        double slotWidth = 0;
        QList<int> thumbnails; // index into framesArray for slots 0, 1, …
    };
    // The same for thumbnails of `sizes` made at `times` of a video trimmed to `range`, in
    // the bar of an effect `duration` seconds long.
    static std::optional<FrameSlots> frameSlots(const QList<QSize> &sizes, const QList<MediaTime> &times,
                                                const TimeRange &range, double duration, const QSizeF &barSize);
    // The effect's length in seconds, as a drag of one end of its bar proposes it.
    double proposedDuration(const ProposedFrameTimes *proposed) const;
    // Draws them into `path`'s bounds with `alpha`; false when there is nothing to draw.
    bool drawFramesForPath(QPainter &painter, const QPainterPath &path, double alpha,
                           const ProposedFrameTimes *proposed) const override;

protected:
    // The variant's steps of the output: the colour step of the layer (the animated
    // compositing's colour controls, the key's colour key) and the blend of index `index`
    // over the frame; null when the index names no operation.
    virtual Image colourStep(const Image &layer) const = 0;
    virtual Image compositeLayer(quint64 index, const Image &layer, const Image &frame) const = 0;
    // Whether those steps leave an opaque layer's pixels as they are over the frame: no colour
    // step, and blend `index` a plain lay-over at full opacity.
    virtual bool laysLayerAsItIs(quint64) const { return false; }

    float input(const char *key) const;
    // The drawn layer as an image for the engine, taken before another effect draws into
    // the shared layer.
    static Image imageOfLayer(const BitmapContext &layer);

    QStringList m_menu;

private:
    struct Parameters
    {
        Rect imageRect;
        MediaTime currentTime;
        double previewScaling = 1;
        LayerVideoReader::Parked reader;
        QImage processedCGVideoImage;
        Image processedVideoImage;
        // The video's frames are drawn whole for the rest of the export: laid over directly
        // once, at one size, they went back to the drawing.
        bool videoDrawnWhole = false;
        // The video's frames are laid over as pictures for the rest of the export: laid over
        // as the movie's codes once, they stopped being laid as they are.
        bool videoCodesDropped = false;
    };
    // What a frame's drawing works out before it draws: the animations at the frame's time,
    // the scale, alpha, centre and turn, and which of the shadow, clip, border and reveal
    // it draws with.
    struct Drawing
    {
        bool finished = false; // a finished end animation: the layer stays clear
        quint64 start = 0, end = 0;
        double e = 0, Ds = 0, De = 0, T0 = 0;
        double k = 1;
        std::optional<double> alpha;
        QPointF point; // the live animation's or the path's point, before the offsets
        QPointF centre;
        bool moves = false; // the video view and the pad are shown where it stands
        float rotation = 0;
        double turn = 0;
        bool shadow = false;
        quint64 clip = 0;
        bool border = false;
        bool reveals = false;
    };
    static const QStringList &startMenuTitles();
    static const QStringList &endMenuTitles();
    // The layer of the frame, drawn (or taken from the export's cache); null for none.
    // `frameCodes`: the Y'CbCr buffer of the frame beneath, where the layer is laid over it as
    // it is.
    Image layerImage(const PixelBufferRef &frameCodes) const;
    // The drawing of the current time, placed by the pad or the live animation, or by the
    // current path (`path`); working it out moves the live animation on.
    Drawing drawingAt(bool path) const;
    // Draws `source` into the shared drawing layer as `drawing` says, as a picture of `size`
    // (its own, or a video frame's whole size for a frame decoded smaller).
    void draw(const QImage &source, const ColorSpaceRef &space, const QSizeF &size, const Drawing &drawing) const;
    // In an export, the video's frame laid where `drawing` puts it, decoded at the size it is
    // drawn at, without the drawing layer: for a drawing without shadow, clip, border,
    // reveal, alpha or turn that puts the frame on whole pixels at its size or smaller.
    // None where it does not apply. Over `frameCodes` (a Y'CbCr frame of the layer's size)
    // on whole chroma blocks inside it, a video whose codes are of the same kind is decoded
    // into that frame's format, and the image is those codes as they are read.
    std::optional<Image> videoLaidOver(const Drawing &drawing, const PixelBufferRef &frameCodes) const;
    // The carried video's frame for the current time, or none.
    QImage CGImageForVideoAsset() const;
    // Listens to the well's two notifications.
    void setupObserver();
    // Drops the carried video and everything made of it; the panel shows "--".
    void clearAllVideoAssets();
    std::shared_ptr<MutableComposition> currentComposition() const { return m_composition.lock(); }
    std::shared_ptr<MutableAudioMix> currentAudioMix() const { return m_audioMix.lock(); }
    void mixAudioToVolume(double volume);
    // The player panel, once the thumbnails have come; its slider seeks the panel's player
    // exactly (updateVideoTimeFromSlider).
    void setupCompositionLayer();
    void updateVideoTimeFromSlider(double seconds);
    // The thumbnails for the effect's bar of `barSize` points, with `proposed` the edges a
    // drag of the bar proposes (null when none is dragged).
    std::optional<FrameSlots> frameSlotsForBar(const QSizeF &barSize, const ProposedFrameTimes *proposed) const;
    void onPlayerRateChanged(double rate);
    void onPlayerItemStatusChanged(int status);
    void removePanelPlayer();
    // Seeks the panel's player exactly to `seconds`; `done` runs once it has got there.
    void seekPanelPlayer(double seconds, const std::function<void(Player &player)> &done);
    // Takes the thumbnails of media generation `generation`, sorted by time, unless the
    // video has changed since; then builds the panel.
    void takeThumbnails(quint64 generation, QList<std::pair<MediaTime, QImage>> thumbnails);
    void postNotification(const QString &name) const;
    // The effect's start and end in the played composition (start and end less the
    // composition's start); false when either is no time.
    bool compositionRange(MediaTime *start, MediaTime *end) const;

    Variant m_variant;
    QStringList m_startMenu;
    QStringList m_endMenu;
    QPointer<QObject> m_livePopUpButton;
    mutable quint64 m_lastSelectedFilter = 0;
    mutable LiveAnimation m_live = LiveAnimation::forLayers();
    std::weak_ptr<BitmapContext> m_cgLayer;
    // Rewritten by every drawing from the inputs.
    mutable MediaTime m_startAnimationDuration = MediaTime::zero();
    mutable MediaTime m_endAnimationDuration = MediaTime::zero();
    double m_previewScaling = 1.0;
    mutable std::optional<Parameters> m_filterParameters;
    bool m_filterNeedsKeyframes = false;

    QPointer<QObject> m_imageView;
    mutable LayerVideoReader m_video;
    TimeRange m_currentTimeRange = TimeRange::zero();
    bool m_updateTimeRangeFromPreset = false;

    std::weak_ptr<Player> m_player;
    std::weak_ptr<MutableComposition> m_composition;
    std::weak_ptr<MutableAudioMix> m_audioMix;
    double m_compositionStartTime = 0;
    int32_t m_trackID = -1;
    double m_volumeMix = 0.5;
    // A volume asked for while the left button was held, owed at its release.
    bool m_volumeDeferred = false;

    bool m_allowsFramesDrawing = true;
    bool m_framesAvailable = false;
    QList<QImage> m_framesArray;
    QList<MediaTime> m_timesArray;
    // Bumped whenever the video is taken or dropped: thumbnails of an earlier one are dropped.
    quint64 m_mediaGeneration = 0;
    std::shared_ptr<AssetImageGenerator> m_thumbnailGenerator;
    std::unique_ptr<Player> m_panelPlayer;
    std::unique_ptr<EffectPlayerPanel> m_playerPanel;
    quint64 m_timeObserverToken = 0; // the periodic observer of the panel player; 0: none
    bool m_continueTimeObserver = false;
    QPointer<QObject> m_trimTextFieldStart;
    QPointer<QObject> m_trimTextFieldEnd;
};
