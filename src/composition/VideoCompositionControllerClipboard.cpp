// The clip clipboard: copy of the selected clips (or of the cut editor's marked range), paste
// of one or several clips, and the duplicates, whole or with the current trim. The clipboard
// is the program's own; other windows take it over through "synchronizePasteboardVideo".
// The filter clipboard is never touched here.
#include "composition/VideoCompositionController.h"

#include "composition/CompositionHost.h"
#include "composition/CutCompositionController.h"
#include "platform/foundation/UndoManager.h"

// Builds the record that goes on the clipboard: copyVideoImageWithArray makes a new clip from the
// source's image, URL and asset, and the remaining fields are then carried over one by one. The
// range comes from the caller rather than from the source, so the same method serves a whole clip,
// a marked range and the part removed by a cut. It returns null when the maker does, and callers
// must then leave that clip out.
VideoImageRef VideoCompositionController::clipboardClipOf(const VideoImage &source, double start, double end)
{
    const VideoImageRef clip = copyVideoImageWithArray(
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

ImageBrowserIndexes VideoCompositionController::selectedClipIndexes() const
{
    // The view's selection can hold indexes that are not clips; they are dropped here, so callers
    // can index videoImages() with the result directly. Without a view the selection is empty.
    ImageBrowserIndexes selected = m_imageBrowserView ? m_imageBrowserView->selectionIndexes() : ImageBrowserIndexes();
    selected.erase(std::remove_if(selected.begin(), selected.end(), [this](qsizetype i) { return !isClipIndex(i); }),
                   selected.end());
    return selected;
}

void VideoCompositionController::copyVideoFrom(QObject *sender)
{
    if (m_videoControllerAcceptsMouseEvents && !m_videoCompositionIsWorking)
        copyVideo(sender);
}

void VideoCompositionController::copyVideo(QObject *)
{
    // 1. The cut editor's marked range: this window's clipboard only.
    CutCompositionController *cut = cutEditor();
    // The marked range belongs to the clip at m_indexOfMenuItem, whatever is selected in the
    // browser. If the editor is open but gives no range, the copy goes on with the selection
    // below.
    if (cut && m_accurateCompositionPopover && m_accurateCompositionPopover->isVisible() && isClipIndex(m_indexOfMenuItem)) {
        if (const std::optional<std::pair<double, double>> range = cut->getStartAndEndTimeVideo()) {
            if (VideoImageRef clip = clipboardClipOf(*videoImages().at(m_indexOfMenuItem), range->first, range->second))
                m_pasteboardVideoImages = QVariantList{QVariant::fromValue(clip)};
            // Returns even when no clip could be made; the clipboard then keeps its earlier
            // content.
            return;
        }
    }
    // 2 to 5.
    const ImageBrowserIndexes selected = selectedClipIndexes();
    if (m_videoCompositionIsWorking || selected.isEmpty())
        return;
    closeVideoPopovers();
    m_videoCompositionIsWorking = true;
    if (selected.size() >= 2) {
        // Posts the synchronisation itself, so this branch returns without reaching the post at
        // the end.
        copyVideoMultipleSelection();
        m_videoCompositionIsWorking = false;
        return;
    }
    m_indexOfMenuItem = selected.front();
    const VideoImage &source = *videoImages().at(m_indexOfMenuItem);
    if (VideoImageRef clip = clipboardClipOf(source, source.startTime, source.endTime))
        m_pasteboardVideoImages = QVariantList{QVariant::fromValue(clip)};
    m_videoCompositionIsWorking = false;
    if (m_host)
        m_host->postClipboardSynchronisation();
}

void VideoCompositionController::copyVideoMultipleSelection()
{
    // Cleared first because the clips are appended one at a time. A clip that cannot be made is
    // skipped, so the clipboard may hold fewer clips than were selected.
    m_pasteboardVideoImages.clear();
    for (qsizetype i : selectedClipIndexes()) {
        const VideoImage &source = *videoImages().at(i);
        if (VideoImageRef clip = clipboardClipOf(source, source.startTime, source.endTime))
            m_pasteboardVideoImages.append(QVariant::fromValue(clip));
    }
    if (m_host)
        m_host->postClipboardSynchronisation();
}

void VideoCompositionController::copyVideoWithStartTime(double start, double end, qsizetype index)
{
    // A bad index leaves the clipboard as it was and posts nothing. The working flag is not looked
    // at, so a caller that has already set it can still copy.
    if (!isClipIndex(index))
        return;
    if (VideoImageRef clip = clipboardClipOf(*videoImages().at(index), start, end))
        m_pasteboardVideoImages = QVariantList{QVariant::fromValue(clip)};
    if (m_host)
        m_host->postClipboardSynchronisation();
}

void VideoCompositionController::pasteVideoFrom(QObject *sender)
{
    if (m_videoControllerAcceptsMouseEvents && !m_videoCompositionIsWorking && !m_pasteboardVideoImages.isEmpty())
        pasteVideo(sender);
}

qsizetype VideoCompositionController::pastePosition() const
{
    // The position is just after the last entry of the selection, or the end of the list when
    // nothing is selected: a selection of 1 and 3 gives 4, and no selection among 5 clips gives 5.
    const ImageBrowserIndexes selected = selectedClipIndexes();
    return selected.isEmpty() ? videoImages().size() : selected.back() + 1;
}

VideoImageRef VideoCompositionController::pasteOne(const VideoImageRef &clipboardClip, qsizetype position)
{
    // The setup call's result is judged by the list alone: only growth by exactly one clip counts
    // as a paste. The count must therefore be taken before the call.
    const qsizetype before = videoImages().size();
    m_indexOfDroppedItem = position;
    setupPlayerAssetWithVideoImage(clipboardClip, clipboardClip->bookmarkData, nullptr, nullptr, false, false);
    if (videoImages().size() != before + 1)
        return nullptr;
    // The lookup is clamped to the range from 0 to the old size, which is the last index after
    // growth. With 4 clips before and position 4, the new clip is read at index 4 of 5.
    const VideoImageRef added = videoImages().value(std::clamp<qsizetype>(position, 0, before));
    // The clipboard clip's trim and scale factor are written onto the new record, so a copied
    // range such as 3 to 7 is pasted as 3 to 7.
    added->startTime = clipboardClip->startTime;
    added->endTime = clipboardClip->endTime;
    added->scaleFactor = clipboardClip->scaleFactor;
    return added;
}

void VideoCompositionController::pasteVideo(QObject *)
{
    if (m_videoCompositionIsWorking || m_pasteboardVideoImages.isEmpty())
        return;
    closeVideoPopovers();
    m_videoCompositionIsWorking = true;
    if (m_pasteboardVideoImages.size() >= 2) {
        // The flag is already set here; pasteVideoMultipleSelection resets it if no clip could be
        // added.
        pasteVideoMultipleSelection();
        return;
    }
    setVideoVersion(videoVersion() + 1);
    const VideoImageRef source = m_pasteboardVideoImages.last().value<VideoImageRef>();
    // A clipboard entry that holds no clip takes the same path as a failed paste: nothing is
    // registered and the working flag is released.
    if (const VideoImageRef added = source ? pasteOne(source, pastePosition()) : nullptr)
        registerAddedClip(added, true);
    else
        m_videoCompositionIsWorking = false;
}

void VideoCompositionController::registerAddedClips(const ClipSet &added)
{
    // The whole set goes into a single record, so one undo removes all the clips that were added
    // together.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->removeVideoUndoOperation(record); }, clipSetRecord(added));
    if (m_host)
        m_host->rearrangeCompositionWithNewAssetTracks();
}

void VideoCompositionController::pasteVideoMultipleSelection()
{
    setVideoVersion(videoVersion() + 1);
    // Read once before the loop; from then on the position is counted forward, so the pasted clips
    // keep the clipboard's order.
    qsizetype position = pastePosition();
    ClipSet added;
    for (const QVariant &value : m_pasteboardVideoImages) {
        const VideoImageRef source = value.value<VideoImageRef>();
        if (const VideoImageRef clip = source ? pasteOne(source, position) : nullptr) {
            added.images.append(clip);
            added.indexes.append(position);
            // Advances only after a successful paste, so a failure leaves no gap. Starting at 2
            // with three clips of which the second fails, the first lands at 2 and the third at 3.
            ++position;
        }
    }
    if (added.images.isEmpty()) {
        m_videoCompositionIsWorking = false;
        return;
    }
    registerAddedClips(added);
}

void VideoCompositionController::addDuplicateVideoFrom(QObject *sender)
{
    if (!m_videoControllerAcceptsMouseEvents || m_videoCompositionIsWorking)
        return;
    // duplicate() reads m_indexOfMenuItem for the single case, so it has to be set before the
    // call.
    m_indexOfMenuItem = firstSelectedIndexOrZero();
    addDuplicateVideo(sender);
}

void VideoCompositionController::addDuplicateVideoWithCurrentTrimFrom(QObject *sender)
{
    if (!m_videoControllerAcceptsMouseEvents || m_videoCompositionIsWorking)
        return;
    m_indexOfMenuItem = firstSelectedIndexOrZero();
    addDuplicateVideoWithCurrentTrim(sender);
}

void VideoCompositionController::addDuplicateVideo(QObject *)
{
    duplicate(false);
}

void VideoCompositionController::addDuplicateVideoWithCurrentTrim(QObject *)
{
    duplicate(true);
}

void VideoCompositionController::duplicate(bool withCurrentTrim)
{
    if (m_videoCompositionIsWorking)
        return;
    // The menu index matters only when fewer than two clips are selected; a larger selection wins
    // over it.
    if (selectedClipIndexes().size() < 2 && !isClipIndex(m_indexOfMenuItem))
        return;
    closeVideoPopovers();
    m_videoCompositionIsWorking = true;
    if (selectedClipIndexes().size() >= 2) {
        duplicateMultipleSelection(withCurrentTrim);
        return;
    }
    setVideoVersion(videoVersion() + 1);
    // A duplicate always goes to the end of the list, not next to its source.
    m_indexOfDroppedItem = videoImages().size();
    const VideoImageRef source = videoImages().at(m_indexOfMenuItem);
    const qsizetype before = videoImages().size();
    // The fourth argument carries the source only when its trim is wanted. The last one is true
    // here and false in duplicateMultipleSelection, which registers its whole set for undo itself.
    setupPlayerAssetWithVideoImage(source, source->bookmarkData, nullptr, withCurrentTrim ? source : nullptr, false, true);
    if (videoImages().size() == before)
        m_videoCompositionIsWorking = false;
}

void VideoCompositionController::addDuplicateVideoMultipleSelection()
{
    duplicateMultipleSelection(false);
}

void VideoCompositionController::addDuplicateVideoWithCurrentTrimMultipleSelection()
{
    duplicateMultipleSelection(true);
}

void VideoCompositionController::duplicateMultipleSelection(bool withCurrentTrim)
{
    setVideoVersion(videoVersion() + 1);
    const qsizetype before = videoImages().size();
    for (qsizetype i : selectedClipIndexes()) {
        // Read again on each pass because the list grows. With 5 clips and 1 and 3 selected, the
        // drop positions are 5 and then 6, and the source indexes stay valid since nothing is
        // inserted before them.
        m_indexOfDroppedItem = videoImages().size();
        const VideoImageRef source = videoImages().at(i);
        setupPlayerAssetWithVideoImage(source, source->bookmarkData, nullptr, withCurrentTrim ? source : nullptr, false,
                                       false);
    }
    // The added clips are whatever now lies beyond the old end, so a duplicate that failed is
    // simply not in the set.
    ClipSet added;
    for (qsizetype i = before; i < videoImages().size(); ++i) {
        added.images.append(videoImages().at(i));
        added.indexes.append(i);
    }
    if (added.images.isEmpty()) {
        m_videoCompositionIsWorking = false;
        return;
    }
    registerAddedClips(added);
}
