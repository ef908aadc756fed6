#pragma once

#include "playback/PreviewFrames.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

class EffectChain;

// Still pictures of the frame a window shows, with its effects: TIFF files with LZW
// compression, written atomically, into the "Snapshots" folder under a free name or to a
// file the user chose, which the file manager then shows.
//
// The frame is the preview's rendering (at the preview size) when the chain holds any
// entry, paused ones too; otherwise the held frame at its own size. Its values are those the
// window's display shows (see ColorSpace::isShownAsItIs), in a file without a colour profile,
// which every viewer shows as they are. Nothing is written before a frame is shown. Main
// thread.
class FrameSnapshotWriter
{
public:
    using Reveal = std::function<void(const QString &path)>;

    // `snapshotsFolder` gives the folder's path (made when missing); `reveal` shows a file in
    // the file manager.
    FrameSnapshotWriter(PreviewFrames &frames, const EffectChain &chain, std::function<QString()> snapshotsFolder,
                        Reveal reveal);

    // The written file's URL, or empty when nothing was written.
    QUrl writeFrameToSnapshot();
    // Writes TIFF data whatever the extension, then reveals the file; nothing on failure.
    void writeFrameToURL(const QUrl &url);
    // Another way of showing a written file (a test's stand-in for the desktop).
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    // The first free name in `folder`: "snapshot.tiff", else "snapshot_1.tiff", "snapshot_2.tiff"
    // … (anything already there, a folder too, takes its name).
    static QString freeSnapshotPath(const QString &folder);

private:
    // The frame through the chain as an 8-bit premultiplied bitmap in generic RGB, with the
    // values the display shows; null when there is no frame.
    QImage renderedFrame();

    PreviewFrames &m_frames;
    const EffectChain &m_chain;
    std::function<QString()> m_snapshotsFolder;
    Reveal m_reveal;
};
