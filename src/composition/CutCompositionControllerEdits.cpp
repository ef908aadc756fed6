// The precision editor's edits: cut and split of a clip by the editor's selection or by the
// timeline's band, the trim of an effect's own video, and the selection as a source range.
// Whole seconds decide what an edit does (a range that rounds onto an end of the clip
// shortens it in place, one inside it adds pieces); the edits use the exact times. A cut or
// split asked for that would change nothing says why instead of passing silently.
#include "composition/CutCompositionController.h"

#include <QWidget>

#include <cmath>

#include "composition/CompositionHost.h"
#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/ClipClipboard.h"
#include "composition/VideoCompositionController.h"
#include "controls/Alert.h"
#include "model/capabilities/VideoCarryingEffect.h"
#include "platform/image/Filter.h"

// Turns two fractions of the clip's part into source seconds: with currentStart 10 and
// currentDuration 20, the fractions 0.25 and 0.75 give A 15 and B 25. The clip's speed plays no
// part here. Each case that returns nothing has its matching text in clipRefusal, so a new refusal
// here needs one there too; otherwise the caller would get an empty text, which means success.
std::optional<CutCompositionController::ClipRange> CutCompositionController::clipRangeFor(double s, double e) const
{
    if (!m_videoCompositionController)
        return std::nullopt;
    const qsizetype k = m_videoCompositionController->indexOfMenuItem();
    const QList<VideoImageRef> &clips = m_videoCompositionController->videoImages();
    if (k < 0 || k >= clips.size())
        return std::nullopt;
    const VideoImage &clip = *clips.at(k);
    // A clip whose file is missing has no media to cut pieces from: it keeps its range.
    if (clip.isOffline)
        return std::nullopt;
    ClipRange r;
    r.index = k;
    r.cs = clip.currentStart;
    // A is held at or above currentStart and B at or below endTime. Nothing here orders the two,
    // so crossed fractions come out as A >= B and the callers must test for that.
    r.A = std::max(clip.currentStart + s * clip.currentDuration, clip.currentStart);
    r.B = std::min(clip.currentStart + e * clip.currentDuration, clip.endTime);
    r.S0 = clip.startTime;
    r.E0 = clip.endTime;
    return r;
}

// Repeats the tests of clipRangeFor to put its empty result into words. A missing controller
// counts as NotFound, which is below 0, and so gives the same text as no chosen clip.
QString CutCompositionController::clipRefusal() const
{
    const qsizetype k = m_videoCompositionController ? m_videoCompositionController->indexOfMenuItem() : NotFound;
    const QList<VideoImageRef> clips = m_videoCompositionController ? m_videoCompositionController->videoImages()
                                                                     : QList<VideoImageRef>();
    if (k < 0 || k >= clips.size())
        return tr("Choose a clip first.");
    if (clips.at(k)->isOffline)
        return tr("The clip's file is missing.");
    return QString();
}

// The alert is attached to the window that holds the clip list's row; without a controller or a
// row it is run with no window.
void CutCompositionController::sayWhyNot(bool cut, const QString &why) const
{
    const QWidget *strip = m_videoCompositionController ? m_videoCompositionController->imageBrowserView() : nullptr;
    Alert::runAlert(strip ? strip->window() : nullptr, cut ? tr("The clip was not cut.") : tr("The clip was not split."),
                    why);
}

namespace cutcompositioncontrolleredits {

QString tooShort()
{
    return CutCompositionController::tr("The range is too short: mark at least a second of the clip.");
}

} // namespace cutcompositioncontrolleredits

// Removes the range from the clip and copies it to the clipboard. On a clip from 0 to 20, the
// range 5.2 to 12.7 lies inside: the clip then ends at 5.2 and a second piece runs from 12.7 to
// 20. The range 0.4 to 12.7 rounds onto the start, so the clip simply starts at 12.7; the first
// 0.4 seconds go too, though the copy holds only 0.4 to 12.7.
QString CutCompositionController::cutClip(double s, double e, bool fromTimeline)
{
    const std::optional<ClipRange> r = clipRangeFor(s, e);
    if (!r)
        return clipRefusal();
    const double rA = std::round(r->A), rB = std::round(r->B), rS = std::round(r->S0), rE = std::round(r->E0);
    // A range such as 5.6 to 6.4 rounds to 6 at both ends and is refused before anything is
    // altered.
    if (rA >= rB || r->A >= r->B)
        return cutcompositioncontrolleredits::tooShort();
    VideoCompositionController &clips = *m_videoCompositionController;
    const VideoImageRef clip = clips.videoImages().at(r->index);
    // The old limits are stored as numbers before any branch runs, because the clip reference
    // leads to the same object whose times are about to change.
    const QVariantMap inPlace{{QStringLiteral("vUndoImages"), QVariantList{QVariant::fromValue(clip)}},
                              {QStringLiteral("vUndoTimes"), QVariantList{r->S0, r->E0}}};
    // This branch registers no in-place undo; the old limits travel as the first two arguments
    // instead, since endTime has already been overwritten by then.
    if (rB < rE && rA > rS) {
        clip->endTime = r->A;
        clips.cuts().addAccurateCutVideoWithOriginalStart(r->S0, r->E0, r->B, r->E0, r->index, fromTimeline);
    } else if (rB < rE && rA == rS) {
        clips.cuts().registerVideoCutInPlaceUndoOperation(inPlace);
        clip->startTime = r->B;
        cutVideoInPlaceAtIndex(r->index, fromTimeline);
    } else if (rB == rE && rA > rS) {
        clips.cuts().registerVideoCutInPlaceUndoOperation(inPlace);
        clip->endTime = r->A;
        cutVideoInPlaceAtIndex(r->index, fromTimeline);
    }
    // Also when nothing was removed (a range that rounds to the whole clip): the copy stands.
    clips.clipboard().copyVideoWithStartTime(r->A, r->B, r->index);
    return QString();
}

// Divides the clip at the ends of the range and removes nothing. The existing clip becomes the
// first piece; starts and ends list the pieces to add after it, pair by pair. On a clip from 0 to
// 20, the range 5 to 12 leaves 0 to 5 in place and adds 5 to 12 and 12 to 20.
QString CutCompositionController::splitClip(double s, double e, bool fromTimeline)
{
    const std::optional<ClipRange> r = clipRangeFor(s, e);
    if (!r)
        return clipRefusal();
    const double rA = std::round(r->A), rB = std::round(r->B), rS = std::round(r->S0), rE = std::round(r->E0);
    if (rA >= rB || r->A >= r->B)
        return cutcompositioncontrolleredits::tooShort();
    // Has to come before the branches: a range of 0.4 to 19.7 on a clip from 0 to 20 would
    // otherwise match rA == rS and split off a piece of 0.3 seconds.
    if (rA <= std::round(r->cs) && rB >= rE)
        return tr("The range takes the whole clip: there is nothing to split it from.");
    VideoCompositionController &clips = *m_videoCompositionController;
    VideoImage &clip = *clips.videoImages().at(r->index);
    QList<double> starts, ends;
    if (rA > rS && rB < rE) {
        clip.endTime = r->A;
        starts = {r->A, r->B};
        ends = {r->B, r->E0};
    } else if (rA == rS) {
        // Only B divides here. A range of 0.3 to 8 gives 0 to 8 and 8 to 20, so the 0.3 seconds
        // before A stay with the first piece.
        clip.endTime = r->B;
        starts = {r->B};
        ends = {r->E0};
    } else if (rA > rS && rB == rE) {
        // The mirror case uses A alone: 12 to 19.8 gives 0 to 12 and 12 to 20, with E0 rather than
        // B as the end so that the last 0.2 seconds are kept.
        clip.endTime = r->A;
        starts = {r->A};
        ends = {r->E0};
    } else {
        // Reached when A rounds to a second before startTime, as B is capped at endTime. The clip
        // has not been touched at this point.
        return tr("The range reaches outside the clip.");
    }
    clips.cuts().addAccurateSplitVideoWithOriginalStart(r->S0, r->E0, starts, ends, r->index, fromTimeline);
    return QString();
}

void CutCompositionController::cutVideo(QObject *)
{
    // In filter mode the handles measure the effect's video, so their fractions say nothing about
    // the clip; the command ends without an alert.
    if (m_videoFramesRelativeToFilter)
        return;
    const auto [s, e] = selectionFractions();
    if (const QString why = cutClip(s, e, false); !why.isEmpty())
        sayWhyNot(true, why);
}

void CutCompositionController::splitVideo(QObject *)
{
    if (m_videoFramesRelativeToFilter)
        return;
    const auto [s, e] = selectionFractions();
    if (const QString why = splitClip(s, e, false); !why.isEmpty())
        sayWhyNot(false, why);
}

namespace cutcompositioncontrolleredits {

// The band belongs to the chosen clip and is not the whole of it.
bool bandApplies(const CutSplitBand &band, const VideoCompositionController *clips)
{
    // The comparison with 0 and 1 is exact: it singles out the band's initial, unmarked state. The
    // block index must match as well, because fractions taken on one clip would mark a different
    // range on another.
    return clips && !(band.cutSplitStart == 0 && band.cutSplitEnd == 1)
        && band.lastCutSplitBlock == clips->indexOfMenuItem();
}

QString noBand()
{
    return CutCompositionController::tr("Mark a range on a clip first: drag across the clip on the timeline.");
}

} // namespace cutcompositioncontrolleredits

// Works in either mode of the editor, as the fractions come from the band and not from the
// handles. A null controller fails bandApplies, so cutClip is not entered without one.
void CutCompositionController::cutVideoTimeline(const CutSplitBand &band)
{
    using namespace cutcompositioncontrolleredits;
    const QString why = bandApplies(band, m_videoCompositionController) ? cutClip(band.cutSplitStart, band.cutSplitEnd, true)
                                                                         : noBand();
    if (!why.isEmpty())
        sayWhyNot(true, why);
}

void CutCompositionController::splitVideoTimeline(const CutSplitBand &band)
{
    using namespace cutcompositioncontrolleredits;
    const QString why = bandApplies(band, m_videoCompositionController)
                            ? splitClip(band.cutSplitStart, band.cutSplitEnd, true)
                            : noBand();
    if (!why.isEmpty())
        sayWhyNot(false, why);
}

// The composition is rebuilt first, so that the row and handles are refilled after the new times
// have reached it. A cut from the timeline stops after the rebuild and leaves the editor as it is.
void CutCompositionController::cutVideoInPlaceAtIndex(qsizetype k, bool isFromTimeline)
{
    CompositionHost *host = m_videoCompositionController ? m_videoCompositionController->host() : nullptr;
    if (host)
        host->rearrangeCompositionWithNewAssetTracks();
    if (isFromTimeline)
        return;
    updateCutCompositionWithIndex(k);
    if (m_videoCompositionController && m_videoCompositionController->imageBrowserView())
        m_videoCompositionController->imageBrowserView()->viewport()->update();
}

// Applies the same whole-second test as cutClip but returns the exact times, and gives no reason
// when there is no range.
std::optional<std::pair<double, double>> CutCompositionController::getStartAndEndTimeVideo()
{
    if (m_videoFramesRelativeToFilter)
        return std::nullopt;
    const auto [s, e] = selectionFractions();
    const std::optional<ClipRange> r = clipRangeFor(s, e);
    if (!r || std::round(r->A) >= std::round(r->B) || r->A >= r->B)
        return std::nullopt;
    return std::make_pair(r->A, r->B);
}

void CutCompositionController::cutVideoFilter(QObject *)
{
    VideoCarryingEffect *video = m_videoFramesRelativeToFilter ? currentVideoEffect() : nullptr;
    if (!video)
        return;
    const auto [s, e] = selectionFractions();
    const MediaTime d = video->playerAssetDuration();
    if (!d.isNumeric())
        return;
    // The fractions scale the whole medium: for 40 seconds, 0.25 and 0.5 give 10 and 20. A
    // duration that is not numeric was turned away above, as no range can be derived from it.
    const MediaTime t1 = MediaTime::multiplyByFloat64(d, s);
    const MediaTime t2 = MediaTime::multiplyByFloat64(d, e);
    // Crossed or empty handles give no range to play.
    if (MediaTime::compare(t2, t1) <= 0)
        return;
    video->showTrimTimes(t1.seconds(), t2.seconds());
    video->updatePlayerAssetWithTimeRange(TimeRange::fromTimeToTime(t1, t2));
}

void CutCompositionController::updateFilterStartTime(QObject *)
{
    // The locked pointer lasts until the call returns, so the effect cannot be destroyed while its
    // handle is being moved. The argument is null when the effect is already gone.
    if (m_videoCompositionController && !m_videoCompositionController->videoCompositionIsWorking())
        moveHandleToEffectPlayer(m_currentFilter.lock().get(), true);
}

void CutCompositionController::updateFilterEndTime(QObject *)
{
    if (m_videoCompositionController && !m_videoCompositionController->videoCompositionIsWorking())
        moveHandleToEffectPlayer(m_currentFilter.lock().get(), false);
}
