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
    const auto current = m_byName.find(name);
    if (current != m_byName.end() && !current->second.image.expired()) {
        // A live image holds the name: only that very image may "take" it again.
        return current->second.identity == image.get();
    }
    if (current != m_byName.end()) {
        // The holder of the name is gone; so is any record of it by address, which a new
        // image may now be reusing.
        m_byImage.erase(current->second.identity);
        m_byName.erase(current);
    }
    forgetNameOf(image.get());
    m_byName[name] = Entry{image, image.get()};
    m_byImage[image.get()] = name;
    return true;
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
