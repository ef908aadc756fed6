/*
 * Hands out thumbnails by slot, from the pictures a source was built with or from the shared
 * cache, looked up by source and slot. A miss returns a null picture at once, marks the slot as
 * wanted and notifies the maker, which collects the marks with takeWantedSlots(). A list turns an
 * index into a slot, so both orders share one source.
 */
#include "composition/ClipFrameList.h"

#include "composition/ClipPictureCache.h"

#include <algorithm>

ClipPictureMaker::~ClipPictureMaker() = default;

ClipFrameSource::ClipFrameSource(std::shared_ptr<Asset> asset, QList<MediaTime> times, MediaTime posterTime,
                                 std::weak_ptr<ClipPictureMaker> maker)
    : m_asset(std::move(asset)), m_times([&] {
          // The poster's time goes last, so its slot equals the thumbnail count: eight times and a
          // valid poster give nine slots, with the poster in slot 8. The initializers below read
          // m_times, which must stay declared before their members.
          if (posterTime.isValid())
              times.append(posterTime);
          return times;
      }()),
      m_count(posterTime.isValid() ? m_times.size() - 1 : m_times.size()), m_hasPoster(posterTime.isValid()),
      m_maker(std::move(maker)), m_wanted(size_t(m_times.size()), false)
{
}

ClipFrameSource::ClipFrameSource(QList<QImage> pictures) : m_kept(std::move(pictures)), m_count(m_kept.size()) {}

ClipFrameSource::~ClipFrameSource()
{
    // Cached pictures are looked up by this address, so they must go before another source can be
    // allocated there.
    if (m_kept.isEmpty())
        ClipPictureCache::shared().forget(this, m_times.size());
}

MediaTime ClipFrameSource::timeOfSlot(qsizetype slot) const
{
    return slot >= 0 && slot < m_times.size() ? m_times.at(slot) : MediaTime::invalid();
}

QImage ClipFrameSource::picture(qsizetype slot) const
{
    if (!m_kept.isEmpty())
        return slot >= 0 && slot < m_kept.size() ? m_kept.at(slot) : QImage();
    if (slot < 0 || slot >= m_times.size())
        return {};
    QImage made = ClipPictureCache::shared().find(this, slot);
    if (made.isNull())
        want(slot);
    return made;
}

void ClipFrameSource::want(qsizetype slot) const
{
    {
        // The lock ends with this block: the mutex is not recursive, so a maker that took the
        // marks during its call would deadlock.
        const std::lock_guard lock(m_wantedLock);
        if (m_wanted.at(size_t(slot)))
            return;
        m_wanted[size_t(slot)] = true;
    }
    // Asked for from a view's paint: the maker only notes it and makes it later.
    if (const std::shared_ptr<ClipPictureMaker> maker = m_maker.lock())
        maker->picturesWanted(std::const_pointer_cast<ClipFrameSource>(shared_from_this()));
}

std::vector<qsizetype> ClipFrameSource::takeWantedSlots()
{
    std::vector<qsizetype> taken;
    const std::lock_guard lock(m_wantedLock);
    for (size_t slot = 0; slot < m_wanted.size(); ++slot) {
        if (m_wanted[slot]) {
            taken.push_back(qsizetype(slot));
            m_wanted[slot] = false;
        }
    }
    return taken;
}

bool ClipFrameSource::hasWantedSlots() const
{
    const std::lock_guard lock(m_wantedLock);
    return std::find(m_wanted.begin(), m_wanted.end(), true) != m_wanted.end();
}

ClipFrameList::ClipFrameList(std::shared_ptr<ClipFrameSource> source, bool reversed)
    : m_source(std::move(source)), m_reversed(reversed)
{
}

ClipFrames ClipFrameList::withPictures(QList<QImage> pictures)
{
    return std::make_shared<const ClipFrameList>(std::make_shared<ClipFrameSource>(std::move(pictures)));
}

QImage ClipFrameList::at(qsizetype i) const
{
    const qsizetype n = size();
    if (i < 0 || i >= n)
        return {};
    // With five pictures reversed, index 0 reads slot 4; a poster, in slot 5, is out of reach
    // either way.
    return m_source->picture(m_reversed ? n - 1 - i : i);
}

QList<QImage> ClipFrameList::mid(qsizetype first, qsizetype count) const
{
    QList<QImage> pictures;
    // Clipped at both ends: first -2 with count 5 gives pictures 0 to 2.
    const qsizetype end = std::min(size(), first + count);
    for (qsizetype i = std::max<qsizetype>(first, 0); i < end; ++i)
        pictures.append(at(i));
    return pictures;
}

QImage ClipFrameList::poster() const
{
    return m_source->hasPoster() ? m_source->picture(m_source->posterSlot()) : QImage();
}

ClipFrames ClipFrameList::reversed() const
{
    return std::make_shared<const ClipFrameList>(m_source, !m_reversed);
}

QImage ClipPicture::image() const
{
    if (!m_frames)
        return m_image;
    return m_index == Poster ? m_frames->poster() : m_frames->at(m_index);
}
