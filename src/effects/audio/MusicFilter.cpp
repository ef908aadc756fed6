// The music effect: its registration and inputs, and the track it lays into the window's
// composition. What passes the inputs on to the track's tap is in MusicFilterTap.cpp.
#include "effects/audio/MusicFilter.h"

#include "effects/audio/AudioEffectTrack.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace musicfilter {

// In the panel's order.
constexpr AudioEffectTrack::InputRow kInputs[] = {
    {"inputBandPassBandwidth", 100, 11025, 11025, "Bandwidth", nullptr},
    {"inputBandPassCenterFrequency", 20, 22050, 11025, "Center Frequency", "Bandpass Filter"},
    {"inputLowShelfCutoff", 10, 200, 80, "Cutoff Frequency", nullptr},
    {"inputLowShelfGain", -40, 40, 0, "Bass Boost", "Bass Boost"},
    {"inputReverbSmallLargeMix", 0, 100, 0, "Ambience", nullptr},
    {"inputReverbWetDryMix", 0, 100, 0, "Reverb", nullptr},
    {"inputPitch", -2400, 2400, 1, "Pitch", nullptr},
    {"inputFadeOut", 0, 10, 0, "Fade Out (%)", nullptr},
    {"inputFadeIn", 0, 10, 0, "Fade In (%)", nullptr},
    {"inputRepeat", 1, 100, 1, "Repeat", nullptr},
    {"inputAudioMix", 0, 1, 0.5, "Audio Mix", nullptr},
    {"inputSpeed", 0.05, 32, 1, "Speed ( 1/20 - 32 x )", nullptr},
};

// Shared by the registration and customAttributes, so the registry and the effect itself give the
// same label.
const QString kDisplayName = QStringLiteral("Audio Mix");
const QString kResetFilterTimeLabel = QStringLiteral("resetFilterTimeLabel");

} // namespace musicfilter

MusicFilter::MusicFilter()
{
    setName(QStringLiteral("MusicFilter"));
    // The constructor and inputKeys read the same table, so a row added to kInputs is both
    // declared and listed without a second edit.
    declareInputs(AudioEffectTrack::inputsOfRows(musicfilter::kInputs));
}

MusicFilter::~MusicFilter()
{
    // The track goes with the effect. Nothing is posted: no panel outlives its effect.
    m_playerAsset.reset();
    m_audioTrack.reset();
    // Done here directly rather than through clearAllVideoAssets, which would also post the reset
    // notification.
    removeTrackFromComposition();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MusicFilter::registerFilter()
{
    FilterRegistry::registerFilterName(
        QStringLiteral("MusicFilter"), [] { return std::make_unique<MusicFilter>(); },
        {{kCIAttributeFilterDisplayName, musicfilter::kDisplayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

Image MusicFilter::outputImage() const
{
    return imageForKey(kCIInputImageKey);
}

QStringList MusicFilter::inputKeys() const
{
    return AudioEffectTrack::keysOfRows(musicfilter::kInputs);
}

// Starts from the base class's attributes. QVariantMap::insert replaces an existing entry, so the
// two values set here win over the base's.
QVariantMap MusicFilter::customAttributes() const
{
    QVariantMap attributes = Filter::customAttributes();
    attributes.insert(kCIAttributeFilterName, name());
    attributes.insert(kCIAttributeFilterDisplayName, musicfilter::kDisplayName);
    return attributes;
}

// The order of the tests matters, because the conditions overlap: an exporting effect normally
// still has its track, and an effect with a track normally still has its music. The furthest stage
// is therefore tested first. With track 3, m_muted set and no snapshot the result is Muted; once a
// snapshot is taken the same fields give Exporting.
MusicFilter::State MusicFilter::state() const
{
    if (m_filterParameters)
        return State::Exporting;
    if (m_trackID != -1)
        return m_muted ? State::Muted : State::Playing;
    if (m_playerAsset)
        return State::WithMedium;
    // The composition is held weakly, so an effect without music falls back from Prepared to New
    // when the composition's owners release it.
    return currentComposition() ? State::Prepared : State::New;
}

// Stores a weak reference and leaves m_trackID alone: later lookups search the new composition
// with the identifier already held.
void MusicFilter::setCurrentComposition(const std::shared_ptr<MutableComposition> &composition)
{
    m_composition = composition;
}

void MusicFilter::setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &audioMix)
{
    m_audioMix = audioMix;
}

// Resets only the effect's record of what it passed on. Nothing is written to the tap, and
// m_tapVolume keeps its value.
void MusicFilter::resetAppliedValues()
{
    m_last = Applied();
}

float MusicFilter::input(const char *key) const
{
    return float(numberOrDefault(QLatin1String(key)));
}

// A 30 s trim range lasts 15 s at speed 2 and 60 s at speed 0.5. The division needs a speed above
// zero; the input's row begins at 0.05.
double MusicFilter::playSeconds() const
{
    return m_currentTimeRange.duration.seconds() / double(input("inputSpeed"));
}

// Both results are written even when the return value is false, so check it before using them. An
// effect from 8 s to 20 s in a composition starting at 10 s gives -2 s to 10 s; a negative start
// means the effect began before the composition. The end is invalid until setAnimationEnd has been
// called.
bool MusicFilter::compositionRange(MediaTime *start, MediaTime *end) const
{
    const MediaTime t = MediaTime::makeWithSeconds(m_compositionStartTime, m_timeScale > 0 ? m_timeScale : 600);
    *start = m_animationStart - t;
    *end = m_animationEnd - t;
    return start->isNumeric() && end->isNumeric();
}

std::shared_ptr<MutableCompositionTrack> MusicFilter::effectTrack() const
{
    const auto composition = currentComposition();
    if (!composition || m_trackID == -1)
        return nullptr;
    return composition->trackWithTrackID(m_trackID);
}

std::vector<AudioMixInputParametersRef> MusicFilter::allAudioMixParameters() const
{
    return AudioEffectTrack::parametersForTrack(currentAudioMix().get(), m_trackID);
}

// Where several entries carry the track's identifier the last one wins, which is the newest, since
// addTrackToCompositionAndMixAudio appends at the back.
AudioMixInputParametersRef MusicFilter::audioMixParameters() const
{
    if (m_trackID == -1)
        return nullptr;
    const auto all = allAudioMixParameters();
    return all.empty() ? nullptr : all.back();
}

// Changes only `into`: the new track's identifier is not stored, which is left to the caller. The
// range and the fill length come from the current composition even when `into` is another one.
MutableCompositionTrackRef MusicFilter::layPlays(MutableComposition &into, const std::shared_ptr<Asset> &music) const
{
    const auto composition = currentComposition();
    MediaTime start, end;
    if (!composition || !music || !compositionRange(&start, &end))
        return nullptr;
    // The effect ends before the composition begins.
    if (end < MediaTime::zero())
        return nullptr;

    // What there is to fill: the composition's video; a composition without one is filled
    // to its own end.
    MediaTime videoDuration = composition->duration();
    const auto videoTracks = composition->tracksWithMediaType(MediaTypeVideo);
    if (!videoTracks.empty() && videoTracks.front())
        videoDuration = videoTracks.front()->timeRange().duration;

    // One play: the trim range at the effect's speed.
    const MutableCompositionRef source = MutableComposition::composition();
    // The play is built in a scratch composition, so that changing its speed touches neither the
    // music asset nor `into`. Inserting at zero makes the play's own time run from 0, which the
    // segment ranges below count on.
    source->insertTimeRange(m_currentTimeRange, music, MediaTime::zero());
    const auto sourceTracks = source->tracksWithMediaType(MediaTypeAudio);
    // Music without sound lays no track.
    if (sourceTracks.empty() || !sourceTracks.front())
        return nullptr;
    const MutableCompositionTrackRef play = sourceTracks.front();
    const int32_t scale = play->naturalTimeScale() > 0 ? play->naturalTimeScale() : 600;
    const double speed = double(input("inputSpeed"));
    if (speed != 1.0) {
        const TimeRange whole = play->timeRange();
        // Stretching to a new duration is what changes the speed: 10 s of music at speed 2 is
        // squeezed into 5 s. This must be the same division as in playSeconds, which gives the
        // length used for repeating.
        play->scaleTimeRange(whole, MediaTime::makeWithSeconds(whole.duration.seconds() / speed, scale));
    }
    const MediaTime playLength = MediaTime::makeWithSeconds(playSeconds(), scale);
    // With a 60 s video and an effect from 5 s to 20 s, the fill is 15 s. With a start of -5 s it
    // is 25 s, counting the 5 s that are stepped over later.
    const MediaTime fill = MediaTime::minimum(videoDuration, end) - start;
    MediaTime segment = MediaTime::minimum(fill, playLength);

    // Added only after the checks above, so that an early return leaves no empty track behind in
    // `into`.
    const MutableCompositionTrackRef track = into.addMutableTrackWithMediaType(MediaTypeAudio);
    if (!track)
        return nullptr;
    // Plays back to back from the effect's start; what lies before the composition's
    // start is left out.
    const MediaTime skipped = MediaTime::absoluteValue(start);
    // With start 5 s, fill 15 s and plays of 10 s, a whole play goes in at 5 s and the first 5 s
    // of the next at 15 s; then the segment is zero and the loop ends. The test on the segment
    // also stops a zero play length, with which the cursor would never advance.
    for (MediaTime cursor = MediaTime::zero(); cursor < fill && segment > MediaTime::zero();) {
        if (start >= MediaTime::zero()) {
            track->insertTimeRange(TimeRange::make(MediaTime::zero(), segment), play, start + cursor);
        } else if (cursor + segment > skipped) {
            // With start -5 s and plays of 4 s, the first play ends before zero and is skipped.
            // The second, at cursor 4 s, loses its first second and its other 3 s go in at 0.
            // Later plays get offset zero and are laid whole.
            const MediaTime offset = MediaTime::maximum(skipped - cursor, MediaTime::zero());
            track->insertTimeRange(TimeRange::make(offset, segment - offset), play, start + cursor + offset);
        }
        cursor = cursor + segment;
        segment = MediaTime::minimum(playLength, fill - cursor);
    }
    return track;
}

void MusicFilter::addTrackToCompositionAndMixAudio()
{
    // Without music the call returns before the removal, so a track already laid stays as it is.
    if (!m_playerAsset)
        return;
    // Comes before laying, so repeated calls do not pile up tracks. It also sets m_trackID to -1,
    // so if a later step returns early the effect correctly counts as having no track.
    removeTrackFromComposition();
    const auto composition = currentComposition();
    const auto mix = currentAudioMix();
    if (!composition || !mix)
        return;
    const MutableCompositionTrackRef track = layPlays(*composition, m_playerAsset);
    if (!track)
        return;
    m_trackID = track->trackID();

    // The mix volume stays 1.0: the tap applies the volume and the fades.
    MediaTime start, end;
    // The result needs no test: layPlays returns a track only when this same range is numeric.
    compositionRange(&start, &end);
    const MutableAudioMixInputParametersRef parameters =
        MutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
    parameters->setVolume(1.0f, MediaTime::maximum(start, MediaTime::zero()));
    parameters->setTrackID(m_trackID);
    std::vector<AudioMixInputParametersRef> all = mix->inputParameters();
    all.push_back(parameters);
    mix->setInputParameters(std::move(all));

    // The new parameters can be found by track identifier only once m_trackID is set and the mix
    // holds them, so both steps precede the tap's creation.
    applyAudioEffect();
    updateAudioMixState();
}

void MusicFilter::removeTrackFromComposition()
{
    // Needs the old identifier, so m_trackID is cleared only afterwards. Clearing m_muted means a
    // track laid next does not start out as Muted.
    AudioEffectTrack::removeTrack(currentComposition().get(), currentAudioMix().get(), m_trackID);
    m_trackID = -1;
    m_muted = false;
}

void MusicFilter::clearAllVideoAssets()
{
    m_playerAsset.reset();
    m_audioTrack.reset();
    m_audioTrackSampleRate = 0.0;
    removeTrackFromComposition();
    // Posted last, so that observers find the effect already without music and track.
    NotificationCenter::defaultCenter().postNotificationName(musicfilter::kResetFilterTimeLabel, this);
}

void MusicFilter::copyFilterParameters()
{
    MusicFilterParameters snapshot;
    snapshot.currentTime = m_currentTime;
    snapshot.audioScaleFactor = m_audioScaleFactor;
    // Stored even when there is no track: state() then reports Exporting and
    // restoreFilterParameters has a snapshot to work from. Another call replaces the snapshot, so
    // pair each call with a restore.
    m_filterParameters = snapshot;
    if (m_trackID == -1)
        return;
    for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
        EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor());
        if (!c)
            continue;
        MusicFilterParameters &p = *m_filterParameters;
        // Read before the count is zeroed below, or the playback position would be lost. Relaxed
        // access keeps each value whole but sets no order between the fields.
        p.contextSampleCount = c->sampleCount.load(std::memory_order_relaxed);
        p.contextTrackDurationRatio = c->trackDurationRatio.load(std::memory_order_relaxed);
        p.contextTrackStartTime = c->trackStartTime.load(std::memory_order_relaxed);
        p.contextTrackEndTime = c->trackEndTime.load(std::memory_order_relaxed);
        p.contextFadeInDuration = c->fadeInDuration.load(std::memory_order_relaxed);
        p.contextFadeOutDuration = c->fadeOutDuration.load(std::memory_order_relaxed);
        p.contextPitchEnabled = c->enabled[EffectAudioTap::TimePitch].load(std::memory_order_relaxed);
        p.contextReverbEnabled = c->enabled[EffectAudioTap::Reverb].load(std::memory_order_relaxed);
        p.contextLowShelfEnabled = c->enabled[EffectAudioTap::LowShelf].load(std::memory_order_relaxed);
        p.contextBandPassEnabled = c->enabled[EffectAudioTap::BandPass].load(std::memory_order_relaxed);
        // The export starts the units from a clean state.
        c->sampleCount.store(0.0, std::memory_order_relaxed);
        EffectAudioTap::resetAudioUnits(c);
    }
}

// Does nothing without a snapshot, so a second call is harmless. Without a track, only the
// effect's own time and scale factor are put back and the rendered file is removed.
void MusicFilter::restoreFilterParameters()
{
    if (!m_filterParameters)
        return;
    const MusicFilterParameters p = *m_filterParameters;
    m_currentTime = p.currentTime;
    m_audioScaleFactor = p.audioScaleFactor;
    if (m_trackID != -1) {
        // During the export the parameters may name the rendered music's track. With own track 3
        // and temporary track 7, the entry is sought under 7 and then renamed to 3, so that
        // lookups by m_trackID find it again.
        const int32_t sought = p.temporaryTrackID != -1 ? p.temporaryTrackID : m_trackID;
        if (const auto mix = currentAudioMix()) {
            for (const AudioMixInputParametersRef &parameters : mix->inputParameters()) {
                if (!parameters || parameters->trackID() != sought)
                    continue;
                if (p.temporaryTrackID != -1) {
                    // The mix lists its entries by their base type; the identifier can be set only
                    // on those that are mutable.
                    if (const auto editable = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(parameters))
                        editable->setTrackID(m_trackID);
                }
                EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor());
                if (!c)
                    continue;
                c->sampleCount.store(p.contextSampleCount, std::memory_order_relaxed);
                // This value comes from the effect's own field, as saved in the snapshot, and not
                // from the tap's context like the others.
                c->audioScaleFactor.store(p.audioScaleFactor, std::memory_order_relaxed);
                c->trackDurationRatio.store(p.contextTrackDurationRatio, std::memory_order_relaxed);
                c->trackStartTime.store(p.contextTrackStartTime, std::memory_order_relaxed);
                c->trackEndTime.store(p.contextTrackEndTime, std::memory_order_relaxed);
                c->fadeInDuration.store(p.contextFadeInDuration, std::memory_order_relaxed);
                c->fadeOutDuration.store(p.contextFadeOutDuration, std::memory_order_relaxed);
                c->enabled[EffectAudioTap::TimePitch].store(p.contextPitchEnabled, std::memory_order_relaxed);
                c->enabled[EffectAudioTap::Reverb].store(p.contextReverbEnabled, std::memory_order_relaxed);
                c->enabled[EffectAudioTap::LowShelf].store(p.contextLowShelfEnabled, std::memory_order_relaxed);
                c->enabled[EffectAudioTap::BandPass].store(p.contextBandPassEnabled, std::memory_order_relaxed);
                // Clears what the export left in the units, such as a reverb tail, so that it is
                // not heard when playback resumes.
                EffectAudioTap::resetAudioUnits(c);
            }
        }
    }
    // The rendered music is the export's alone. A folder of that name is not ours.
    if (p.temporaryAssetURL.isLocalFile()) {
        const QString path = p.temporaryAssetURL.toLocalFile();
        if (QFileInfo(path).isFile())
            QFile::remove(path);
    }
    // Ends the Exporting state. It comes last, after everything in the snapshot has been used.
    m_filterParameters.reset();
}
