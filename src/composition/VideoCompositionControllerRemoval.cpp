// Removing clips, and replacing one by an empty (black) track of its playing length (the
// black clip itself: EmptyTrackMaker); a new clip's undo step and the clip-set undo pair. The
// main-track clip is never removed. A removal is one undo step (the clip-set pair); a
// replacement is the removal followed by the insertion of the black clip, its own step.
// Effects keep their times; the rebuild only cuts them back to a shorter composition.
// Main thread only.

#include "composition/VideoCompositionController.h"
#include "model/WindowActivity.h"

#include "composition/CompositionHost.h"
#include "model/PlaybackClock.h"
#include "composition/EmptyTrackMaker.h"
#include "platform/foundation/UndoManager.h"

#include <algorithm>

bool VideoCompositionController::chooseFirstSelectedClip()
{
    const ImageBrowserIndexes selected = selectedClipIndexes();
    if (!m_videoControllerAcceptsMouseEvents || m_videoCompositionIsWorking || selected.isEmpty())
        return false;
    m_indexOfMenuItem = *std::min_element(selected.begin(), selected.end());
    return true;
}

ImageBrowserIndexes VideoCompositionController::selectedClipIndexes() const
{
    ImageBrowserIndexes selected = m_imageBrowserView ? m_imageBrowserView->selectionIndexes() : ImageBrowserIndexes();
    selected.erase(std::remove_if(selected.begin(), selected.end(), [this](qsizetype i) { return !isClipIndex(i); }),
                   selected.end());
    return selected;
}

void VideoCompositionController::removeVideoFrom(QObject *sender)
{
    if (chooseFirstSelectedClip())
        removeVideo(sender);
}

void VideoCompositionController::removeAndReplaceEmptyVideoFrom(QObject *)
{
    if (chooseFirstSelectedClip())
        removeAndReplaceEmptyVideo(nullptr);
}

void VideoCompositionController::removeVideo(QObject *)
{
    if (m_videoCompositionIsWorking)
        return;
    m_popovers->closeVideoPopovers();
    ClipSet removal;
    const ImageBrowserIndexes selected = selectedClipIndexes();
    if (selected.size() < 2) {
        if (!isClipIndex(m_indexOfMenuItem))
            return;
        removal.images.append(videoImages().at(m_indexOfMenuItem));
        removal.indexes.append(m_indexOfMenuItem);
    } else {
        // One step for the whole selection, in ascending order.
        ImageBrowserIndexes ascending = selected;
        std::sort(ascending.begin(), ascending.end());
        for (const qsizetype index : ascending) {
            removal.images.append(videoImages().at(index));
            removal.indexes.append(index);
        }
    }
    // The main-track clip stays wherever it stands; nothing left to remove changes nothing.
    for (qsizetype i = removal.images.size() - 1; i >= 0; --i) {
        if (removal.images.at(i)->isMainTrack) {
            removal.images.removeAt(i);
            removal.indexes.removeAt(i);
        }
    }
    if (removal.images.isEmpty())
        return;
    removeVideoUndoOperation(removal.record());
}

// A clip whose black stand-in cannot be made stays: the replacement is all or nothing as
// far as it can be known beforehand.
bool VideoCompositionController::clipCanBeReplacedWithEmptyTrack(qsizetype index) const
{
    if (m_videoCompositionIsWorking || !isClipIndex(index) || videoImages().at(index)->isMainTrack)
        return false;
    return m_host && EmptyTrackMaker::acceptsDuration(videoImages().at(index)->playingLength())
        && !(m_neighbours.activity && m_neighbours.activity->controllerIsWorking()) && m_neighbours.clock
        && m_neighbours.clock->playerItemIsReadyToPlay();
}

bool VideoCompositionController::canReplaceSelectedClipWithEmptyTrack() const
{
    const ImageBrowserIndexes selected = selectedClipIndexes();
    return !selected.isEmpty() && clipCanBeReplacedWithEmptyTrack(*std::min_element(selected.begin(), selected.end()));
}

void VideoCompositionController::removeAndReplaceEmptyVideo(QObject *)
{
    if (!clipCanBeReplacedWithEmptyTrack(m_indexOfMenuItem))
        return;
    const VideoImageRef clip = videoImages().at(m_indexOfMenuItem);
    // Where the clip's part began (after any incoming transition), and how long it plays.
    const double insertion = m_clips->compositionStartOfClip(m_indexOfMenuItem);
    const double length = clip->playingLength();
    emptyTracks().setReplaceTimeOfInsertion(insertion);
    m_clips->setNeedsToWaitForBlackFrames(true);
    // Only the clip the command names goes: a black clip stands for one clip.
    const ClipSet removal{{clip}, {m_indexOfMenuItem}};
    m_popovers->closeVideoPopovers();
    removeVideoUndoOperation(removal.record());
    m_clips->setNeedsToWaitForBlackFrames(false);
    emptyTracks().exportEmptyTrackOfDuration(length);
}

EmptyTrackMaker &VideoCompositionController::emptyTracks()
{
    if (!m_emptyTracks)
        m_emptyTracks = std::make_unique<EmptyTrackMaker>(*this);
    return *m_emptyTracks;
}

// ---- A new clip's undo step ----------------------------------------------------------------

void VideoCompositionController::registerAddedClip(const VideoImageRef &clip, bool rebuild)
{
    const qsizetype index = m_clips->indexOf(clip.get());
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->removeVideoUndoOperation(record); },
                                     ClipSet{{clip}, {index}}.record());
    if (rebuild && m_host)
        m_host->rearrangeCompositionWithNewAssetTracks();
}

// ---- The clip-set undo pair ---------------------------------------------------------------

void VideoCompositionController::removeVideoUndoOperation(const QVariant &record)
{
    applyClipSetEdit(record, false);
}

void VideoCompositionController::addVideoUndoOperation(const QVariant &record)
{
    applyClipSetEdit(record, true);
}

void VideoCompositionController::applyClipSetEdit(const QVariant &record, bool insert)
{
    m_popovers->closeVideoPopovers();
    const ClipSet recorded = ClipSet::ofRecord(record);
    const ClipSet handled = insert ? m_clips->insertRecordedClips(recorded) : m_clips->removeRecordedClips(recorded);
    // Each edit's inverse is the other, with the clips it handled.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, insert ? UndoManager::Action([this](const QVariant &record) { this->removeVideoUndoOperation(record); }) : UndoManager::Action([this](const QVariant &record) { this->addVideoUndoOperation(record); }),
                                     handled.record());
    if (m_host) {
        m_host->reloadClipStrip();
        m_host->rearrangeCompositionWithNewAssetTracks();
    }
}
