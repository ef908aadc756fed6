/*
 * Builds clips from media and keeps them in playing order. The entry points go through makeClip(),
 * which fills in a clip from its asset and a kind; the main track's and inserted clips are also
 * listed, while copied and restored ones are returned unlisted. The name table decides which
 * poster names are free, and the version counter stamps new clips. For undo, removal and insertion
 * each return the set they really handled, which is what the inverse needs.
 */
#include "composition/ClipList.h"

#include "composition/ClipPoster.h"
#include "composition/CompositionHost.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "model/OrientationTransform.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MediaFormat.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cliplist {

double secondsOf(const MediaTime &time)
{
    return time.isNumeric() ? time.seconds() : 0.0;
}

AssetTrackRef firstTrack(const Asset &asset, const MediaType &type)
{
    const std::vector<AssetTrackRef> tracks = asset.tracksWithMediaType(type);
    return tracks.empty() ? nullptr : tracks.front();
}

// The sample rate of the first format of the first audio track; 44100 without sound.
double audioSampleRateOf(const Asset &asset)
{
    const AssetTrackRef audio = firstTrack(asset, MediaTypeAudio);
    if (!audio)
        return 44100.0;
    const std::vector<FormatDescriptionRef> formats = audio->formatDescriptions();
    if (formats.empty() || !formats.front())
        return 44100.0;
    const double rate = formats.front()->streamBasicDescription().mSampleRate;
    return rate > 0 ? rate : 44100.0;
}

} // namespace cliplist

ClipList::ClipList(NamedImageTable &names) : m_names(names) {}

qsizetype ClipList::indexOf(const VideoImage *clip) const
{
    for (qsizetype i = 0; i < m_videoImages.size(); ++i) {
        if (m_videoImages.at(i).get() == clip)
            return i;
    }
    return -1;
}

VideoImageRef ClipList::mainTrackClip() const
{
    for (const VideoImageRef &clip : m_videoImages) {
        if (clip && clip->isMainTrack)
            return clip;
    }
    return nullptr;
}

QString ClipList::registerMainTrackPoster(const SharedImage &poster, const QString &fileName) const
{
    const QString base = QStringLiteral("Main Track - %1").arg(fileName);
    QString name = base;
    // Tries names until the table accepts one: "Main Track - a.mov", then "Main Track - a.mov_2",
    // then "Main Track - a.mov_3". The suffix always goes on the base, so suffixes do not pile up.
    for (qint64 k = 2; !m_names.setName(poster, name); ++k)
        name = QStringLiteral("%1_%2").arg(base).arg(k);
    return name;
}

QString ClipList::registerClipPoster(const SharedImage &poster, const QString &fileName) const
{
    // One counter for the whole scan, which never goes back to earlier clips.
    QString candidate = fileName;
    // Letter case is ignored. Posters "a.mov" and "a.mov 2", listed in that order, turn "a.mov"
    // into "a.mov 2" and then "a.mov 3". In the opposite order the scan ends at "a.mov 2", so the
    // name table in the loop below has the last word.
    qint64 k = 2;
    for (const VideoImageRef &clip : m_videoImages) {
        while (clip && QString::localeAwareCompare(candidate.toCaseFolded(), clip->posterName().toCaseFolded()) == 0) {
            candidate = QStringLiteral("%1 %2").arg(fileName).arg(k);
            ++k;
        }
    }
    QString name = candidate;
    for (qint64 n = 2; !m_names.setName(poster, name); ++n)
        name = QStringLiteral("%1_%2").arg(candidate).arg(n);
    return name;
}

VideoImageRef ClipList::makeClip(const ClipSource &source, Kind kind)
{
    if (!source.asset)
        return nullptr;
    const Asset &asset = *source.asset;
    const AssetTrackRef video = cliplist::firstTrack(asset, MediaTypeVideo);
    // Every clip shows and names a poster; a missing one would leave the naming without end.
    // The main track's and a restored clip's stand in for the poster made when it is shown.
    const bool posterMadeWhenShown = kind == Kind::Restored || kind == Kind::MainTrack;
    const SharedImage poster = source.poster && !posterMadeWhenShown ? source.poster : ClipPoster::blackPoster();
    const QString fileName = QFileInfo(source.url.path()).fileName();

    // A restored clip matches neither naming branch, so no poster name is set or registered for it
    // here.
    auto clip = std::make_shared<VideoImage>();
    // 1. Poster, names, version, asset.
    if (kind == Kind::MainTrack)
        clip->setPosterName(registerMainTrackPoster(poster, fileName));
    else if (kind != Kind::Restored)
        clip->setPosterName(registerClipPoster(poster, fileName));
    clip->image = poster;
    clip->posterMadeWhenShown = posterMadeWhenShown;
    clip->originalName = fileName;
    clip->customName = QString();
    clip->isBlackFrames = false;
    clip->version = m_videoVersion;
    clip->isMainTrack = kind == Kind::MainTrack;
    clip->asset = source.asset;
    clip->assetURL = source.url;
    // The document's own medium is bookmarked here; other clips get the bookmark their
    // loader was given. Reversal and clip copies find the file through it.
    if (kind == Kind::MainTrack)
        clip->bookmarkData = BookmarkData::bookmarkDataWithURL(source.url);

    // 2, 3. Sound, times, speed and transitions.
    clip->audioSampleRate = cliplist::audioSampleRateOf(asset);
    clip->audioSpecificSampleRate = clip->audioSampleRate;
    // Without a numeric duration the clip gets length 0 here and an empty placement range below,
    // so the two agree.
    const MediaTime length = asset.duration();
    const double seconds = cliplist::secondsOf(length);
    clip->duration = seconds;
    clip->startTime = 0;
    clip->endTime = seconds;
    clip->scaleFactor = 1.0;
    clip->transitionStartDuration = 0;
    clip->transitionEndDuration = 0;
    clip->transitionFadeInDuration = 0;
    clip->transitionFadeOutDuration = 0;
    clip->transitionType = 0;

    // 4. The upright picture, fitted where the kind asks for it.
    ClipPlacement placement;
    placement.timeRange = TimeRange::make(MediaTime::zero(), length.isNumeric() ? length : MediaTime::zero());
    if (video)
        placement.videoCGAffineTransform = orientationTransform(video->preferredTransform(), video->naturalSize());
    // Goes before the fitting, which writes the transform again; set afterwards, this placement
    // would undo the fit.
    clip->setPlacement(placement);
    // The project asks for its own frame size when its custom settings have both sides.
    const bool customSize = m_settings && m_settings->preferencesWantsCustomSettings && m_settings->preferencesWidth.value_or(0) != 0
                            && m_settings->preferencesHeight.value_or(0) != 0;
    // The main track's clip is left upright at its own size unless both custom sides are set and
    // nonzero; a width of 1280 with no height does not count.
    const bool fitted = kind != Kind::MainTrack || customSize;
    if (fitted)
        setupTransformForVideoImage(*clip);

    // 5.
    clip->timeScale = video ? video->naturalTimeScale() : 0;
    clip->currentStart = 0;
    clip->currentDuration = seconds;
    clip->reversedAsset.reset();
    clip->reversedBookmarkData.clear();
    clip->isReversed = false;
    clip->videoTimeIsInMinutes = m_times && m_times->globalTimeIsInMinutes();
    return clip;
}

VideoImageRef ClipList::setupMainTrackWithAsset(const std::shared_ptr<Asset> &asset)
{
    if (!asset)
        return nullptr;
    // Its poster is made when the clip strip first shows it: taken here, it kept the window
    // from answering while a whole short medium was decoded.
    ClipSource source;
    source.asset = asset;
    source.url = asset->URL();
    VideoImageRef clip = makeClip(source, Kind::MainTrack);
    if (!clip)
        return nullptr;
    m_videoImages.append(clip);
    if (m_host)
        m_host->reloadClipStrip();
    return clip;
}

VideoImageRef ClipList::updateDataSourceWithArray(const ClipSource &source, qsizetype index)
{
    if (!source.asset)
        return nullptr;
    // Raised before makeClip() reads it, so the clip carries the new number; the asset check comes
    // first, so a refused source uses none up. Main track and detached clips take the number as it
    // stands.
    ++m_videoVersion;
    VideoImageRef clip = makeClip(source, Kind::Listed);
    if (index >= 0 && index <= m_videoImages.size())
        m_videoImages.insert(index, clip);
    else
        m_videoImages.append(clip);
    if (m_host && !m_needsToWaitForBlackFrames)
        m_host->reloadClipStrip();
    return clip;
}

VideoImageRef ClipList::copyVideoImageWithArray(const ClipSource &source)
{
    // The copy stays out of the list, yet its poster name is registered in the table like a listed
    // clip's.
    return makeClip(source, Kind::Detached);
}

VideoImageRef ClipList::restoredClip(const ClipSource &source)
{
    if (!source.asset)
        return nullptr;
    ++m_videoVersion;
    return makeClip(source, Kind::Restored);
}

void ClipList::setupTransformForVideoImage(VideoImage &clip) const
{
    const AssetTrackRef video = clip.asset ? cliplist::firstTrack(*clip.asset, MediaTypeVideo) : nullptr;
    if (!video)
        return;
    const Size natural = video->naturalSize();
    const AffineTransform p = video->preferredTransform();
    // Size after the track's transform; abs() because a rotation can make a side negative. A 1920
    // by 1080 picture with a quarter turn (a 0, b 1, c -1, d 0) gives 1080 by 1920.
    const double rw = std::abs(p.a * natural.width + p.c * natural.height);
    const double rh = std::abs(p.b * natural.width + p.d * natural.height);
    const double W = m_mainTrackRenderSize.width, H = m_mainTrackRenderSize.height;
    const AffineTransform upright = orientationTransform(p, natural);
    // An empty picture or render size has no fit: the picture stays as it stands upright.
    if (!(rw > 0) || !(rh > 0) || !(W > 0) || !(H > 0)) {
        // The negated tests also catch NaN, which would slip past a test written as <= 0.
        clip.setVideoCGAffineTransform(upright);
        return;
    }
    // The smaller ratio keeps the whole picture in view, and 1.0 prevents enlarging. For 1080 by
    // 1920 in 1280 by 720 the ratios are about 1.185 and 0.375, so s is 0.375 and the picture
    // takes 405 by 720.
    const double s = std::min({W / rw, H / rh, 1.0});
    // The shift comes before the scale, so the margin is divided by s for the scale to multiply
    // back: (1280 - 405) / 2 is 437.5, shifted as about 1166.7.
    const AffineTransform fitted =
        upright.concatenating(AffineTransform::makeTranslation((W - rw * s) / 2 / s, (H - rh * s) / 2 / s))
            .concatenating(AffineTransform::makeScale(s, s));
    clip.setVideoCGAffineTransform(fitted);
}

ClipSet ClipList::removeRecordedClips(const ClipSet &recorded)
{
    ClipSet taken;
    // This pass leaves the list alone because the recorded indexes refer to it unshortened: with
    // clips at 1 and 2, removing the first at once would move the second to 1, and it would no
    // longer match.
    for (qsizetype i = 0; i < recorded.indexes.size() && i < recorded.images.size(); ++i) {
        const qsizetype index = recorded.indexes.at(i);
        const VideoImageRef &clip = recorded.images.at(i);
        if (!clip || clip->isMainTrack || index < 0 || index >= m_videoImages.size()
            || m_videoImages.at(index) != clip)
            continue;
        taken.images.append(clip);
        taken.indexes.append(index);
    }
    for (const VideoImageRef &clip : std::as_const(taken.images))
        m_videoImages.removeOne(clip);
    return taken;
}

ClipSet ClipList::insertRecordedClips(const ClipSet &recorded)
{
    ClipSet inserted;
    // Record order matters: into A, D go B at 1 and then C at 2, giving A, B, C, D. With C first
    // the result would be A, B, D, C.
    for (qsizetype i = 0; i < recorded.indexes.size() && i < recorded.images.size(); ++i) {
        const VideoImageRef &clip = recorded.images.at(i);
        if (!clip)
            continue;
        // A list shortened meanwhile takes the clip at its end; the inverse then finds it there.
        const qsizetype index = std::clamp<qsizetype>(recorded.indexes.at(i), 0, m_videoImages.size());
        m_videoImages.insert(index, clip);
        inserted.images.append(clip);
        inserted.indexes.append(index);
    }
    return inserted;
}

double ClipList::compositionStartOfClip(qsizetype k) const
{
    double start = 0;
    // Clips play end to end: with two clips of lengths 4 and 2.5, clip 1 starts at 4, and a k of 2
    // or more gives the total, 6.5.
    for (qsizetype i = 0; i < k && i < m_videoImages.size(); ++i)
        start += m_videoImages.at(i)->playingLength();
    return start;
}

QVariantMap ClipSet::record() const
{
    QVariantList clips, positions;
    for (const VideoImageRef &clip : images)
        clips.append(QVariant::fromValue(clip));
    for (const qsizetype index : indexes)
        positions.append(qlonglong(index));
    return {{QStringLiteral("vUndoImages"), clips}, {QStringLiteral("vUndoIndexes"), positions}};
}

ClipSet ClipSet::ofRecord(const QVariant &record)
{
    // A record without these keys gives an empty set, and an entry of another type a null clip,
    // which removal and insertion skip. Both pair the lists by position and stop at the shorter
    // one.
    const QVariantMap map = record.toMap();
    ClipSet set;
    for (const QVariant &image : map.value(QStringLiteral("vUndoImages")).toList())
        set.images.append(image.value<VideoImageRef>());
    for (const QVariant &index : map.value(QStringLiteral("vUndoIndexes")).toList())
        set.indexes.append(qsizetype(index.toLongLong()));
    return set;
}
