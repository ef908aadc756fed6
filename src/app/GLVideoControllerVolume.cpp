// The document's global volume and mute switch. The volume is the gain of the player tap
// that sits on every composition audio track (the audio thread reads it on its next
// buffer); muting disables the audio tracks of the player's item. The composition build
// gives every new tap the current volume and every new item is muted again from the switch,
// so both hold across rebuilds.

#include "app/GLVideoController.h"

#include "composition/VideoCompositionController.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "playback/PlaybackEngine.h"

#include <QAbstractButton>
#include <QSlider>

namespace {

void muteTracksOfItem(PlayerItem &item, bool mute)
{
    for (const PlayerItemTrackRef &track : item.tracks()) {
        const AssetTrackRef &source = track->assetTrack();
        if (mute) {
            if (source && source->mediaType() == MediaTypeAudio)
                track->setEnabled(false);
            continue;
        }
        // A track without a usable source stays silent (and a video one dark).
        if (!source || !source->timeRange().duration.isNumeric())
            track->setEnabled(false);
        else if (source->mediaType() == MediaTypeAudio)
            track->setEnabled(true);
    }
}

} // namespace

float GLVideoController::volume() const
{
    return playback().playerRef ? float(playback().currentVolume) : 0.0f;
}

void GLVideoController::setVolume(float volume)
{
    if (!playback().playerRef)
        return;
    playback().currentVolume = double(volume);
    if (!playback().currentAudioMix)
        return;
    const std::vector<AudioMixInputParametersRef> mixParameters = playback().currentAudioMix->inputParameters();
    for (const QVariant &entry : std::as_const(playback().audioTrackIDs)) {
        const auto track = entry.toMap()
                               .value(QStringLiteral("audioMixParameters"))
                               .value<std::shared_ptr<MutableAudioMixInputParameters>>();
        if (!track)
            continue;
        for (const AudioMixInputParametersRef &parameters : mixParameters) {
            if (!parameters || parameters->trackID() != track->trackID())
                continue;
            // The first match only; a match without a tap is skipped.
            setPlayerTapGain(parameters->audioTapProcessor(), playback().currentVolume);
            break;
        }
    }
}

void GLVideoController::setAudioVolumeFrom(QSlider *slider)
{
    QSlider *other = slider == audioSlider() ? globalVolumeTimelineSlider() : audioSlider();
    const bool working =
        controllerIsWorking() || (videoCompositionController() && videoCompositionController()->videoCompositionIsWorking);
    if (working) {
        // The composition is being rebuilt: the sliders snap back and the sound stays.
        setSliderDoubleValue(slider, playback().currentVolume);
        setSliderDoubleValue(other, playback().currentVolume);
        return;
    }
    setVolume(float(sliderDoubleValue(slider)));
    setSliderDoubleValue(other, playback().currentVolume);
}

void GLVideoController::muteAllAudioTracks(bool mute)
{
    const PlayerItemRef item = playback().playerRef ? playback().playerRef->currentItem() : nullptr;
    if (!item)
        return;
    if (item->status() != PlayerItem::StatusReadyToPlay) {
        // A new item knows its tracks only once it is ready: the switch applies then (a
        // later call, connected after this one, has the last word).
        connect(item.get(), &PlayerItem::statusChanged, this,
                [weakItem = std::weak_ptr<PlayerItem>(item), mute](int status) {
                    const PlayerItemRef ready = weakItem.lock();
                    if (ready && status == PlayerItem::StatusReadyToPlay)
                        muteTracksOfItem(*ready, mute);
                },
                Qt::SingleShotConnection);
        return;
    }
    muteTracksOfItem(*item, mute);
}

void GLVideoController::muteAllAudioTracksFrom(QAbstractButton *box)
{
    playback().globalAudioIsMuted = box && box->isChecked();
    muteAllAudioTracks(playback().globalAudioIsMuted);
}
