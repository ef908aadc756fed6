// The player reload: the locked no-op, the media-carrying effects re-timed (reader offsets,
// a clip edit reaching removed effects, paused effects muted), the compositor's tables, the
// restart of the time display, and the reload an effect requests with the clip-range
// hand-over it may nest.

#include <gtest/gtest.h>

#include <QSlider>
#include <QTimer>

#include "controls/SliderDoubleValue.h"
#include "controls/WindowOutlets.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "model/capabilities/CompositionMediaFilter.h"
#include "effects/FilterClassRegistry.h"
#include "model/GLVideoCompositorTables.h"
#include "PreviewTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/VideoCompositing.h"
#include "support/TestEnvironment.h"
#include "model/EffectChain.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerInformationHost.h"

namespace {

// A scale of 600 ticks a second holds the halves used here exactly: 12.5 s is 7500 ticks and 6.5 s
// is 3900, so reader times can be compared as doubles without rounding.
MediaTime seconds(double s)
{
    return MediaTime::makeWithSeconds(s, 600);
}

// A media-carrying effect of any of the five classes, logging every call.
class FakeMediaEffect : public Filter, public CompositionMediaFilter, public VideoReaderFilter, public AudioMixFilter
{
public:
    // Passing false for loaded leaves playerAsset() null, which is how a test gets an effect whose
    // medium has not arrived. Otherwise each effect owns its own empty composition, distinct from
    // the document's asset.
    explicit FakeMediaEffect(const QString &className, bool loaded = true)
    {
        setName(className);
        if (loaded)
            asset = MutableComposition::composition();
    }
    // The order of the entries matters as much as their text, since the tests compare whole lists.
    // Numbers go through arg(double), so 10.0 is written as 10 and 2.5 as 2.5.
    QStringList log;
    std::shared_ptr<Asset> asset;
    std::shared_ptr<MutableComposition> composition;
    std::shared_ptr<MutableAudioMix> audioMix;
    std::shared_ptr<AssetTrack> audioTrack;
    MediaTime readerTime = MediaTime::invalid();
    // Starts invalid so that the first real range counts as a change and makes the effect ask for
    // a reload.
    TimeRange playedRange = TimeRange::invalid();

    void setCompositionStartTime(double s) override { log << QStringLiteral("start %1").arg(s); }
    void setVolumeMix(double v) override { log << QStringLiteral("volume %1").arg(v); }
    void setTrackID(int32_t id) override { log << QStringLiteral("track %1").arg(id); }
    // Keeps the pointer it is handed, so a test can check that the effect got the played
    // composition itself and not another one.
    void setCurrentComposition(const std::shared_ptr<MutableComposition> &c) override
    {
        composition = c;
        log << QStringLiteral("composition");
    }
    void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &m) override
    {
        audioMix = m;
        log << QStringLiteral("mix");
    }
    std::shared_ptr<Asset> playerAsset() const override { return asset; }
    void setPlayerAsset(const std::shared_ptr<Asset> &a) override
    {
        asset = a;
        log << QStringLiteral("asset");
    }
    void setAudioTrack(const std::shared_ptr<AssetTrack> &t) override
    {
        audioTrack = t;
        log << QStringLiteral("audio track");
    }
    void addTrackToCompositionAndMixAudio() override { log << QStringLiteral("add"); }
    int32_t videoTimeScale() const override { return 600; }
    // Logs the range as start and duration, not start and end: a clip from 4 to 6.5 s appears as
    // "range 4 2.5". It asks for a reload only when the range differs from the last one.
    void updatePlayerAssetWithTimeRange(const TimeRange &range) override
    {
        log << QStringLiteral("range %1 %2").arg(range.start.seconds()).arg(range.duration.seconds());
        const bool changed = !(range.start == playedRange.start && range.duration == playedRange.duration);
        // Must be stored before the notification goes out. The request is answered during the post
        // and can come back here with the same range; with the old value still in place it would
        // look changed each time and the calls would never end.
        playedRange = range;
        if (changed)
            NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("updatePlayerWithComposition"),
                                                                     this);
    }
    void createNewAssetReaderForTime(const MediaTime &t) override
    {
        readerTime = t;
        log << QStringLiteral("reader %1").arg(t.seconds());
    }
    // Left out of the log on purpose of the comparisons: a call here does not show up in the
    // expected lists.
    void updateAudioMixState() override {}
    void muteFilter() override { log << QStringLiteral("mute"); }
};

// The reload's window: a real player on a composition of empty tracks, whose window side
// is the reload under test; readiness is scripted and the seeks are recorded.
class ReloadRig : public ScriptedPreviewSource,
                  public RecordingPreviewSurface,
                  public RecordingPlaybackWindow,
                  public PlayerInformationHost
{
public:
    // Start and end in seconds, not start and duration. While it is empty, even the known clip has
    // no range.
    std::optional<std::pair<double, double>> clipRange;
    QVariant knownClip;
    // The position slider, standing at 5 until the reload puts it elsewhere.
    QSlider slider;
    // The chain, the settings and the window object are declared ahead of the engine and the
    // reload, which are built from pointers and references to them. Members are made in this order
    // and destroyed in reverse, so moving these lower would hand out objects that do not exist
    // yet.
    EffectChain chain;
    ProjectSettings settings;
    QObject window;

    PlaybackEngine &playback() { return m_engine; }
    PlayerReload &reload() { return m_reload; }
    const ObjectValues &objectValues() const { return chain.objectValues(); }
    QList<UndoFilterRecord> &undoFilters() { return chain.undoFilters(); }
    QVariantList &mixReferences() { return chain.mixReferences(); }

    ReloadRig()
    {
        setSliderDoubleRange(&slider, 0.0, 10.0);
        setSliderDoubleValue(&slider, 5.0);
        PlayerInformationViews labels;
        labels.videoSlider = &slider;
        m_reload.setLabels(labels);
        // Stands in for the lookup of a clip's range. A clip other than knownClip yields nothing,
        // and so does the known clip while clipRange is unset. The values are read at each call,
        // so a test may set them after the rig is made.
        m_reload.setClipTimeRangeForMixReference(
            [this](const QVariant &clip) { return clip == knownClip ? clipRange : std::nullopt; });
    }

    // PlayerInformationHost: the time display restarted with the reload (no labels).
    double duration() const override { return m_engine.duration(); }
    TimeRange currentSelectedTimeRange() const override { return TimeRange::zero(); }

private:
    PlaybackEngine m_engine{{.source = this, .surface = this, .window = this}, &chain};
    TimeDisplayMode m_mode;
    // Comes after the engine and the time display mode because it keeps hold of both, and takes
    // the rig itself as its information host.
    PlayerReload m_reload{m_engine, chain, settings, m_mode, window, *this};

public:
    // The seeks the engine is asked for.
    SeekLog log{m_engine};
};

// Each test starts from a fresh rig with a 20 s composition in place, a valid time record that
// asks for no seek, and an empty chain. A test then changes only the state it is about.
class PlayerReloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FilterClassRegistry::registerFilterClasses();
        {
            // The medium is taken, altered in one field and adopted whole, so its other values
            // stay as they were. The scale matches the one used by seconds().
            PlayedMedium medium = c.playback().medium();
            medium.videoTimeScale = 600;
            c.playback().adoptMedium(std::move(medium));
        }
        c.playback().playerState().player = std::make_shared<Player>();
        PlayedComposition played;
        played.composition = MutableComposition::composition();
        // An empty range gives the composition a length without any media file. The 12 s that a
        // later test resumes from lies inside these 20 s.
        played.composition->addMutableTrackWithMediaType(MediaTypeVideo)
            ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), seconds(20)));
        played.audioMix = MutableAudioMix::audioMix();
        played.videoComposition = MutableVideoComposition::videoComposition();
        // A separate object from the played composition and from the asset each fake effect starts
        // with, so the soundtrack check can tell which of the three it received.
        played.playerAsset = MutableComposition::composition();
        c.playback().adoptPlayedComposition(std::move(played));
        PlayerTimeRecord record;
        record.timeIsValid = true;
        c.playback().setPlayerCurrentTimeRecord(record);
        c.chain.setEntries({}, ChainChange::EntriesChange::Added);
    }

    // Runs while the rig is still alive: a reload may have left a timer running and an item on the
    // player, and both are let go before the engine is destroyed. The player is dereferenced here,
    // so a test must not leave it null.
    void TearDown() override
    {
        c.playback().invalidateVideoTimer();
        c.playback().playerState().player->replaceCurrentItemWithPlayerItem(nullptr);
    }

    // The entry spans five seconds from start, so 7 gives 7 to 12. The chain's entry shares the
    // returned effect, and a test can keep reading its log after the entry has left the chain.
    std::shared_ptr<FakeMediaEffect> addEffect(const QString &className, double start, bool active = true)
    {
        auto effect = std::make_shared<FakeMediaEffect>(className);
        c.chain.appendEntry(makeEntry(effect, start, start + 5, 0, 0, active));
        return effect;
    }

    ReloadRig c;
};

TEST_F(PlayerReloadTest, ALockedTimeRecordMakesTheReloadDoNothingAtAll)
{
    editPlayerTimeRecord(c.playback(), [&](PlayerTimeRecord &record) { record.timeLocked = true; });
    const auto effect = addEffect(QStringLiteral("AnimationFilter"), 0);
    // The running timer and the raised continueTimeObserver below are state that a reload can
    // drop, as the resume test further down shows. Finding both intact, with the same item and an
    // empty log, means the lock stopped the reload before its first step.
    c.playback().startVideoTimer();
    ASSERT_NE(c.playback().videoTimer(), nullptr);
    const PlayerItemRef before = c.playback().playerState().player->currentItem();
    c.playback().playerState().continueTimeObserver = true;

    c.playback().reloadPlayerViewWithStartTime(0, nullptr, true);

    EXPECT_NE(c.playback().videoTimer(), nullptr);
    EXPECT_TRUE(c.playback().playerState().continueTimeObserver);
    EXPECT_EQ(c.playback().playerState().player->currentItem(), before);
    EXPECT_TRUE(effect->log.isEmpty());
}

TEST_F(PlayerReloadTest, AnEffectStartingBeforeTheCompositionStartReadsThatFarIntoItsMedium)
{
    // The composition starts at 10 s. An entry from 7 s is already 3 s into its medium by then,
    // one from 10 s is at its beginning, and one from 12.5 s gives 0 rather than -2.5, since the
    // offset does not go below zero.
    const struct
    {
        double entryStart;
        double expectedReader;
    } cases[] = {{7, 3}, {10, 0}, {12.5, 0}};
    for (const auto &row : cases) {
        // Empties the chain for each row, so the call re-times only the effect added for that row.
        c.chain.setEntries({}, ChainChange::EntriesChange::Removed);
        const auto effect = addEffect(QStringLiteral("ChromaKeyVideoFilter"), row.entryStart);
        // A null effect means the whole chain is re-timed; false says the composition has not been
        // edited.
        c.reload().updateAnimationFilterParametersWithStartTime(10, nullptr, false);
        EXPECT_DOUBLE_EQ(effect->readerTime.seconds(), row.expectedReader) << row.entryStart;
        // Unmodified composition: no new track identifier, composition or mix.
        EXPECT_EQ(effect->log, (QStringList{"start 10", "volume -1", QStringLiteral("reader %1").arg(row.expectedReader),
                                            "add"}));
    }
}

TEST_F(PlayerReloadTest, AClipEditReachesEveryMediaEffectAndRemovedOnesStaySilent)
{
    const auto video = addEffect(QStringLiteral("AnimationFilter"), 0);
    const auto paused = addEffect(QStringLiteral("ChromaKeyVideoFilter"), 1, false);
    const auto music = addEffect(QStringLiteral("MusicFilter"), 2);
    const auto soundtrack = addEffect(QStringLiteral("OmbrelAudioFilter"), 0);
    const auto plain = std::make_shared<RecordingEffect>(QStringLiteral("HSVFilter"));
    c.chain.appendEntry(makeEntry(plain, 0, 5));
    // Held only by the undo list, not by the chain. Its filterState is true, so the mute that ends
    // its log comes from having been removed and not from a pause.
    auto removed = std::make_shared<FakeMediaEffect>(QStringLiteral("MusicFilter"));
    c.undoFilters().append(UndoFilterRecord{removed,
                                          {{"filterState", true},
                                           {"filterTime", QVariantList{QVariant::fromValue(seconds(1)),
                                                                       QVariant::fromValue(seconds(4))}}},
                                          {}});

    // The true says that the composition was edited, which is why the new composition and mix are
    // handed out here and why the undo list is visited too.
    c.reload().updateAnimationFilterParametersWithStartTime(0, nullptr, true);

    // A video effect has its track identifier reset before it gets the composition and mix, and
    // the reader is made before the track is added. The comparison is of the full list, so a
    // changed order fails as well as a lost call.
    EXPECT_EQ(video->log, (QStringList{"start 0", "volume -1", "track -1", "composition", "mix", "reader 0", "add"}));
    // A paused effect adds its track and is muted at once.
    EXPECT_EQ(paused->log,
              (QStringList{"start 0", "volume -1", "track -1", "composition", "mix", "reader 0", "add", "mute"}));
    // A music effect has no reader to make, and its track identifier is reset after the
    // composition and mix instead of before them.
    EXPECT_EQ(music->log, (QStringList{"start 0", "volume -1", "composition", "mix", "track -1", "add"}));
    // The soundtrack plays the document's own asset and its first audio track.
    EXPECT_EQ(soundtrack->log,
              (QStringList{"start 0", "volume -1", "composition", "mix", "asset", "audio track", "track -1", "add"}));
    // The soundtrack began with an asset of its own, so equality here proves that it was replaced.
    // The document's asset has no tracks in this fixture; the audio track is handed over all the
    // same, and only the call is checked.
    EXPECT_EQ(soundtrack->asset, c.playback().played().playerAsset);
    EXPECT_EQ(removed->log, (QStringList{"start 0", "volume -1", "composition", "mix", "track -1", "add", "mute"}));
    for (const auto &effect : {video, paused, music, soundtrack, removed}) {
        EXPECT_EQ(effect->composition, c.playback().played().composition);
        EXPECT_EQ(effect->audioMix, c.playback().played().audioMix);
    }
    // An effect without media capabilities is passed over: nothing was set on it.
    EXPECT_TRUE(plain->values().isEmpty());
}

TEST_F(PlayerReloadTest, AnEffectsOwnReloadRetimesOnlyThatEffect)
{
    const auto edited = addEffect(QStringLiteral("AnimationFilter"), 0);
    const auto other = addEffect(QStringLiteral("MusicFilter"), 0);
    auto removed = std::make_shared<FakeMediaEffect>(QStringLiteral("MusicFilter"));
    c.undoFilters().append(UndoFilterRecord{removed, {}, {}});
    // An effect without its medium yet takes the times but adds no track.
    const auto empty = std::make_shared<FakeMediaEffect>(QStringLiteral("MusicFilter"), false);
    c.chain.appendEntry(makeEntry(empty, 0, 5));

    // The entry starts at 0, 2 s before the composition's start: its medium is read from 2 s.
    c.reload().updateAnimationFilterParametersWithStartTime(2, edited.get(), false);
    // The composition was not edited, so there is no track, composition or mix entry between the
    // volume and the reader, even for the effect that is named.
    EXPECT_EQ(edited->log, (QStringList{"start 2", "volume -1", "reader 2", "add"}));
    EXPECT_TRUE(other->log.isEmpty());
    EXPECT_TRUE(removed->log.isEmpty());

    // With playerAsset() null the work ends after the start time and the volume, although this
    // effect is the one asked for.
    c.reload().updateAnimationFilterParametersWithStartTime(2, empty.get(), false);
    EXPECT_EQ(empty->log, (QStringList{"start 2", "volume -1"}));
}

TEST_F(PlayerReloadTest, ReloadBuildsANewItemAndRestartsFromTheStart)
{
    const auto effect = addEffect(QStringLiteral("AnimationFilter"), 0);
    c.playback().playerState().continueTimeObserver = true;
    const PlayerItemRef before = c.playback().playerState().player->currentItem();

    c.playback().reloadPlayerViewWithStartTime(0, nullptr, true);

    const PlayerItemRef item = c.playback().playerState().player->currentItem();
    ASSERT_TRUE(item);
    EXPECT_NE(item, before);
    EXPECT_EQ(item->audioTimePitchAlgorithm(), AudioTimePitchAlgorithmSpectral);
    EXPECT_EQ(effect->composition, c.playback().played().composition);
    EXPECT_TRUE(c.playback().playerState().continueTimeObserver);
    // The forced pull asked for the first frame of the new item.
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::UpdateDynamicBuffer));
    EXPECT_NE(c.playback().videoTimer(), nullptr);
    // The item is ready in this part, so the timer and the output were dealt with at once and
    // nothing stays parked for later.
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::StartVideoTimer));
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::AddPlayerItemOutput));
    EXPECT_DOUBLE_EQ(sliderDoubleValue(&c.slider), 0.0);
    // The time record was valid and held no document time, so there is no earlier place to go back
    // to and no seek is asked for.
    EXPECT_TRUE(c.log.seeks.isEmpty());

    // Not ready: the timer and the output wait for the item.
    c.ready = false;
    // The first reload left a timer running. Without stopping it, the null check below could not
    // show that the second reload started none.
    c.playback().invalidateVideoTimer();
    c.playback().reloadPlayerViewWithStartTime(0, nullptr, false);
    EXPECT_EQ(c.playback().videoTimer(), nullptr);
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::StartVideoTimer));
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::AddPlayerItemOutput));
}

TEST_F(PlayerReloadTest, AReloadResumesThroughTheQueuedSeekBack)
{
    // A record that is not valid but carries a document time makes the reload go back to that
    // time, here 12 s, instead of staying at the start.
    editPlayerTimeRecord(c.playback(), [&](PlayerTimeRecord &record) {
        record.timeIsValid = false;
        record.timeFromDocument = true;
        record.documentTimeValue = 12.0;
    });
    c.playback().playerState().continueTimeObserver = true;
    c.playback().startVideoTimer();

    c.playback().reloadPlayerViewWithStartTime(0, nullptr, false);

    // The flags stay held until the seek back runs; no timer meanwhile.
    EXPECT_FALSE(c.playback().playerState().continueTimeObserver);
    EXPECT_EQ(c.playback().videoTimer(), nullptr);
    // The record is already valid before the seek has run; only the seek and what depends on it
    // wait for the event loop.
    EXPECT_TRUE(c.playback().playerCurrentTimeRecord().timeIsValid);
    testenv::spin(20);
    EXPECT_EQ(c.log.seeks, QStringList{"previous 12"});
}

// A compositor of the family, keeping what it is handed.
class TablesCompositor : public VideoCompositing, public GLVideoCompositorTables
{
public:
    // The compositor is created through the registered factory, out of the test's reach, so the
    // newest instance is published here. It does not own the object and is null once that instance
    // is gone.
    static inline TablesCompositor *last = nullptr;
    TablesCompositor() { last = this; }
    ~TablesCompositor() override
    {
        // A new compositor may be made before the previous one is destroyed. The check keeps the
        // late destructor of the old one from wiping the pointer to the new one.
        if (last == this)
            last = nullptr;
    }
    TransitionTableSlotRef slot;
    std::shared_ptr<RenderContext> context;
    std::optional<Color> background;
    QVariantMap sourcePixelBufferAttributes() const override { return {}; }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return {}; }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        // Answers each request as cancelled, so none is left open and no picture has to be
        // rendered.
        request->finishCancelledRequest();
    }
    void setTransitionTableSlot(const TransitionTableSlotRef &s) override { slot = s; }
    void setLayerContext(const std::shared_ptr<RenderContext> &c) override { context = c; }
    void setBackgroundColor(const Color &colour) override { background = colour; }
};

// A layer instruction of the family carrying tables.
class TablesLayer : public MutableVideoCompositionLayerInstruction, public GLVideoLayerInstructionTables
{
public:
    TransitionTableSlotRef slot = std::make_shared<TransitionTableSlot>();
    std::shared_ptr<RenderContext> context;
    // The copy shares the slot pointer with its original. A clone of the second layer therefore
    // still carries the very slot that the test compares with.
    VideoCompositionLayerInstructionRef clone() const override { return std::make_shared<TablesLayer>(*this); }
    TransitionTableSlotRef transitionTableSlot() const override { return slot; }
    std::shared_ptr<RenderContext> layerContext() const override { return context; }
};

TEST_F(PlayerReloadTest, TheRunningCompositorTakesTheTablesOfTheSecondLayer)
{
    VideoCompositing::registerCompositorClass("GLVideoCompositorReloadTest",
                                              [] { return std::make_shared<TablesCompositor>(); });
    c.playback().played().videoComposition->setCustomVideoCompositorClass("GLVideoCompositorReloadTest");
    c.playback().previewPipeline().coreImageContext = std::make_shared<RenderContext>();
    auto first = std::make_shared<TablesLayer>();
    auto second = std::make_shared<TablesLayer>();
    auto tables = std::make_shared<TransitionTables>();
    // The range is start and duration, so this entry covers 1 to 3 s. Having one entry is what
    // tells this slot from the empty tables of the single-layer case.
    tables->entries.push_back({TimeRange::make(seconds(1), seconds(2)), 3, {}, 0});
    second->slot->publish(tables);
    second->context = std::make_shared<RenderContext>();
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setLayerInstructions({first});
    c.playback().played().videoComposition->setInstructions({instruction});

    // One layer: empty tables and the preview's context; no colour without custom settings.
    c.settings.preferencesColor = QColor(255, 0, 0);
    c.playback().reloadPlayerViewWithStartTime(0, nullptr, true);
    // Read again after each reload, because the pointer from an earlier reload may belong to a
    // compositor that no longer exists.
    TablesCompositor *compositor = TablesCompositor::last;
    ASSERT_NE(compositor, nullptr);
    ASSERT_TRUE(compositor->slot);
    EXPECT_TRUE(compositor->slot->tables()->entries.empty());
    EXPECT_EQ(compositor->context, c.playback().previewPipeline().coreImageContext);
    EXPECT_FALSE(compositor->background);

    // Two layers: the second one's slot itself (shared, not copied), and the colour.
    instruction->setLayerInstructions({first, second});
    c.settings.preferencesWantsCustomSettings = true;
    c.playback().reloadPlayerViewWithStartTime(0, nullptr, true);
    compositor = TablesCompositor::last;
    ASSERT_NE(compositor, nullptr);
    EXPECT_EQ(compositor->slot, second->slot);
    EXPECT_EQ(compositor->slot->tables()->entries.size(), 1u);
    EXPECT_EQ(compositor->context, second->context);
    ASSERT_TRUE(compositor->background);
    // Red 255 of 255 becomes 1.0, and the alpha that QColor defaults to, 255, becomes 1.0 as well.
    EXPECT_DOUBLE_EQ(compositor->background->r, 1.0);
    EXPECT_DOUBLE_EQ(compositor->background->a, 1.0);

    // Custom settings without a colour: none handed over.
    c.settings.preferencesColor = QColor();
    c.playback().reloadPlayerViewWithStartTime(0, nullptr, true);
    ASSERT_NE(TablesCompositor::last, nullptr);
    EXPECT_FALSE(TablesCompositor::last->background);
}

TEST_F(PlayerReloadTest, ARequestedReloadMarksIgnoreContextUntilTheNextTurn)
{
    const auto other = addEffect(QStringLiteral("MusicFilter"), 0);
    const auto outside = std::make_shared<FakeMediaEffect>(QStringLiteral("AnimationFilter"));
    // The requested reload takes its start from here and not from an argument, hence the "start 4"
    // expected below.
    c.playback().playerState().compositionStartTime = 4;
    const auto ask = [](const Filter *effect) {
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("updatePlayerWithComposition"), effect);
    };
    // An effect the chain does not hold asks in vain.
    ask(outside.get());
    EXPECT_FALSE(c.playback().playerCurrentTimeRecord().timeIgnoreContext);
    EXPECT_TRUE(outside->log.isEmpty());

    // An effect asks as its panel is made: its entry is in the chain, the chain's observers
    // have not heard of it yet. Its request is heard, once.
    std::shared_ptr<FakeMediaEffect> effect;
    {
        // The changes are held until the batch is destroyed at the closing brace, so the request
        // is posted in between. The effect is declared outside the block to be checked after the
        // batch has closed.
        const EffectChain::ChangeBatch batch(c.chain);
        effect = addEffect(QStringLiteral("AnimationFilter"), 0);
        ask(effect.get());
    }
    EXPECT_TRUE(c.playback().playerCurrentTimeRecord().timeIgnoreContext);
    // One "add" also shows that the chain's observers, told when the batch closed, did not carry
    // out the request a second time.
    EXPECT_EQ(effect->log.count("add"), 1);
    EXPECT_TRUE(effect->log.contains("start 4"));
    EXPECT_TRUE(other->log.isEmpty());
    // A second request cancels the pending reset and queues its own: one reset follows.
    c.reload().updatePlayerFromNotification(effect.get());
    testenv::spin(20);
    EXPECT_FALSE(c.playback().playerCurrentTimeRecord().timeIgnoreContext);
}

TEST_F(PlayerReloadTest, TheNestedClipRangeHandOverEndsWithNoReferenceAndTheFlagDown)
{
    const auto effect = addEffect(QStringLiteral("AnimationFilter"), 0);
    c.knownClip = QStringLiteral("clip 2");
    c.clipRange = std::pair{4.0, 6.5};
    // A reference ties an effect to the clip whose range it should play; the lookup above resolves
    // this clip to 4 to 6.5 s.
    c.mixReferences() = {PlayerReload::mixReference(effect.get(), c.knownClip)};
    c.playback().setPending(PlaybackJob::MixVideoWithCurrentTimeRange);

    c.reload().updatePlayerFromNotification(effect.get());

    // The range went to the effect, which asked for a reload; the nested hand-over found
    // the range unchanged and the chain ended.
    EXPECT_EQ(effect->log.filter("range"), (QStringList{"range 4 2.5", "range 4 2.5"}));
    // The range is logged twice, so the reference was still listed when the nested pass ran. The
    // list is expected empty only once the outermost call has returned.
    EXPECT_TRUE(c.mixReferences().isEmpty());
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::MixVideoWithCurrentTimeRange));
    // Lets the queued reset of the ignore-context flag run while the rig still exists, before the
    // teardown.
    testenv::spin(20);
}

TEST_F(PlayerReloadTest, AHandOverWithoutItsClipOrEffectOnlyEmptiesTheReferences)
{
    const auto effect = addEffect(QStringLiteral("AnimationFilter"), 0);
    const auto outside = std::make_shared<FakeMediaEffect>(QStringLiteral("AnimationFilter"));
    c.clipRange = std::pair{1.0, 2.0};
    c.knownClip = 1;
    // Two ways for the first reference to fail: clip 2 is not the known clip, though its effect is
    // in the chain; clip 1 is known, but its effect is not in the chain.
    for (const QVariantMap &reference : {PlayerReload::mixReference(effect.get(), 2),
                                         PlayerReload::mixReference(outside.get(), 1)}) {
        // The second reference would resolve, with both its clip and its effect present. It is
        // dropped with the first one all the same, as the empty range logs below confirm, so a
        // failed first reference does not pass the turn on.
        c.mixReferences() = {reference, PlayerReload::mixReference(effect.get(), 1)};
        c.reload().updateVideoMixTimeRange();
        EXPECT_TRUE(c.mixReferences().isEmpty());
    }
    EXPECT_TRUE(effect->log.filter("range").isEmpty());
    EXPECT_TRUE(outside->log.filter("range").isEmpty());
}

} // namespace
