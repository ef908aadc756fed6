#pragma once

#include <QObject>
#include <QVariantList>

#include "composition/ClipList.h"
#include "composition/VideoImage.h"
#include "platform/imagebrowser/ImageBrowserDataSource.h"

class VideoCompositionController;

// The window's clip clipboard and effect clipboard, with the commands that fill and empty
// the first: copy of the selected clips (or of the cut editor's marked range), paste of one
// or several clips, and the duplicates, whole or with the current trim. The clipboards are
// the program's own; other windows take them over through the window's synchronisation.
// The clips it copies from and adds to are those of `clips`, which owns it. Main thread only.
class ClipClipboard
{
public:
    explicit ClipClipboard(VideoCompositionController &clips);

    // The clip clipboard and the effects copied with its clips; both emptied by clear().
    const QVariantList &pasteboardVideoImages() const { return m_pasteboardVideoImages; }
    void setPasteboardVideoImages(const QVariantList &clips) { m_pasteboardVideoImages = clips; }
    const QVariantList &pasteboardVideoFilters() const { return m_pasteboardVideoFilters; }
    void setPasteboardVideoFilters(const QVariantList &filters) { m_pasteboardVideoFilters = filters; }
    // The effect clipboard as the chain editor fills it in place (cleared, then the copied
    // effect appended).
    QVariantList &mutablePasteboardVideoFilters() { return m_pasteboardVideoFilters; }
    void clear();

    // The document's copy, paste and duplicate commands, while edits are allowed and nothing
    // works; the duplicates act on the strip's first selected clip.
    void copyVideoFrom(QObject *sender);
    void pasteVideoFrom(QObject *sender);
    void addDuplicateVideoFrom(QObject *sender);
    void addDuplicateVideoWithCurrentTrimFrom(QObject *sender);
    // The copy of the strip's selection (or of the cut editor's range when it is shown), and
    // of [start, end] of clip `index` (the cut editor's copy).
    void copyVideo(QObject *sender);
    void copyVideoWithStartTime(double start, double end, qsizetype index);
    // The clipboard's clips after the strip's last selected clip (or at the end): one undo
    // step and a rebuild.
    void pasteVideo(QObject *sender);
    // Clip indexOfMenuItem (or the strip's selection of two or more) again at the end of the
    // list, whole or with its current trim.
    void addDuplicateVideo(QObject *sender);
    void addDuplicateVideoWithCurrentTrim(QObject *sender);

private:
    VideoImageRef clipboardClipOf(const VideoImage &source, double start, double end);
    bool isClipIndex(qsizetype index) const;
    void copyVideoMultipleSelection();
    void pasteVideoMultipleSelection();
    qsizetype pastePosition() const;
    VideoImageRef pasteOne(const VideoImageRef &clipboardClip, qsizetype position);
    void registerAddedClips(const ClipSet &added);
    void duplicate(bool withCurrentTrim);
    void duplicateMultipleSelection(bool withCurrentTrim);

    VideoCompositionController &m_clips;
    QVariantList m_pasteboardVideoImages;
    QVariantList m_pasteboardVideoFilters;
};
