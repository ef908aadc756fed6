// The clip clipboard: copy of the selected clips (or of the cut editor's marked range), paste
// of one or several clips, and the duplicates, whole or with the current trim. The filter
// clipboard is never touched here.
#include "composition/ClipClipboard.h"

#include "composition/CompositionHost.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/UndoManager.h"

// Moves clips between the controller's list and a clipboard of detached records. A copy builds new
// records with clipboardClipOf and replaces the clipboard. A paste or duplicate hands a record to
// the loader, which puts a new clip into the list at the index last given to
// setIndexOfDroppedItem, so that call has to come first. Commands that add clips raise the busy
// flag and the video version beforehand, and lower the flag here only when nothing was added.
// Several clips added together share one ClipSet, and so one undo step.
ClipClipboard::ClipClipboard(VideoCompositionController &clips) : m_clips(clips) {}

void ClipClipboard::clear()
{
    m_pasteboardVideoImages.clear();
    m_pasteboardVideoFilters.clear();
}

// The record comes from the clip list's own copier and is then given the source's frames, times,
// reversed media and flags one by one, so a new VideoImage field that has to survive a paste must
// be added here too. The range is the caller's, not the source's: a clip running 0 to 10 can be
// put on the clipboard as 4 to 6. Null when the copier makes no clip; callers then store nothing
// for it.
VideoImageRef ClipClipboard::clipboardClipOf(const VideoImage &source, double start, double end)
{
    const VideoImageRef clip = m_clips.copyVideoImageWithArray(
        ClipSource{source.image ? std::make_shared<const QImage>(*source.image) : nullptr, source.assetURL, source.asset},
        false);
    if (!clip)
        return nullptr;
    clip->bookmarkData = source.bookmarkData;
    clip->startTime = start;
    clip->endTime = end;
    clip->scaleFactor = source.scaleFactor;
    clip->videoFrames = source.videoFrames;
    clip->posterMadeWhenShown = source.posterMadeWhenShown;
    clip->videoTimes = source.videoTimes;
    clip->reversedVideoFrames = source.reversedVideoFrames;
    clip->reversedAsset = source.reversedAsset;
    clip->reversedBookmarkData = source.reversedBookmarkData;
    clip->isReversed = source.isReversed;
    clip->isBlackFrames = source.isBlackFrames;
    return clip;
}

bool ClipClipboard::isClipIndex(qsizetype index) const
{
    return index >= 0 && index < m_clips.videoImages().size();
}

void ClipClipboard::copyVideoFrom(QObject *sender)
{
    if (m_clips.videoControllerAcceptsMouseEvents() && !m_clips.videoCompositionIsWorking())
        copyVideo(sender);
}

void ClipClipboard::copyVideo(QObject *)
{
    // 1. The cut editor's marked range: this window's clipboard only.
    CutCompositionController *cut = m_clips.cutEditor();
    if (cut && m_clips.popovers().accurateCompositionPopover() && m_clips.popovers().accurateCompositionPopover()->isVisible() && isClipIndex(m_clips.indexOfMenuItem())) {
        // With no range marked, control falls through to the strip's selection even while the
        // editor is shown. With one, the method ends here whether or not a clip could be made, so
        // the selection never replaces a marked range.
        if (const std::optional<std::pair<double, double>> range = cut->getStartAndEndTimeVideo()) {
            if (VideoImageRef clip = clipboardClipOf(*m_clips.videoImages().at(m_clips.indexOfMenuItem()), range->first, range->second))
                m_pasteboardVideoImages = QVariantList{QVariant::fromValue(clip)};
            return;
        }
    }
    // 2 to 5.
    const ImageBrowserIndexes selected = m_clips.selectedClipIndexes();
    if (m_clips.videoCompositionIsWorking() || selected.isEmpty())
        return;
    m_clips.popovers().closeVideoPopovers();
    m_clips.setVideoCompositionIsWorking(true);
    if (selected.size() >= 2) {
        copyVideoMultipleSelection();
        m_clips.setVideoCompositionIsWorking(false);
        return;
    }
    // The menu index moves to the copied clip and stays there after the copy.
    m_clips.setIndexOfMenuItem(selected.front());
    const VideoImage &source = *m_clips.videoImages().at(m_clips.indexOfMenuItem());
    if (VideoImageRef clip = clipboardClipOf(source, source.startTime, source.endTime))
        m_pasteboardVideoImages = QVariantList{QVariant::fromValue(clip)};
    m_clips.setVideoCompositionIsWorking(false);
    if (CompositionHost *host = m_clips.host())
        host->postClipboardSynchronisation();
}

void ClipClipboard::copyVideoMultipleSelection()
{
    m_pasteboardVideoImages.clear();
    // The clipboard keeps the order in which the selection lists the clips, and a paste inserts
    // them in that order. A clip that cannot be copied is left out and the others still go in.
    for (qsizetype i : m_clips.selectedClipIndexes()) {
        const VideoImage &source = *m_clips.videoImages().at(i);
        if (VideoImageRef clip = clipboardClipOf(source, source.startTime, source.endTime))
            m_pasteboardVideoImages.append(QVariant::fromValue(clip));
    }
    if (CompositionHost *host = m_clips.host())
        host->postClipboardSynchronisation();
}

// Tests only the index, not the busy flag: addSimpleCutVideo calls this with the flag already
// raised, when copyVideo would refuse.
void ClipClipboard::copyVideoWithStartTime(double start, double end, qsizetype index)
{
    if (!isClipIndex(index))
        return;
    if (VideoImageRef clip = clipboardClipOf(*m_clips.videoImages().at(index), start, end))
        m_pasteboardVideoImages = QVariantList{QVariant::fromValue(clip)};
    if (CompositionHost *host = m_clips.host())
        host->postClipboardSynchronisation();
}

void ClipClipboard::pasteVideoFrom(QObject *sender)
{
    if (m_clips.videoControllerAcceptsMouseEvents() && !m_clips.videoCompositionIsWorking() && !m_pasteboardVideoImages.isEmpty())
        pasteVideo(sender);
}

// With clips 1 and 3 selected the paste goes to 4; with nothing selected in a list of five it goes
// to 5, the end.
qsizetype ClipClipboard::pastePosition() const
{
    const ImageBrowserIndexes selected = m_clips.selectedClipIndexes();
    return selected.isEmpty() ? m_clips.videoImages().size() : selected.back() + 1;
}

// The loader's result is judged by the list: unless it grew by exactly one clip, the paste of this
// clip counts as failed and gives null.
VideoImageRef ClipClipboard::pasteOne(const VideoImageRef &clipboardClip, qsizetype position)
{
    const qsizetype before = m_clips.videoImages().size();
    m_clips.setIndexOfDroppedItem(position);
    m_clips.loading().setupPlayerAssetWithVideoImage(clipboardClip, clipboardClip->bookmarkData, nullptr, nullptr, false, false);
    if (m_clips.videoImages().size() != before + 1)
        return nullptr;
    // The new clip is looked up where the loader was told to put it, held within the old list's
    // bounds. Its range and scale are set afterwards because the loader was given no clip to take
    // a trim from.
    const VideoImageRef added = m_clips.videoImages().value(std::clamp<qsizetype>(position, 0, before));
    added->startTime = clipboardClip->startTime;
    added->endTime = clipboardClip->endTime;
    added->scaleFactor = clipboardClip->scaleFactor;
    return added;
}

void ClipClipboard::pasteVideo(QObject *)
{
    if (m_clips.videoCompositionIsWorking() || m_pasteboardVideoImages.isEmpty())
        return;
    m_clips.popovers().closeVideoPopovers();
    m_clips.setVideoCompositionIsWorking(true);
    if (m_pasteboardVideoImages.size() >= 2) {
        pasteVideoMultipleSelection();
        return;
    }
    m_clips.clipList().setVideoVersion(m_clips.clipList().videoVersion() + 1);
    const VideoImageRef source = m_pasteboardVideoImages.last().value<VideoImageRef>();
    if (const VideoImageRef added = source ? pasteOne(source, pastePosition()) : nullptr)
        m_clips.registerAddedClip(added, true);
    else
        m_clips.setVideoCompositionIsWorking(false);
}

void ClipClipboard::registerAddedClips(const ClipSet &added)
{
    // The undo is the clip list's own edit: it takes the clips out again.
    VideoCompositionController *clips = &m_clips;
    if (UndoManager *undo = m_clips.undoManager())
        undo->registerUndoWithTarget(clips, [clips](const QVariant &record) { clips->removeVideoUndoOperation(record); },
                                     added.record());
    if (CompositionHost *host = m_clips.host())
        host->rearrangeCompositionWithNewAssetTracks();
}

void ClipClipboard::pasteVideoMultipleSelection()
{
    m_clips.clipList().setVideoVersion(m_clips.clipList().videoVersion() + 1);
    qsizetype position = pastePosition();
    ClipSet added;
    for (const QVariant &value : m_pasteboardVideoImages) {
        const VideoImageRef source = value.value<VideoImageRef>();
        // The position moves on only after a success, so a failed clip leaves no gap: starting at
        // 2 with three clips of which the second fails, the recorded indexes are 2 and 3.
        if (const VideoImageRef clip = source ? pasteOne(source, position) : nullptr) {
            added.images.append(clip);
            added.indexes.append(position);
            ++position;
        }
    }
    if (added.images.isEmpty()) {
        m_clips.setVideoCompositionIsWorking(false);
        return;
    }
    registerAddedClips(added);
}

void ClipClipboard::addDuplicateVideoFrom(QObject *sender)
{
    if (!m_clips.videoControllerAcceptsMouseEvents() || m_clips.videoCompositionIsWorking())
        return;
    m_clips.setIndexOfMenuItem(m_clips.firstSelectedIndexOrZero());
    addDuplicateVideo(sender);
}

void ClipClipboard::addDuplicateVideoWithCurrentTrimFrom(QObject *sender)
{
    if (!m_clips.videoControllerAcceptsMouseEvents() || m_clips.videoCompositionIsWorking())
        return;
    m_clips.setIndexOfMenuItem(m_clips.firstSelectedIndexOrZero());
    addDuplicateVideoWithCurrentTrim(sender);
}

void ClipClipboard::addDuplicateVideo(QObject *)
{
    duplicate(false);
}

void ClipClipboard::addDuplicateVideoWithCurrentTrim(QObject *)
{
    duplicate(true);
}

void ClipClipboard::duplicate(bool withCurrentTrim)
{
    if (m_clips.videoCompositionIsWorking())
        return;
    // The menu index matters only for a single duplicate; with two or more clips selected the
    // selection decides, and a stale index does no harm.
    if (m_clips.selectedClipIndexes().size() < 2 && !isClipIndex(m_clips.indexOfMenuItem()))
        return;
    m_clips.popovers().closeVideoPopovers();
    m_clips.setVideoCompositionIsWorking(true);
    if (m_clips.selectedClipIndexes().size() >= 2) {
        duplicateMultipleSelection(withCurrentTrim);
        return;
    }
    m_clips.clipList().setVideoVersion(m_clips.clipList().videoVersion() + 1);
    // A duplicate always goes to the end of the list, not next to its source.
    m_clips.setIndexOfDroppedItem(m_clips.videoImages().size());
    const VideoImageRef source = m_clips.videoImages().at(m_clips.indexOfMenuItem());
    const qsizetype before = m_clips.videoImages().size();
    // The fourth argument carries the source only when its trim is to be kept. No undo is
    // registered here for a single duplicate; the last argument is true, where the paths that
    // register their own undo pass false.
    m_clips.loading().setupPlayerAssetWithVideoImage(source, source->bookmarkData, nullptr, withCurrentTrim ? source : nullptr, false, true);
    if (m_clips.videoImages().size() == before)
        m_clips.setVideoCompositionIsWorking(false);
}

void ClipClipboard::duplicateMultipleSelection(bool withCurrentTrim)
{
    m_clips.clipList().setVideoVersion(m_clips.clipList().videoVersion() + 1);
    const qsizetype before = m_clips.videoImages().size();
    // Each copy is appended at the end, so the selected indexes keep pointing at their sources
    // while the list grows. With four clips and 1 and 2 selected, the copies land at 4 and 5, and
    // the loop below collects everything from the old size onwards.
    for (qsizetype i : m_clips.selectedClipIndexes()) {
        m_clips.setIndexOfDroppedItem(m_clips.videoImages().size());
        const VideoImageRef source = m_clips.videoImages().at(i);
        m_clips.loading().setupPlayerAssetWithVideoImage(source, source->bookmarkData, nullptr, withCurrentTrim ? source : nullptr, false,
                                       false);
    }
    ClipSet added;
    for (qsizetype i = before; i < m_clips.videoImages().size(); ++i) {
        added.images.append(m_clips.videoImages().at(i));
        added.indexes.append(i);
    }
    if (added.images.isEmpty()) {
        m_clips.setVideoCompositionIsWorking(false);
        return;
    }
    registerAddedClips(added);
}
