/*
 * Lays clips end to end into a composition with transitions, fades and sound grouped by audio
 * format, and gathers the layer instructions, compositor name, transition table and audio tap
 * state that go with it. buildComposition copies the non-null clips into facts, a Builder works
 * from those copies, and adopt writes the outcome back to the clips. The Builder trims and scales
 * each clip on a scratch composition, limits fades and transitions to the clips' lengths, chooses
 * the compositor, then places the clips in order. Each stage reads members that the stage before
 * filled, so their order is fixed.
 */
#include "composition/CompositionBuild.h"

#include "composition/PassThroughCompositor.h"
#include "model/OrientationTransform.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"

#include <QVariantMap>

#include <algorithm>

namespace compositionbuild {

const QString kCompositor = QStringLiteral("GLVideoCompositor");
const QString kCompositor8Bit = QStringLiteral("GLVideoCompositor8Bit");
const QString kCompositorProRes = QStringLiteral("GLVideoCompositorProRes");


// A time that is not numeric counts as 0 seconds, so the arithmetic on lengths and starts has an
// ordinary number to work with.
double secondsOf(const MediaTime &time)
{
    return time.isNumeric() ? time.seconds() : 0.0;
}

// A track's length; zero for an empty track (which has no valid range).
MediaTime durationOf(const AssetTrack &track)
{
    const TimeRange range = track.timeRange();
    return range.isValid() && range.duration.isNumeric() ? range.duration : MediaTime::zero();
}

// Tells an empty track from one with a range, which durationOf cannot do: it gives zero both for
// no valid range and for a valid range of zero length.
bool hasValidRange(const AssetTrack &track)
{
    const TimeRange range = track.timeRange();
    return range.isValid() && range.duration.isNumeric();
}

// Starts at zero rather than at the track's own start. That holds for the prepared tracks, which
// are filled from time 0.
TimeRange wholeRangeOf(const AssetTrack &track)
{
    return TimeRange::make(MediaTime::zero(), durationOf(track));
}

// Gives null for a null asset as well as for one without such a track, so callers need only one
// check.
AssetTrackRef firstTrack(const std::shared_ptr<Asset> &asset, const MediaType &type)
{
    if (!asset)
        return nullptr;
    const std::vector<AssetTrackRef> tracks = asset->tracksWithMediaType(type);
    return tracks.empty() ? nullptr : tracks.front();
}

// One clip's media, trimmed and at its speed, from time 0. A clip whose file is missing has
// no tracks: its picture and its sound are one gap each, of the lengths its tracks would have
// (a project of a hundred thousand such clips made two hundred thousand tracks otherwise).
struct Prepared
{
    // Points into the builder's m_out.clips, so that vector must not be resized once the first
    // clip is prepared.
    const ClipBuildFacts *clip = nullptr;
    // Both tracks are set, or both are null and the gaps count instead. The helpers below test
    // only `video` to tell which, so one must not be set without the other.
    MutableCompositionTrackRef video;
    MutableCompositionTrackRef audio;
    MediaTime videoGap = MediaTime::zero();
    MediaTime audioGap = MediaTime::zero(); // zero: no sound, as an empty track
    double key = 0;
    // Set once, while preparing. addTransition shortens the track or gap but not this value; for
    // the length left at the moment, use videoLengthOf.
    double length = 0; // D: seconds of the scaled video, before any overlap is taken off
};

MediaTime videoLengthOf(const Prepared &p)
{
    return p.video ? durationOf(*p.video) : p.videoGap;
}

bool hasSound(const Prepared &p)
{
    // `audio` is dereferenced on the strength of `video` alone, which works because the two are
    // made together.
    return p.video ? hasValidRange(*p.audio) : p.audioGap > MediaTime::zero();
}

// Lays `range` of the prepared track (or of its gap) on `target` at `at`.
void lay(const MutableCompositionTrackRef &target, const TimeRange &range, const MutableCompositionTrackRef &track,
         const MediaTime &at)
{
    // For a gap only the duration of `range` matters; its start is ignored, since every part of a
    // gap is alike.
    if (track)
        target->insertTimeRange(range, track, at);
    else
        target->insertEmptyTimeRange(TimeRange::make(at, range.duration));
}

// The gap left after its first `head` is taken off, as removeTimeRange leaves a track.
MediaTime withoutHead(const MediaTime &gap, const MediaTime &head)
{
    return gap > head ? gap - head : MediaTime::zero();
}

// The durations the build uses for a clip's fades and its transition into the next clip.
struct Clamped
{
    // fadeIn is above zero only when no transition comes in from the previous clip, and fadeOut
    // only when none goes out to the next.
    double fadeIn = 0;
    double fadeOut = 0;
    double transition = 0;
};

// Walks the clips in order, because each limit depends on the overlap P that the previous clip was
// finally given. `anyAboveZero` is only ever raised here, so the caller sets it to false first.
std::vector<Clamped> clampDurations(const std::vector<Prepared> &prepared, bool *anyAboveZero)
{
    std::vector<Clamped> clamped;
    clamped.reserve(prepared.size());
    double P = 0;
    for (size_t i = 0; i < prepared.size(); ++i) {
        const ClipBuildFacts &clip = *prepared[i].clip;
        const double D = prepared[i].length;
        const bool last = i + 1 == prepared.size();
        const double Dn = last ? 0.0 : prepared[i + 1].length;
        const double Te = clip.transitionEndDuration;
        // C is the overlap with the next clip: at most half of that clip, and at most half of what
        // the incoming overlap P leaves of this one. With D = 10, P = 4 and Te = 5, (10 - 4) / 2
        // allows 3; a next clip of 4 seconds then lowers it to 2. The last clip has nothing to
        // overlap and gets 0.
        double C = 0;
        if (last)
            C = 0;
        else if (i == 0)
            C = std::min({Te, D / 2, Dn / 2});
        else
            C = std::min(std::max(std::min(Te, (D - P) / 2), 0.0), Dn / 2);
        // An incoming transition already covers the clip's start, so it replaces the fade-in.
        const double A = P > 0 ? 0.0 : std::min(clip.transitionFadeInDuration, D);
        // An outgoing transition replaces the fade-out. Otherwise the fade-out may use only the D
        // - P seconds that stay on the main track.
        double B = C > 0 ? 0.0 : std::max(std::min(clip.transitionFadeOutDuration, D - P), 0.0);
        // When the parts do not fit, the fade-in keeps its length and the later part gives way.
        // With D = 4, a fade-in of 3 and C = 2, the sum 5 is too long and C becomes 1; with no
        // transition and a fade-out of 2, the fade-out becomes 1 instead.
        if (C > 0 && A + B + C > D)
            C = std::max(D - A - B, 0.0);
        else if (C == 0 && A + B > D)
            B = std::max(D - A, 0.0);
        clamped.push_back({A, B, C});
        *anyAboveZero = *anyAboveZero || A > 0 || B > 0 || C > 0;
        // Carries the reduced value on, since that is the length the next clip's head will lose.
        P = C;
    }
    return clamped;
}

// The working objects of one build.
class Builder
{
public:
    // Keeps only a reference to `input`, which must outlive the builder. The clips are moved into
    // the result and stay there, because the prepared clips point at them.
    Builder(const CompositionBuildInput &input, std::vector<ClipBuildFacts> clips) : m_in(input)
    {
        m_out.clips = std::move(clips);
    }
    // Moves the result out of the builder, so it can be called once per builder.
    CompositionBuildResult run();

private:
    void prepareClip(size_t i);
    void prepareMissingClip(size_t i, const MediaTime &S, const MediaTime &L);
    void chooseCompositor(bool anyClamped);
    AudioTrackEntry addAudioTrack(const MutableCompositionTrackRef &track, double sampleRate, bool isTransition);
    MutableCompositionTrackRef trackOfEntry(double key, bool isTransition);
    void placeClip(size_t i, const Clamped &clamped, MediaTime &t);
    void addTransition(size_t i, const MediaTime &end, const MediaTime &Tm);
    void appendEntry(const ClipBuildFacts &clip, const TimeRange &range, quint64 type, int frameTransition);

    const CompositionBuildInput &m_in;
    CompositionBuildResult m_out;
    // Holds the trimmed and scaled tracks while the build runs. They are copied from here onto the
    // output tracks, and the scratch composition is not part of the result.
    MutableCompositionRef m_scratch = MutableComposition::composition();
    // Runs parallel to m_out.clips and m_out.clipFields: each clip adds exactly one element,
    // whether it has media or is a gap.
    std::vector<Prepared> m_prepared;
    // The transition tracks stay null unless some fade or transition is above zero; the main
    // tracks are made at the start of run().
    MutableCompositionTrackRef m_mainVideo, m_mainAudio, m_transitionVideo, m_transitionAudio;
    // The tracks of m_out.playerAsset: every clip's main part on one video and one audio track,
    // with no transition tracks and no split by audio format.
    MutableCompositionTrackRef m_flatVideo, m_flatAudio;
    std::shared_ptr<TransitionTables> m_tables = std::make_shared<TransitionTables>();
};

// Appends to audioTracks and audioTaps together. adopt pairs the two by index, so nothing may be
// added to one alone.
AudioTrackEntry Builder::addAudioTrack(const MutableCompositionTrackRef &track, double sampleRate, bool isTransition)
{
    AudioTrackEntry entry;
    entry.parameters = MutableAudioMixInputParameters::audioMixInputParameters();
    entry.parameters->setTrackID(track->trackID());
    entry.parameters->setVolume(1.0f, MediaTime::zero());
    entry.sampleRate = sampleRate;
    entry.trackIsTransition = isTransition;
    m_out.audioTracks.push_back(entry);
    m_out.audioTaps.push_back(AudioTapSettings{m_in.currentVolume, isTransition, sampleRate});
    return entry;
}

// The audio group track (or transition group track) of `key`, made when it is missing.
MutableCompositionTrackRef Builder::trackOfEntry(double key, bool isTransition)
{
    // Comparing doubles with == works here because equal formats go through the same steps in
    // audioGroupKey and give the same value. The transition flag keeps overlapping heads off the
    // track that carries the clips' main parts.
    for (const AudioTrackEntry &entry : m_out.audioTracks) {
        if (entry.sampleRate == key && entry.trackIsTransition == isTransition && entry.parameters) {
            if (MutableCompositionTrackRef track = m_out.composition->trackWithTrackID(entry.parameters->trackID()))
                return track;
        }
    }
    const MutableCompositionTrackRef track = m_out.composition->addMutableTrackWithMediaType(MediaTypeAudio);
    addAudioTrack(track, key, isTransition);
    return track;
}

// Trims the clip to its used part, then applies its speed, on two scratch tracks that start at
// time 0. A clip without a medium that is not marked offline continues with empty tracks, so its
// picture has no length.
void Builder::prepareClip(size_t i)
{
    const ClipBuildFacts *clip = &m_out.clips[i];
    ClipBuildFields &fields = m_out.clipFields[i];
    const int32_t ts = clip->timeScale;
    const MediaTime S = MediaTime::makeWithSeconds(clip->startTime, ts);
    const MediaTime L = MediaTime::makeWithSeconds(clip->endTime - clip->startTime, ts);
    const std::shared_ptr<Asset> &medium = clip->medium;
    // An offline clip that still has a medium is built from it like any other; only one with
    // nothing to read becomes a gap.
    if (clip->isOffline && !medium) {
        prepareMissingClip(i, S, L);
        return;
    }
    const AssetTrackRef v = firstTrack(medium, MediaTypeVideo);
    const AssetTrackRef a = firstTrack(medium, MediaTypeAudio);
    // One wide-gamut clip raises the flag for the whole build. chooseCompositor reads it, so all
    // clips must be prepared before that runs.
    if (v && v->hasMediaCharacteristic(MediaCharacteristicUsesWideGamutColorSpace))
        m_out.atLeastOneTrackWideColor = true;

    Prepared p;
    p.clip = clip;
    p.video = m_scratch->addMutableTrackWithMediaType(MediaTypeVideo);
    p.audio = m_scratch->addMutableTrackWithMediaType(MediaTypeAudio);
    if (v) {
        p.video->setPreferredTransform(v->preferredTransform());
        p.video->insertTimeRange(TimeRange::make(S, L), v, MediaTime::zero());
    }
    // Start and duration are in seconds of the source, before the speed is applied; addTransition
    // keeps to the same unit.
    fields.currentStart = secondsOf(S);
    fields.currentDuration = secondsOf(L);
    if (a)
        p.audio->insertTimeRange(TimeRange::make(S, L), a, MediaTime::zero());
    else if (clip->scaleFactor == 1.0)
        p.audio->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), L));
    // A speed of 2 turns 10 seconds into 10 / 2 = 5. Factors of zero or below are not applied,
    // which also avoids dividing by zero.
    if (clip->scaleFactor != 1.0 && clip->scaleFactor > 0) {
        const MediaTime scaled =
            MediaTime::makeWithSeconds(secondsOf(durationOf(*p.video)) / clip->scaleFactor, ts);
        p.video->scaleTimeRange(wholeRangeOf(*p.video), scaled);
        // Sound is scaled from its own length, which may differ from the picture's. Without sound,
        // the silence is inserted only now, because it has to match the picture after scaling.
        if (a)
            p.audio->scaleTimeRange(
                wholeRangeOf(*p.audio),
                MediaTime::makeWithSeconds(secondsOf(durationOf(*p.audio)) / clip->scaleFactor, ts));
        else
            p.audio->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), durationOf(*p.video)));
    }
    p.key = audioGroupKey(medium, m_in.mainAudioTrackSampleRate, m_in.mainAudioTrackNumChannels,
                          m_in.mainAudioTrackFormatID);
    p.length = secondsOf(durationOf(*p.video));
    m_prepared.push_back(std::move(p));
}

// Follows prepareClip step by step with lengths instead of tracks, so that placing and overlapping
// treat both kinds of clip alike.
void Builder::prepareMissingClip(size_t i, const MediaTime &S, const MediaTime &L)
{
    // A clip whose file is missing holds its recorded length as a gap: black on screen, and
    // the clips after it keep their times. Its sound is silence as long as the picture.
    const ClipBuildFacts *clip = &m_out.clips[i];
    ClipBuildFields &fields = m_out.clipFields[i];
    fields.currentStart = secondsOf(S);
    fields.currentDuration = secondsOf(L);
    Prepared p;
    p.clip = clip;
    // A recorded end at or before the start gives no gap at all.
    const bool hasLength = L.isNumeric() && L > MediaTime::zero();
    p.videoGap = hasLength ? L : MediaTime::zero();
    if (clip->scaleFactor == 1.0) {
        p.audioGap = p.videoGap;
    } else if (clip->scaleFactor > 0) {
        const MediaTime scaled = MediaTime::makeWithSeconds(secondsOf(p.videoGap) / clip->scaleFactor, clip->timeScale);
        // If the scaled length comes out as zero or not numeric, the unscaled gap is kept so that
        // the clip does not vanish from the timeline. With a factor of zero or below, audioGap
        // stays zero and the clip counts as having no sound.
        if (hasLength && scaled.isNumeric() && scaled > MediaTime::zero())
            p.videoGap = scaled;
        p.audioGap = p.videoGap;
    }
    // Silence has no format of its own, so it goes with the main track's group and no extra audio
    // track is made for it.
    p.key = m_in.mainAudioTrackSampleRate;
    p.length = secondsOf(p.videoGap);
    m_prepared.push_back(std::move(p));
}

// Sets the compositor name and, when something fades or overlaps, makes the transition tracks and
// their layer instruction. The name stays empty when neither a conversion nor an effect calls for
// a compositor.
void Builder::chooseCompositor(bool anyClamped)
{
    const bool needed = m_in.needsConversionFromHDRTo8Bit || m_in.needsProResCompositor
        || (m_out.atLeastOneTrackWideColor && m_in.pixelFormat == kCVPixelFormatType_32BGRA);
    if (!needed && !anyClamped) {
        m_out.compositorClass.clear();
        return;
    }
    // A class already installed wins over the choice by pixel format.
    if (!m_in.installedCompositorClass.isEmpty())
        m_out.compositorClass = m_in.installedCompositorClass;
    else if (m_in.pixelFormat == kCVPixelFormatType_32BGRA)
        m_out.compositorClass = kCompositor8Bit;
    else if (m_in.pixelFormat == kCVPixelFormatType_64RGBAHalf)
        m_out.compositorClass = kCompositorProRes;
    else
        m_out.compositorClass = kCompositor;
    // A compositor needed only for conversion gets no transition tracks, so later code has to test
    // for the transition layer instruction.
    if (!anyClamped)
        return;
    m_transitionVideo = m_out.composition->addMutableTrackWithMediaType(MediaTypeVideo);
    m_transitionAudio = m_out.composition->addMutableTrackWithMediaType(MediaTypeAudio);
    m_out.transitionVideoTrackID = m_transitionVideo->trackID();
    m_out.transitionAudioTrackID = m_transitionAudio->trackID();
    m_out.transitionLayerInstruction = GLVideoLayerInstruction::layerInstruction();
    m_out.transitionLayerInstruction->setLayerContext(m_in.layerContext);
    m_out.transitionLayerInstruction->setTrackID(m_transitionVideo->trackID());
    m_out.transitionLayerInstruction->setTransform(AffineTransform::identity(), MediaTime::zero());
}

void Builder::appendEntry(const ClipBuildFacts &clip, const TimeRange &range, quint64 type, int frameTransition)
{
    TransitionTableEntry entry;
    entry.timeRange = range;
    entry.type = type;
    entry.clip = clip.clip;
    entry.frameTransition = frameTransition;
    m_tables->entries.push_back(std::move(entry));
}

// Puts the start of clip i + 1 over the end of clip i and takes it off clip i + 1. It must run
// before that clip is placed. With clips of 10 and 6 seconds and a Tm of 2, the second clip's head
// lies at 8 to 10, its remaining 4 seconds follow at 10, and the total is 14.
void Builder::addTransition(size_t i, const MediaTime &end, const MediaTime &Tm)
{
    Prepared &next = m_prepared[i + 1];
    const MediaTime s = end - Tm;
    const TimeRange head = TimeRange::make(MediaTime::zero(), Tm);
    // 1, 2. The next clip's first Tm over this clip's last Tm, on the transition tracks.
    if (next.video || next.videoGap > MediaTime::zero())
        lay(m_transitionVideo, head, next.video, s);
    // The head must be laid before it is removed below, since both steps use the same prepared
    // track. Sound in another format goes to a transition track of its own group, apart from
    // m_transitionAudio.
    if (hasSound(next)) {
        const MutableCompositionTrackRef target =
            next.key == m_in.mainAudioTrackSampleRate ? m_transitionAudio : trackOfEntry(next.key, true);
        lay(target, head, next.audio, s);
    }
    // 3, 4. The next clip's main-track part then starts Tm into its scaled media.
    if (next.video) {
        next.video->removeTimeRange(head);
        next.audio->removeTimeRange(head);
    } else {
        next.videoGap = withoutHead(next.videoGap, Tm);
        next.audioGap = withoutHead(next.audioGap, Tm);
    }
    const ClipBuildFacts &n = *next.clip;
    ClipBuildFields &nextFields = m_out.clipFields[i + 1];
    // Tm is measured on the timeline, the fields in source seconds, so the speed converts between
    // them: at speed 2, an overlap of 1 second moves the start by 2 and shortens the duration by
    // 2. The start is held at the clip's duration and the duration at zero.
    const double moved = n.scaleFactor * secondsOf(Tm);
    nextFields.currentStart = std::min(n.duration, nextFields.currentStart + moved);
    nextFields.currentDuration = std::max(nextFields.currentDuration - moved, 0.0);
    // 5, 6.
    const TimeRange overlap = TimeRange::make(s, Tm);
    m_out.contextRanges.push_back({CompositionTapState::ContextRange::Transition, overlap});
    // The entry carries the outgoing clip and its transition type, although the picture on the
    // transition track is the next clip's.
    appendEntry(*m_prepared[i].clip, overlap, m_prepared[i].clip->transitionType, TransitionTableEntry::BetweenClips);
}

// Places clip i at `t` and moves `t` to where the next clip starts. Clips must be placed in index
// order, since a clip's own head may already have been taken off by the one before.
void Builder::placeClip(size_t i, const Clamped &clamped, MediaTime &t)
{
    const Prepared &p = m_prepared[i];
    const ClipBuildFacts &clip = *p.clip;
    ClipBuildFields &fields = m_out.clipFields[i];
    const int32_t ts = clip.timeScale;
    // 1.
    fields.audioSpecificSampleRate = p.key;
    // 2, 3, 4.
    const MediaTime length = videoLengthOf(p);
    const TimeRange whole = TimeRange::make(MediaTime::zero(), length);
    if (p.video || length > MediaTime::zero()) {
        lay(m_mainVideo, whole, p.video, t);
        lay(m_flatVideo, whole, p.video, t);
    }
    if (hasSound(p)) {
        // The whole prepared sound is laid, even where its length differs from the picture's; `t`
        // advances by the picture alone.
        const TimeRange sound = p.audio ? wholeRangeOf(*p.audio) : TimeRange::make(MediaTime::zero(), p.audioGap);
        const MutableCompositionTrackRef target =
            p.key == m_in.mainAudioTrackSampleRate ? m_mainAudio : trackOfEntry(p.key, false);
        lay(target, sound, p.audio, t);
        lay(m_flatAudio, sound, p.audio, t);
    } else {
        // A clip without sound still takes up its time on both audio tracks, as an empty range as
        // long as its picture.
        m_mainAudio->insertEmptyTimeRange(TimeRange::make(t, length));
        m_flatAudio->insertEmptyTimeRange(TimeRange::make(t, length));
    }
    // 5, 6.
    m_out.mainLayerInstruction->setTransform(clip.videoCGAffineTransform, t);
    if (m_out.transitionLayerInstruction)
        m_out.transitionLayerInstruction->setTransform(
            p.video ? orientationTransform(p.video->preferredTransform(), p.video->naturalSize())
                    : orientationTransform(AffineTransform::identity(), Size{}),
            t);
    fields.timeRange = TimeRange::make(t, length);
    // 7. Transition into the next clip, then the fades.
    const MediaTime end = t + length;
    if (clamped.transition > 0 && i + 1 < m_prepared.size()) {
        // A very short transition can come out as zero in the clip's time scale; it is then
        // skipped and the next clip keeps its head.
        const MediaTime Tm = MediaTime::makeWithSeconds(clamped.transition, ts);
        if (Tm.isNumeric() && Tm > MediaTime::zero())
            addTransition(i, end, Tm);
    }
    // The transition above is recorded before this clip's fade-in, so neither contextRanges nor
    // the table entries are in time order.
    if (clamped.fadeIn > 0) {
        const TimeRange range = TimeRange::make(t, MediaTime::makeWithSeconds(clamped.fadeIn, ts));
        m_out.contextRanges.push_back({CompositionTapState::ContextRange::FadeIn, range});
        appendEntry(clip, range, clip.transitionFadeInType, TransitionTableEntry::FadeIn);
    }
    if (clamped.fadeOut > 0) {
        const MediaTime F = MediaTime::makeWithSeconds(clamped.fadeOut, ts);
        const TimeRange range = TimeRange::make(end - F, F);
        m_out.contextRanges.push_back({CompositionTapState::ContextRange::FadeOut, range});
        appendEntry(clip, range, clip.transitionFadeOutType, TransitionTableEntry::FadeOut);
    }
    // 8. By the part that stays on the main track (an incoming overlap was taken off).
    t = t + videoLengthOf(p);
}

CompositionBuildResult Builder::run()
{
    // 2, 3.
    m_out.composition = MutableComposition::composition();
    m_mainVideo = m_out.composition->addMutableTrackWithMediaType(MediaTypeVideo);
    m_mainAudio = m_out.composition->addMutableTrackWithMediaType(MediaTypeAudio);
    m_out.videoTrackID = m_mainVideo->trackID();
    m_out.audioTrackID = m_mainAudio->trackID();
    m_out.mainLayerInstruction =
        MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(m_out.videoTrackID);
    m_out.mainLayerInstruction->setTransform(AffineTransform::identity(), MediaTime::zero());

    // 4, 5.
    m_prepared.reserve(m_out.clips.size());
    // Sized up front because prepareClip writes to its element by index.
    m_out.clipFields.resize(m_out.clips.size());
    for (size_t i = 0; i < m_out.clips.size(); ++i)
        prepareClip(i);
    // 6, 7.
    bool anyClamped = false;
    const std::vector<Clamped> clamped = clampDurations(m_prepared, &anyClamped);
    chooseCompositor(anyClamped);
    // 8.
    m_out.playerAsset = MutableComposition::composition();
    m_flatVideo = m_out.playerAsset->addMutableTrackWithMediaType(MediaTypeVideo);
    m_flatAudio = m_out.playerAsset->addMutableTrackWithMediaType(MediaTypeAudio);
    // 9.
    addAudioTrack(m_mainAudio, m_in.mainAudioTrackSampleRate, false);
    // The main and transition tracks are registered before any clip is placed, so they come first
    // in audioTracks; tracks for other groups are appended as clips need them.
    if (m_transitionAudio)
        addAudioTrack(m_transitionAudio, m_in.mainAudioTrackSampleRate, true);
    // 10.
    MediaTime t = MediaTime::zero();
    for (size_t i = 0; i < m_prepared.size(); ++i)
        placeClip(i, clamped[i], t);
    // 11.
    m_out.tables = m_tables;
    if (m_out.transitionLayerInstruction)
        m_out.transitionLayerInstruction->setTables(m_tables);
    // Read only after the last clip is placed; a composition whose duration is not numeric gets an
    // empty range.
    const MediaTime total = m_out.composition->duration();
    m_out.instructionTimeRange = TimeRange::make(MediaTime::zero(), total.isNumeric() ? total : MediaTime::zero());

    // The tap state is filled with copies, so it has to come after placing, when the group tracks,
    // ranges and clip fields are final.
    auto tap = std::make_shared<CompositionTapState>();
    tap->contextTimeRanges = m_out.contextRanges;
    for (const AudioTrackEntry &entry : m_out.audioTracks)
        tap->audioTracks.push_back({entry.parameters->trackID(), entry.sampleRate, entry.trackIsTransition});
    for (const ClipBuildFields &fields : m_out.clipFields)
        tap->clips.push_back({fields.timeRange, fields.audioSpecificSampleRate});
    m_out.tapState = std::move(tap);
    return std::move(m_out);
}

} // namespace compositionbuild

// Gives a number that is the same for sound of the same format and equals the main rate when
// nothing differs, which is what sends a clip to the main audio track. It is not always a true
// rate: with a main track of 44100 and 2 channels, mono sound at 48000 in the same format gives
// 48000 * 1 / 10 = 4800. Without a medium, an audio track or a format description, the main rate
// is returned.
double audioGroupKey(const std::shared_ptr<Asset> &medium, double mainSampleRate, quint64 mainChannels,
                     quint64 mainFormatID)
{
    double k = mainSampleRate;
    const AssetTrackRef audio = compositionbuild::firstTrack(medium, MediaTypeAudio);
    if (!audio)
        return k;
    const std::vector<FormatDescriptionRef> formats = audio->formatDescriptions();
    if (formats.empty() || !formats.front())
        return k;
    const AudioStreamBasicDescription &asbd = formats.front()->streamBasicDescription();
    // A rate of 0 says nothing about the sound, so the main rate stands.
    if (asbd.mSampleRate > 0 && asbd.mSampleRate != mainSampleRate)
        k = asbd.mSampleRate;
    if (quint64(asbd.mChannelsPerFrame) != mainChannels)
        k = k * double(asbd.mChannelsPerFrame) / 10.0;
    if (quint64(asbd.mFormatID) != mainFormatID)
        k = k + double(uint32_t(asbd.mFormatID));
    return k;
}

// Copies the values the build needs, so the Builder does not read the clip's fields. `clip` must
// not be null.
ClipBuildFacts ClipBuildFacts::of(const VideoImageRef &clip)
{
    ClipBuildFacts facts;
    facts.clip = clip;
    // A reversed clip whose reversed medium is not loaded plays its source.
    facts.medium = clip->isReversed && clip->reversedAsset ? clip->reversedAsset : clip->asset;
    facts.isOffline = clip->isOffline;
    // Media times from seconds take the clip's time scale; a clip that has none yet uses the
    // scale of compositions.
    facts.timeScale = clip->timeScale > 0 ? clip->timeScale : 600;
    facts.duration = clip->duration;
    facts.startTime = clip->startTime;
    facts.endTime = clip->endTime;
    facts.scaleFactor = clip->scaleFactor;
    facts.transitionEndDuration = clip->transitionEndDuration;
    facts.transitionFadeInDuration = clip->transitionFadeInDuration;
    facts.transitionFadeOutDuration = clip->transitionFadeOutDuration;
    facts.transitionType = clip->transitionType;
    facts.transitionFadeInType = clip->transitionFadeInType;
    facts.transitionFadeOutType = clip->transitionFadeOutType;
    facts.videoCGAffineTransform = clip->videoCGAffineTransform();
    return facts;
}

// Leaves the clips themselves unchanged; a caller that uses this directly has to call adopt on the
// result to give them their new values.
CompositionBuildResult buildCompositionApart(const CompositionBuildInput &input, std::vector<ClipBuildFacts> clips)
{
    return compositionbuild::Builder(input, std::move(clips)).run();
}

CompositionBuildResult buildComposition(const CompositionBuildInput &input)
{
    std::vector<ClipBuildFacts> clips;
    clips.reserve(size_t(input.clips.size()));
    for (const VideoImageRef &clip : input.clips) {
        // Null clips are dropped, so indexes in the result can differ from those in input.clips.
        if (clip)
            clips.push_back(ClipBuildFacts::of(clip));
    }
    CompositionBuildResult built = buildCompositionApart(input, std::move(clips));
    built.adopt(input.setUpAudioTap);
    return built;
}

// Writes the build's outcome to the clips and sets up one audio tap per audio track. An empty
// `setUpAudioTap` leaves the taps out.
void CompositionBuildResult::adopt(
    const std::function<void(const MutableAudioMixInputParametersRef &, const AudioTapSettings &)> &setUpAudioTap)
{
    for (size_t i = 0; i < clips.size() && i < clipFields.size(); ++i) {
        VideoImage &clip = *clips[i].clip;
        const ClipBuildFields &fields = clipFields[i];
        clip.currentStart = fields.currentStart;
        clip.currentDuration = fields.currentDuration;
        clip.audioSpecificSampleRate = fields.audioSpecificSampleRate;
        clip.setTimeRange(fields.timeRange);
    }
    if (setUpAudioTap) {
        for (size_t k = 0; k < audioTracks.size() && k < audioTaps.size(); ++k)
            setUpAudioTap(audioTracks[k].parameters, audioTaps[k]);
    }
    // Where the compositors of render/ are not registered (lower-layer programs and tests),
    // their names play the main track through the stand-in.
    for (const QString &name : {compositionbuild::kCompositor, compositionbuild::kCompositor8Bit,
                                compositionbuild::kCompositorProRes}) {
        // An empty name or an installed class with another name matches none of these, and nothing
        // is registered.
        if (compositorClass == name)
            PassThroughCompositor::registerUnlessRegistered(name);
    }
}

// Despite the name, each map holds the mix parameters themselves; the track ID is found through
// them.
QVariantList CompositionBuildResult::audioTrackIDs() const
{
    QVariantList list;
    for (const AudioTrackEntry &entry : audioTracks) {
        list.append(QVariantMap{{QStringLiteral("audioMixParameters"), QVariant::fromValue(entry.parameters)},
                                {QStringLiteral("sampleRate"), entry.sampleRate},
                                {QStringLiteral("trackIsTransition"), entry.trackIsTransition}});
    }
    return list;
}

QVariantList CompositionBuildResult::contextTimeRanges() const
{
    QVariantList list;
    for (const CompositionTapState::ContextRange &record : contextRanges) {
        const QVariant range = QVariant::fromValue(record.range);
        switch (record.kind) {
        case CompositionTapState::ContextRange::Transition:
            // A transition concerns both the main and the transition track, so its one range
            // appears under two keys; a fade has only the main track's.
            list.append(QVariantMap{{QStringLiteral("volumeIsMainTrack"), range},
                                    {QStringLiteral("volumeIsTransitionTrack"), range}});
            break;
        case CompositionTapState::ContextRange::FadeIn:
            list.append(QVariantMap{{QStringLiteral("volumeFadeInMainTrack"), range}});
            break;
        case CompositionTapState::ContextRange::FadeOut:
            list.append(QVariantMap{{QStringLiteral("volumeFadeOutMainTrack"), range}});
            break;
        }
    }
    return list;
}

// The main layer comes first, and the transition layer follows only when the build made one.
std::vector<VideoCompositionLayerInstructionRef> CompositionBuildResult::layerInstructions() const
{
    std::vector<VideoCompositionLayerInstructionRef> layers{mainLayerInstruction};
    if (transitionLayerInstruction)
        layers.push_back(transitionLayerInstruction);
    return layers;
}
