#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <unordered_map>

// An image the application shares between its parts (a clip's poster, a strip's row
// picture): immutable once made, held by whoever shows it.
using SharedImage = std::shared_ptr<const QImage>;

// The application's table of named images. A name belongs to one live image at a time and
// an image has at most one name; the table holds its images weakly, so a name is free again
// once the last holder of its image has let go. Thread-safe.
class NamedImageTable
{
public:
    NamedImageTable() = default;
    NamedImageTable(const NamedImageTable &) = delete;
    NamedImageTable &operator=(const NamedImageTable &) = delete;

    // The table of the running application.
    static NamedImageTable &shared();

    // Registers `image` under `name`, dropping the image's previous name. False, with
    // nothing changed, for a null image, an empty name, or a name that another live image
    // holds. Naming an image again with its own name succeeds.
    bool setName(const SharedImage &image, const QString &name);
    // Room for `count` more names, made at once: a project of many clips names their
    // posters one after another, and growing the table name by name cost more than naming.
    void reserve(size_t count);
    // The live image registered under `name`; null when none is.
    SharedImage imageNamed(const QString &name) const;
    // The name `image` is registered under; empty when it has none.
    QString nameOfImage(const SharedImage &image) const;

private:
    struct Entry
    {
        std::weak_ptr<const QImage> image;
        const QImage *identity = nullptr; // to recognise the image without locking it
    };
    // Called with the lock held.
    void forgetNameOf(const QImage *image);

    mutable std::mutex m_lock;
    std::unordered_map<QString, Entry> m_byName;
    std::unordered_map<const QImage *, QString> m_byImage;
};
