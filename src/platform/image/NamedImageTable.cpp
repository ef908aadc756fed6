#include "platform/image/NamedImageTable.h"

NamedImageTable &NamedImageTable::shared()
{
    static NamedImageTable table;
    return table;
}

void NamedImageTable::forgetNameOf(const QImage *image)
{
    const auto it = m_byImage.find(image);
    if (it == m_byImage.end())
        return;
    const auto entry = m_byName.find(it->second);
    if (entry != m_byName.end() && entry->second.identity == image)
        m_byName.erase(entry);
    m_byImage.erase(it);
}

bool NamedImageTable::setName(const SharedImage &image, const QString &name)
{
    if (!image || name.isEmpty())
        return false;
    const std::lock_guard<std::mutex> lock(m_lock);
    // Found or made in one look-up: most names asked for are new.
    const auto [current, added] = m_byName.try_emplace(name);
    if (!added) {
        // A live image holds the name: only that very image may "take" it again.
        if (!current->second.image.expired())
            return current->second.identity == image.get();
        // The holder of the name is gone; so is any record of it by address, which a new
        // image may now be reusing.
        m_byImage.erase(current->second.identity);
    }
    // The image's previous name, never this one: a live image holding it returned above.
    forgetNameOf(image.get());
    current->second = Entry{image, image.get()};
    m_byImage.insert_or_assign(image.get(), name);
    return true;
}

void NamedImageTable::reserve(size_t count)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_byName.reserve(m_byName.size() + count);
    m_byImage.reserve(m_byImage.size() + count);
}

SharedImage NamedImageTable::imageNamed(const QString &name) const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second.image.lock();
}

QString NamedImageTable::nameOfImage(const SharedImage &image) const
{
    if (!image)
        return {};
    const std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_byImage.find(image.get());
    if (it == m_byImage.end())
        return {};
    const auto entry = m_byName.find(it->second);
    // An address reused by a new image after the named one went: not this image's name.
    if (entry == m_byName.end() || entry->second.image.expired() || entry->second.identity != image.get())
        return {};
    return it->second;
}
