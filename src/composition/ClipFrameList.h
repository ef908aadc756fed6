#pragma once

#include <QImage>
#include <QList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/MediaTime.h"

class Asset;
class ClipFrameList;
class ClipFrameSource;

// A clip's thumbnails as the views read them; copies of a clip share them.
using ClipFrames = std::shared_ptr<const ClipFrameList>;

// Who makes the pictures of a source that the views ask for: the window's thumbnail maker.
class ClipPictureMaker
{
public:
    virtual ~ClipPictureMaker();
    // Some pictures of `source` were asked for and are not made: make them (later, elsewhere)
    // and put them in the picture cache. Main thread.
    virtual void picturesWanted(const std::shared_ptr<ClipFrameSource> &source) = 0;
};

// The thumbnails of one medium: n pictures at fixed times spread over its source, and its
// poster when the clip's poster is made with them. A picture is made when it is first asked
// for (a view shows it) and kept in the application's picture cache, which lets the longest
// unseen go when it is full: asked for again, it is made again. A source given its pictures
// when made keeps them itself.
//
// The times are fixed when the source is made; the pictures come and go. Main thread, except
// where said.
class ClipFrameSource : public std::enable_shared_from_this<ClipFrameSource>
{
public:
    // Pictures of `asset` at `times`, and its poster at `posterTime` when that is valid, made
    // by `maker`.
    ClipFrameSource(std::shared_ptr<Asset> asset, QList<MediaTime> times, MediaTime posterTime,
                    std::weak_ptr<ClipPictureMaker> maker);
    // Pictures made already (no poster), kept for the life of the source.
    explicit ClipFrameSource(QList<QImage> pictures);
    ~ClipFrameSource();
    ClipFrameSource(const ClipFrameSource &) = delete;
    ClipFrameSource &operator=(const ClipFrameSource &) = delete;

    // The thumbnails' count (the poster not counted), and slot n the poster's.
    qsizetype count() const { return m_count; }
    bool hasPoster() const { return m_hasPoster; }
    qsizetype posterSlot() const { return m_count; }
    // The time of a slot (the poster's at posterSlot()).
    MediaTime timeOfSlot(qsizetype slot) const;
    const std::shared_ptr<Asset> &asset() const { return m_asset; }

    // The picture of a slot, or a null picture while it is not made; a miss asks the maker.
    QImage picture(qsizetype slot) const;
    // Raised whenever a picture of the source is made or let go (any thread): what a view drew
    // from the source is stale once it differs.
    quint64 generation() const { return m_generation.load(); }
    void pictureChanged() { ++m_generation; }

    // The maker's side: the slots asked for and not yet handed over (in slot order), each
    // handed over once (any thread).
    std::vector<qsizetype> takeWantedSlots();
    bool hasWantedSlots() const;

private:
    void want(qsizetype slot) const;

    const std::shared_ptr<Asset> m_asset;
    const QList<MediaTime> m_times;
    const QList<QImage> m_kept;
    const qsizetype m_count = 0;
    const bool m_hasPoster = false;
    const std::weak_ptr<ClipPictureMaker> m_maker;
    std::atomic<quint64> m_generation{0};
    mutable std::mutex m_wantedLock;
    mutable std::vector<bool> m_wanted;
};

// A view of a source's thumbnails, in their order or the reverse (a reversed clip's strip
// shows the same pictures from the last to the first). Main thread.
class ClipFrameList
{
public:
    explicit ClipFrameList(std::shared_ptr<ClipFrameSource> source, bool reversed = false);
    // A list of pictures made already.
    static ClipFrames withPictures(QList<QImage> pictures);

    qsizetype size() const { return m_source->count(); }
    bool isEmpty() const { return size() == 0; }
    // Picture i, or a null picture while it is being made (asking for it has it made).
    QImage at(qsizetype i) const;
    QImage first() const { return at(0); }
    QImage last() const { return at(size() - 1); }
    // Pictures first to first + count - 1 (null where not made).
    QList<QImage> mid(qsizetype first, qsizetype count) const;
    QList<QImage> toList() const { return mid(0, size()); }
    // The medium's poster, when the source makes it; null otherwise or while it is made.
    QImage poster() const;
    bool hasPoster() const { return m_source->hasPoster(); }
    // The same pictures in the other order.
    ClipFrames reversed() const;
    bool isReversed() const { return m_reversed; }
    const std::shared_ptr<ClipFrameSource> &source() const { return m_source; }
    quint64 generation() const { return m_source->generation(); }

private:
    std::shared_ptr<ClipFrameSource> m_source;
    bool m_reversed = false;
};

// One picture of a clip's thumbnails, or a picture of its own: what a cell of the frames strip
// or of the precision editor shows, read when it is drawn.
class ClipPicture
{
public:
    // The index that stands for the poster of `frames`.
    static constexpr qsizetype Poster = -2;

    ClipPicture() = default;
    // Picture i of `frames` (its poster for Poster).
    ClipPicture(ClipFrames frames, qsizetype index) : m_frames(std::move(frames)), m_index(index) {}
    // A picture made already.
    explicit ClipPicture(QImage image) : m_image(std::move(image)) {}

    // The picture; null while it is being made.
    QImage image() const;
    const ClipFrames &frames() const { return m_frames; }
    qsizetype index() const { return m_index; }

private:
    ClipFrames m_frames;
    qsizetype m_index = -1;
    QImage m_image;
};

Q_DECLARE_METATYPE(ClipPicture)
