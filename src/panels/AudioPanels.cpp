/*
 * Builds the control panels of three audio effects and hands each effect the playback context it
 * works on. registerBuilders ties each effect name to its builder; a builder adds the generic
 * panel, finds the effect behind it, then copies in the player, composition, audio mix and times.
 * The two soundtrack panels differ only in name and title and end by posting a notification that
 * has the composition updated. The music panel instead grows by a block of hand-placed controls,
 * with trim fields, a file well and buttons.
 */
#include "panels/AudioPanels.h"

#include <QLabel>

#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/audio/MusicFilter.h"
#include "effects/audio/SoundtrackEffect.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "panels/ControlFactory.h"
#include "panels/HandMadePanels.h"
#include "panels/MusicView.h"
#include "model/PlaybackClock.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/MutableComposition.h"
#include "model/PlaybackClock.h"
#include "playback/PanelPlayback.h"
#include "playback/PlayedComposition.h"
#include "playback/PlayerState.h"

namespace audiopanels {
namespace {

// Each name is used both to register a builder and to add the filter's panel, so the two uses have
// to stay the same string.
const QString kMusicFilter = QStringLiteral("MusicFilter");
const QString kOmbrelAudioFilter = QStringLiteral("OmbrelAudioFilter");
const QString kOmbrelAudioEQFilter = QStringLiteral("OmbrelAudioEQFilter");
constexpr quint64 kWellColourType = 1;

// "Player time": the player's time plus the composition's start, in the video's time scale.
MediaTime playerTime(PanelBuilder &builder, int32_t scale)
{
    // With the player at 2.5 s, a composition start of 1 s and a scale of 600, this is 3.5 s, or
    // 2100 units.
    return MediaTime::makeWithSeconds(builder.clock().playerCurrentTime() + builder.clock().compositionStartTime(), scale);
}

int32_t timeScaleOf(const PlaybackClock &clock)
{
    // A clock whose scale is zero or negative falls back to 600, so the times built from it have a
    // usable scale.
    return clock.videoTimeScale() > 0 ? clock.videoTimeScale() : 600;
}

MediaTime assetDuration(const PanelPlayback &playback)
{
    // Without an asset the duration is zero, and the effect's animation then starts and ends at
    // zero.
    return playback.played().playerAsset ? playback.played().playerAsset->duration() : MediaTime::zero();
}

void place(FilterView *panel, QWidget *control)
{
    PanelGeometry::addControl(panel, control);
}

// The soundtrack and the equaliser: the complete generic panel, the context (the window's
// asset and its first audio track only when it has one), the values last applied at the
// defaults, and the track laid at once by the reload the notification asks for.
FilterView *prepareViewForSoundtrackEffect(PanelBuilder &builder, const QString &name, const QString &title)
{
    FilterView *panel = builder.addFilter(name, nullptr, PanelViewMinYMargin, true, title);
    if (!panel)
        return nullptr;
    auto *effect = dynamic_cast<SoundtrackEffect *>(HandMadePanels::panelEffect(builder, panel));
    // The panel is still returned when its effect is of another type, but without context and
    // without the notification.
    if (!effect)
        return panel;
    const PanelPlayback &playback = builder.playback();
    const PlaybackClock &clock = builder.clock();
    const int32_t scale = timeScaleOf(clock);
    effect->setPlayer(playback.playerState().player);
    effect->setCurrentComposition(playback.played().composition);
    effect->setCurrentAudioMix(playback.played().audioMix);
    effect->setCompositionStartTime(clock.compositionStartTime());
    if (const auto asset = playback.played().playerAsset) {
        const auto tracks = asset->tracksWithMediaType(MediaTypeAudio);
        // Asset and track are set together or not at all: an asset with no audio track leaves both
        // setters uncalled.
        if (!tracks.empty() && tracks.front()) {
            effect->setPlayerAsset(asset);
            effect->setAudioTrack(tracks.front());
        }
    }
    effect->setAnimationStart(MediaTime::zero());
    effect->setAnimationEnd(assetDuration(playback));
    effect->setTimeScale(scale);
    // Uses the same scale as the line before, so the effect's current time and its time scale
    // agree.
    effect->setCurrentTime(playerTime(builder, scale));
    effect->setTrackID(-1);
    effect->resetAppliedValues();
    // Comes last, because whoever handles it receives the effect as the sender and needs the
    // player, composition, times and reset values already in place.
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("updatePlayerWithComposition"), effect);
    return panel;
}

} // namespace
} // namespace audiopanels

void AudioPanels::registerBuilders()
{
    // The builders ignore the name they are called with, since each one is tied to a fixed effect.
    const QList<std::pair<QString, PanelBuilders::Builder>> builders{
        {audiopanels::kMusicFilter, [](PanelBuilder &h, const QString &) { return prepareViewForMusicFilter(h); }},
        {audiopanels::kOmbrelAudioFilter,
         [](PanelBuilder &h, const QString &) { return prepareViewForOmbrelAudioFilter(h); }},
        {audiopanels::kOmbrelAudioEQFilter,
         [](PanelBuilder &h, const QString &) { return prepareViewForOmbrelAudioEQFilter(h); }},
    };
    for (const auto &[name, builder] : builders)
        if (PanelBuilders::isRealEffect(name))
            PanelBuilders::registerBuilder({name}, builder);
}

AudioPanels::MusicFrames AudioPanels::musicFrames(double h0, double width, double scroller)
{
    // Centres the 200-wide well in the width left beside the scroller: a width of 366 and a
    // scroller of 16 give 350 / 2 - 100 = 75. The other controls, apart from the well's caption,
    // keep fixed x positions and do not follow the width.
    const double wellX = (width - scroller) / 2 - 100;
    MusicFrames f;
    f.trimStart = QRectF(16, h0 + 18, 100, 22);
    f.startCaption = QRectF(16, h0 + 46, 100, 17);
    f.trimEnd = QRectF(236, h0 + 18, 100, 22);
    f.endCaption = QRectF(236, h0 + 46, 100, 17);
    // Fills the gap between the two trim columns, which end at 116 and begin again at 236: 110
    // wide from 121 leaves 5 on either side.
    f.durationCaption = QRectF(121, h0 + 46, 110, 17);
    f.durationLabel = QRectF(121, h0 + 14, 110, 22);
    f.well = QRectF(wellX, h0 + 73, 200, 150);
    f.wellCaption = QRectF(wellX, h0 + 233, 200, 17);
    f.title = QRectF(75, h0 + 262, 200, 17);
    // This frame reaches furthest, to h0 + 288 (269 + 19), so moving or enlarging it has to be
    // weighed against musicPanelGrowth. The pause button ends at h0 + 268, one unit short of it.
    f.removeButton = QRectF(276, h0 + 269, 70, 19);
    f.pauseButton = QRectF(276, h0 + 249, 70, 19);
    return f;
}

FilterView *AudioPanels::prepareViewForMusicFilter(PanelBuilder &builder)
{
    using namespace HandMadePanels;
    FilterView *panel =
        builder.addFilter(audiopanels::kMusicFilter, nullptr, PanelViewMinYMargin, false, QStringLiteral("Audio Mix"));
    if (!panel)
        return nullptr;
    // Read before the panel grows, because musicFrames counts its offsets from the generic panel's
    // height; the grown height would shift every control.
    const double h0 = panel->height();
    growUnderneath(panel, musicPanelGrowth);
    auto *effect = dynamic_cast<MusicFilter *>(panelEffect(builder, panel));
    // By now the panel has already grown, so without a MusicFilter it comes back with the added
    // space but none of the controls.
    if (!effect)
        return panel;

    // The context; no track and no notification until the well has a file.
    const PanelPlayback &playback = builder.playback();
    const PlaybackClock &clock = builder.clock();
    const int32_t scale = audiopanels::timeScaleOf(clock);
    effect->setPlayer(playback.playerState().player);
    effect->setCurrentComposition(playback.played().composition);
    effect->setCurrentAudioMix(playback.played().audioMix);
    effect->setCompositionStartTime(clock.compositionStartTime());
    effect->setMainAudioTrackSampleRate(clock.mainAudioTrackSampleRate());
    effect->setAnimationStart(MediaTime::zero());
    // The range runs from zero to the asset's whole duration, while the current time range starts
    // empty.
    effect->setAnimationEnd(audiopanels::assetDuration(playback));
    effect->setCurrentTimeRange(TimeRange::zero());
    effect->setUpdateTimeRangeFromPreset(false);
    effect->setTimeScale(scale);
    effect->setCurrentTime(audiopanels::playerTime(builder, scale));
    effect->setTrackID(-1);
    effect->resetAppliedValues();
    effect->setAudioScaleFactor(1.0);

    // Worked out once the panel has its final size, from the old height and the present width.
    const MusicFrames f = musicFrames(h0, panel->width(), scrollerWidth(builder));
    ControlFactory &controls = builder.controlFactory();
    PanelTextField *trimStart = controls.textFieldTrimBlockWithInfo(blockInfo(f.trimStart));
    // The shown value and the recorded value both start at 0, so field and record agree before the
    // first edit.
    trimStart->setFloatValue(0);
    addRecord(builder, panel, trimStart, 0.0, QStringLiteral("trimStart"), effect);
    audiopanels::place(panel, trimStart);
    audiopanels::place(panel, blockLabel(builder, f.startCaption, QStringLiteral("Start Time (s)")));
    PanelTextField *trimEnd = controls.textFieldTrimBlockWithInfo(blockInfo(f.trimEnd));
    trimEnd->setFloatValue(0);
    addRecord(builder, panel, trimEnd, 0.0, QStringLiteral("trimEnd"), effect);
    audiopanels::place(panel, trimEnd);
    audiopanels::place(panel, blockLabel(builder, f.endCaption, QStringLiteral("End Time (s)")));
    audiopanels::place(panel, blockLabel(builder, f.durationCaption, QStringLiteral("Duration")));
    ControlBlockInfo labelInfo = blockInfo(f.durationLabel);
    labelInfo.fontSize = 11;
    // Shows dashes as a placeholder, though its record starts at 0.0 like those of the trim
    // fields.
    QLabel *duration = controls.labelBlockWithInfo(labelInfo, QStringLiteral("--"));
    duration->setAlignment(Qt::AlignCenter);
    duration->setProperty("identifier", QString::fromLatin1(PanelStyle::noComponentIdentifier));
    addRecord(builder, panel, duration, 0.0, QStringLiteral("trimLabelTime"), effect);
    audiopanels::place(panel, duration);

    // The well, which the effect follows.
    ControlBlockInfo wellInfo;
    wellInfo.frame = f.well;
    // In this block the mask field carries the well's frame colour type rather than a resizing
    // mask, so the real mask is set on the finished control below.
    wellInfo.autoresizingMask = audiopanels::kWellColourType; // frame colour type
    MusicView *well = controls.musicViewBlockWithInfo(wellInfo);
    PanelGeometry::setAutoresizingMask(well, PanelViewMinYMargin);
    // The effect gets the well itself, not a copy of its contents, and does so before the well is
    // placed in the panel.
    effect->setImageView(well);
    audiopanels::place(panel, well);
    audiopanels::place(panel, blockLabel(builder, f.wellCaption, QStringLiteral("Audio File")));

    PanelGeometry::addControl(panel, blockLabel(builder, f.title, QStringLiteral("Audio Mix"), 2));
    using Role = ControlFactory::PanelButtonRole;
    // The role tells the two buttons apart; neither gets a record, unlike the trim fields and the
    // duration label.
    audiopanels::place(panel, controls.titledButtonWithInfo(blockInfo(f.removeButton), QStringLiteral("Remove"), Role::Remove));
    audiopanels::place(panel, controls.titledButtonWithInfo(blockInfo(f.pauseButton), QStringLiteral("Pause"), Role::Pause));
    return panel;
}

FilterView *AudioPanels::prepareViewForOmbrelAudioFilter(PanelBuilder &builder)
{
    // Shares all its set-up with the equaliser, so a change to the helper reaches both panels.
    return audiopanels::prepareViewForSoundtrackEffect(builder, audiopanels::kOmbrelAudioFilter,
                                                       QStringLiteral("Soundtrack Filter"));
}

FilterView *AudioPanels::prepareViewForOmbrelAudioEQFilter(PanelBuilder &builder)
{
    return audiopanels::prepareViewForSoundtrackEffect(builder, audiopanels::kOmbrelAudioEQFilter,
                                                       QStringLiteral("Audio Equalizer"));
}
