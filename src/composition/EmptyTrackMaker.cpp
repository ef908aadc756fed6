/*
 * Makes a blank movie of a requested length and adds it to the clip list at a stored time. A
 * request reuses a movie already exported for that length, or else trims or pads a base movie and
 * exports the result in the background; both ways end in addEmptyTrackAtCurrentTime, which works
 * out the clip and the place in it. A request without a length reads it from the text field and
 * stores the player's time. One with a length is a replacement and relies on
 * m_replaceTimeOfInsertion having been set beforehand. Refusals and failed exports go through
 * exportFailed, so that a replacement still gets its deferred rebuild.
 */
#include "composition/EmptyTrackMaker.h"
#include "model/WindowActivity.h"

#include "composition/ClipLoading.h"
#include "composition/CompositionHost.h"
#include "composition/VideoCompositionController.h"

#include "controls/TextFieldNumberFormatter.h"
#include "model/PlaybackClock.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableComposition.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace emptytrackmaker {

const QString kBaseMovie = QStringLiteral("EmptyTrack.mov");

} // namespace emptytrackmaker

// The name doubles as the key for reuse, so lengths that agree to two decimals share one movie:
// 2.001 and 2.004 both give "EmptyTrack - 2.00s.mov".
QString EmptyTrackMaker::fileNameForDuration(double seconds)
{
    return QString::asprintf("EmptyTrack - %.2fs.mov", seconds);
}

// Both limits are exclusive. NaN fails the comparisons, and so does the 0 that stands for
// unreadable text.
bool EmptyTrackMaker::acceptsDuration(double seconds)
{
    return seconds > 0.5 && seconds < 3600.0;
}

// Adds up the playing lengths until the clip holding t is found. With lengths 4 and 6, t = 7 falls
// in clip 1 at fraction (7 - 4) / 6 = 0.5. A time before 0 or past the total, or an empty list,
// gives no insertion.
std::optional<EmptyTrackMaker::Insertion> EmptyTrackMaker::insertionFor(const QList<VideoImageRef> &clips, double t,
                                                                        SplitBounds bounds)
{
    if (!std::isfinite(t))
        return std::nullopt;
    double a = 0;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        double length = clips.at(i)->playingLength();
        // A length that is no number or negative (a damaged speed) counts as none, so that
        // the clips after it are still found.
        if (!std::isfinite(length) || length < 0)
            length = 0;
        // Both ends are inclusive, so a time on a joint belongs to the earlier clip: with lengths
        // 4 and 6, t = 4 is clip 0 at fraction 1. The very end of the last clip is still found
        // this way.
        if (a <= t && t <= a + length) {
            Insertion insertion;
            insertion.clip = i;
            // A clip of no length holds only its start: f 0, before it.
            insertion.fraction = length > 0 ? (t - a) / length : 0.0;
            insertion.split = insertion.fraction >= bounds.lower && insertion.fraction <= bounds.upper;
            return insertion;
        }
        a += length;
    }
    return std::nullopt;
}

// After a split the halves stand at clip and clip + 1, and the track takes the second place to
// land between them. Without one it goes to the nearer side: for clip 2, fraction 0.49 gives 2 and
// 0.5 gives 3.
qsizetype EmptyTrackMaker::dropIndexFor(const Insertion &insertion, bool splitDone)
{
    if (splitDone)
        return insertion.clip + 1;
    return insertion.fraction < 0.5 ? insertion.clip : insertion.clip + 1;
}

QString EmptyTrackMaker::baseMoviePath() const
{
    const QString path = QDir(m_clips.getAppSupportOthersPath()).filePath(emptytrackmaker::kBaseMovie);
    // Both kinds of track are required because the export takes the first of each without checking
    // again.
    const auto usable = [](const QString &file) {
        const std::shared_ptr<Asset> asset = QFileInfo(file).isFile() ? Asset::assetWithURL(QUrl::fromLocalFile(file)) : nullptr;
        return asset && !asset->tracksWithMediaType(MediaTypeVideo).empty()
               && !asset->tracksWithMediaType(MediaTypeAudio).empty();
    };
    if (usable(path))
        return path;
    const QString resource = AppIdentity::pathForResource(emptytrackmaker::kBaseMovie);
    // QFile::copy does not overwrite, so an unusable file has to be removed first. A folder of
    // that name is left alone, and the copy is tested like the original before its path is
    // returned.
    if (!resource.isEmpty() && !QFileInfo(path).isDir()) {
        QFile::remove(path);
        if (QFile::copy(resource, path) && usable(path))
            return path;
    }
    qWarning() << "No usable base movie for empty tracks at" << path;
    return {};
}

void EmptyTrackMaker::exportFailed(bool replacement)
{
    // The removal of a replacement deferred the rest of its rebuild to the insertion.
    if (replacement)
        if (CompositionHost *host = m_clips.host())
            host->rearrangeCompositionWithNewAssetTracks();
}

// An empty `seconds` means the length comes from the text field; a value means a replacement. The
// movie is added later in every case, not before this returns.
void EmptyTrackMaker::exportEmptyTrackOfDuration(std::optional<double> seconds)
{
    CompositionHost *host = m_clips.host();
    if (m_clips.popovers().emptyTrackPopover() && m_clips.popovers().emptyTrackPopover()->isVisible())
        m_clips.popovers().emptyTrackPopover()->close();
    const bool replacement = seconds.has_value();
    PlaybackClock *clock = m_clips.clock();
    if (!host || (m_clips.activity() && m_clips.activity()->controllerIsWorking()) || !clock || !clock->playerItemIsReadyToPlay())
        return exportFailed(replacement);
    double d = 0;
    if (!replacement) {
        // Taken now because the export takes time and the player may have moved on when it ends.
        m_replaceTimeOfInsertion = clock->playerCurrentTime();
        const QString text = m_clips.popovers().emptyTrackTextField() ? m_clips.popovers().emptyTrackTextField()->text() : QString();
        d = CompositionPopovers::formatterForTextField()->numberFromString(text).value_or(0.0);
    } else {
        d = *seconds;
    }
    if (!acceptsDuration(d))
        return exportFailed(replacement);

    const QString path = QDir(m_clips.getAppSupportOthersPath()).filePath(fileNameForDuration(d));
    const QUrl url = QUrl::fromLocalFile(path);
    // Becomes null when the clip list is destroyed, which the delayed and background steps below
    // check before they use it.
    QPointer<VideoCompositionController> clips(&m_clips);
    // The presence of the file is enough to skip the export. The insertion still waits for a
    // run-loop turn.
    if (QFileInfo(path).isFile()) {
        RunLoop::performAfterDelay(&m_clips, QStringLiteral("addEmptyTrackAtCurrentTime"), [clips, url] {
            if (clips)
                clips->emptyTracks().addEmptyTrackAtCurrentTime(url);
        }, 0.0);
        return;
    }

    const QString base = baseMoviePath();
    if (base.isEmpty())
        return exportFailed(replacement);
    const std::shared_ptr<Asset> asset = Asset::assetWithURL(QUrl::fromLocalFile(base));
    const AssetTrackRef bv = asset->tracksWithMediaType(MediaTypeVideo).front();
    const AssetTrackRef ba = asset->tracksWithMediaType(MediaTypeAudio).front();
    const std::shared_ptr<MutableComposition> composition = MutableComposition::composition();
    const auto cv = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    const auto ca = composition->addMutableTrackWithMediaType(MediaTypeAudio);
    const double baseLength = bv->timeRange().duration.seconds();
    // The scale is the number of ticks per second in which the length is expressed: at 600, 2.5
    // seconds are 1500 ticks. The fallbacks keep a scale of 0 or less out of that conversion.
    const int32_t videoScale = bv->naturalTimeScale() > 0 ? bv->naturalTimeScale() : 600;
    const int32_t audioScale = ba->naturalTimeScale() > 0 ? ba->naturalTimeScale() : 44100;
    if (d <= baseLength) {
        cv->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(d, videoScale)), bv,
                            MediaTime::zero());
        ca->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(d, audioScale)), ba,
                            MediaTime::zero());
    } else {
        // The base movie's frames come last, after an empty remainder of the same length on
        // both tracks (the sound's worked out from the picture's length).
        cv->insertTimeRange(bv->timeRange(), bv, MediaTime::zero());
        ca->insertTimeRange(ba->timeRange(), ba, MediaTime::zero());
        const double r = d - baseLength;
        // Inserting at zero pushes back what is already there. With a base of 10 seconds and d =
        // 25, r is 15: the empty part covers 0 to 15 and the base movie moves to 15 to 25.
        cv->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(r, videoScale)));
        ca->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(r, audioScale)));
    }
    const AssetExportSessionRef session = AssetExportSession::exportSessionWithAsset(composition, ExportPreset640x480);
    if (!session)
        return exportFailed(replacement);
    session->setOutputURL(url);
    session->setOutputFileType(FileTypeQuickTimeMovie);
    // The session writes under a temporary name: a failed export leaves no movie to reuse.
    // It is kept here and let go of on the main thread, never by its own worker (which its
    // destructor joins).
    m_exports.push_back(session);
    // The handler gets a weak reference, since a strong one held by the session's own handler
    // could keep the session alive or release it on the worker.
    const std::weak_ptr<AssetExportSession> running = session;
    session->exportAsynchronouslyWithCompletionHandler([running, clips, url, replacement] {
        bool completed = false;
        if (const AssetExportSessionRef exporting = running.lock())
            completed = exporting->status() == AssetExportSession::Status::Completed;
        // The list of exports and the clip list are touched only back on the main thread. The
        // worker's own strong reference has ended by now, while m_exports still holds the session.
        dispatchAsyncMain([running, clips, url, completed, replacement] {
            if (!clips)
                return;
            EmptyTrackMaker &maker = clips->emptyTracks();
            // Keeps the session alive through the erase, so that it is let go of at the end of
            // this main-thread turn.
            const AssetExportSessionRef done = running.lock();
            maker.m_exports.erase(std::remove(maker.m_exports.begin(), maker.m_exports.end(), done), maker.m_exports.end());
            if (completed)
                maker.addEmptyTrackAtCurrentTime(url);
            else
                maker.exportFailed(replacement);
        });
    });
}

void EmptyTrackMaker::addEmptyTrackAtCurrentTime(const QUrl &url)
{
    if (!m_clips.host() || !QFileInfo(url.toLocalFile()).isFile())
        return;
    m_clips.clipList().setNeedsToWaitForBlackFrames(false);
    const auto insertion = insertionFor(m_clips.videoImages(), m_replaceTimeOfInsertion);
    if (!insertion)
        return;
    // The place for an insertion without a split; `placing` sets it again if the clip is to be
    // divided.
    m_clips.setIndexOfDroppedItem(dropIndexFor(*insertion, false));
    QPointer<VideoCompositionController> clips(&m_clips);
    // The clip is split once the track has loaded, in the turn that places it between the
    // halves: the split and the track are one undo step, and a track that cannot be loaded
    // leaves the clip whole.
    std::function<void()> placing;
    if (insertion->split)
        placing = [clips, at = *insertion] {
            CompositionHost *host = clips ? clips->host() : nullptr;
            if (!host)
                return;
            // The count shows whether the split really happened. If it has not grown, dropIndexFor
            // falls back to the nearer side of the whole clip.
            const qsizetype before = clips->videoImages().size();
            clips->clipList().setNeedsToWaitForBlackFrames(true);
            clips->setIndexOfMenuItem(at.clip);
            host->splitClipForEmptyTrack(at.clip, at.fraction);
            clips->clipList().setNeedsToWaitForBlackFrames(false);
            clips->setIndexOfDroppedItem(dropIndexFor(at, clips->videoImages().size() > before));
        };
    const QVariantList request{url, false, true};
    RunLoop::performAfterDelay(&m_clips, QStringLiteral("addVideo"), [clips, request, placing] {
        if (!clips)
            return;
        // Set before addVideo so that it is in place when the track loads; an empty function also
        // replaces an earlier one. If addVideo refuses the request it is cleared, or a later video
        // could split the clip.
        clips->loading().setBlackFramesPlacing(placing);
        if (!clips->addVideo(request))
            clips->loading().setBlackFramesPlacing({});
    }, 0.0);
}
