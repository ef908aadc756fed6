#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

// A USDZ package: a zip archive whose entries are all stored uncompressed, so that each is
// read in place from the mapped file. Anything else a zip may hold (compression,
// encryption, archives spread over several files, the 64-bit extensions) is refused with a
// reason, and every offset and size is checked against the file before it is used.
class UsdzArchive {
public:
    struct Entry {
        QString name;
        qint64 offset = 0; // of the entry's bytes in the file
        qint64 size = 0;
    };

    static constexpr qint64 kMaximumBytes = qint64(2) << 30;
    static constexpr int kMaximumEntries = 10000;

    UsdzArchive() = default;
    UsdzArchive(const UsdzArchive &) = delete;
    UsdzArchive &operator=(const UsdzArchive &) = delete;

    // False, with a one-line reason, when the file is not such a package.
    bool open(const QString &path, QString *error);
    // In the order of the archive's directory; the first is the package's root layer.
    const std::vector<Entry> &entries() const { return m_entries; }
    // The bytes of the entry of that name (valid while the archive lives), or null when
    // there is none. Names are the archive's own, relative to the package.
    QByteArray data(const QString &name) const;
    QByteArray data(const Entry &entry) const;

private:
    QFile m_file;
    const uchar *m_map = nullptr;
    qint64 m_size = 0;
    std::vector<Entry> m_entries;
};
