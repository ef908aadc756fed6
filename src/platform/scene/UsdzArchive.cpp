/*
 * Maps a package file into memory and turns its zip directory into a list of names, offsets and
 * sizes. The search for the end record starts from the back of the file; that record gives the
 * directory's place, and each directory record leads to a local header, behind which the bytes
 * lie. An entry is listed only once its ranges are checked. Lookups then return views into the
 * mapping, so they give nothing until a file has been opened.
 */
#include "UsdzArchive.h"

#include "platform/foundation/RegularFile.h"

#include <QFileInfo>

namespace usdzarchive {

// Signatures are compared after a little-endian read: 0x06054b50 is the bytes 50 4B 05 06 in the
// file.
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kDirectorySignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
// Only the fixed parts of the records; names, extra fields and comments follow them and are added
// from their own length fields.
constexpr qint64 kEndSize = 22, kDirectorySize = 46, kLocalSize = 30;

quint16 u16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
quint32 u32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Returns false so that a caller can set the reason and leave in one statement; a null `error`
// drops the reason.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QString damaged()
{
    return QStringLiteral("This USDZ package is damaged: its zip directory does not match its contents.");
}

} // namespace usdzarchive

bool UsdzArchive::open(const QString &path, QString *error)
{
    using namespace usdzarchive;
    m_entries.clear();
    // Mapped from the very file checked to be a regular one: a pipe cannot be mapped, and
    // opening one would wait.
    RegularFile regular(path);
    if (!regular.isOpen())
        return fail(error, QStringLiteral("This 3D object cannot be read. %1").arg(regular.refusal()));
    if (regular.size() > kMaximumBytes)
        return fail(error, QStringLiteral("This USDZ package is larger than Ombrel reads (2 GB)."));
    if (!regular.handTo(m_file))
        return fail(error, QStringLiteral("This 3D object cannot be opened: %1.").arg(m_file.errorString()));
    m_size = m_file.size();
    // Also keeps the start of the backward search below from being negative.
    if (m_size < kEndSize)
        return fail(error, QStringLiteral("This file is not a USDZ package: it is too short to be a zip archive."));
    m_map = m_file.map(0, m_size);
    if (!m_map)
        return fail(error, QStringLiteral("This 3D object cannot be read into memory."));

    // The end record lies within the last 64 kB (its comment's most) plus its own size.
    qint64 end = -1;
    for (qint64 at = m_size - kEndSize; at >= 0 && at >= m_size - kEndSize - 65535; --at)
        if (u32(m_map + at) == kEndSignature) {
            end = at;
            break;
        }
    if (end < 0)
        return fail(error, QStringLiteral("This file is not a USDZ package: it is not a zip archive, or it is cut short."));
    const uchar *e = m_map + end;
    const quint16 disk = u16(e + 4), directoryDisk = u16(e + 6), onDisk = u16(e + 8), total = u16(e + 10);
    const quint32 directorySize = u32(e + 12), directoryOffset = u32(e + 16);
    // Tested before the limits below, or a count of 0xFFFF would be reported as too many files.
    if (total == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return fail(error, QStringLiteral("This USDZ package uses the 64-bit zip extensions, which Ombrel does not read."));
    if (disk != 0 || directoryDisk != 0 || onDisk != total)
        return fail(error, QStringLiteral("This USDZ package is spread over several files."));
    if (total == 0)
        return fail(error, QStringLiteral("This USDZ package is empty."));
    if (total > kMaximumEntries)
        return fail(error, QStringLiteral("This USDZ package holds more than %1 files.").arg(kMaximumEntries));
    // Summed in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
    if (qint64(directoryOffset) + qint64(directorySize) > end)
        return fail(error, damaged());

    qint64 at = directoryOffset;
    const qint64 directoryEnd = qint64(directoryOffset) + directorySize;
    for (int i = 0; i < total; ++i) {
        // The room for a whole record is tested first, so the signature is read only inside the
        // directory.
        if (at + kDirectorySize > directoryEnd || u32(m_map + at) != kDirectorySignature)
            return fail(error, damaged());
        const uchar *d = m_map + at;
        const quint16 flags = u16(d + 8), method = u16(d + 10);
        const quint32 packed = u32(d + 20), size = u32(d + 24);
        const quint16 nameLength = u16(d + 28), extraLength = u16(d + 30), commentLength = u16(d + 32);
        const quint32 local = u32(d + 42);
        const qint64 next = at + kDirectorySize + nameLength + extraLength + commentLength;
        if (next > directoryEnd)
            return fail(error, damaged());
        const QByteArray rawName(reinterpret_cast<const char *>(d + kDirectorySize), nameLength);
        // Flag 0x800 marks a UTF-8 name.
        const QString name = (flags & 0x800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
        if (flags & 0x1)
            return fail(error, QStringLiteral("This USDZ package is encrypted."));
        if (method != 0 || packed != size)
            return fail(error, QStringLiteral("This USDZ package has compressed files (“%1”): a USDZ package must store its files "
                                              "uncompressed.").arg(name));
        // Sizes are equal by now, so testing `packed` covers `size` too.
        if (packed == 0xFFFFFFFF || local == 0xFFFFFFFF)
            return fail(error, QStringLiteral("This USDZ package uses the 64-bit zip extensions, which Ombrel does not read."));
        if (qint64(local) + kLocalSize > directoryOffset || u32(m_map + local) != kLocalSignature)
            return fail(error, damaged());
        // The lengths come from the local header, as its extra field may differ from the
        // directory's, for instance to pad the data: a header at 0 with a 10-byte name and 24
        // extra bytes puts the data at 30 + 10 + 24 = 64.
        const qint64 data = qint64(local) + kLocalSize + u16(m_map + local + 26) + u16(m_map + local + 28);
        if (data + qint64(size) > directoryOffset)
            return fail(error, damaged());
        if (rawName.isEmpty() || rawName.contains('\0'))
            return fail(error, damaged());
        m_entries.push_back({name, data, qint64(size)});
        at = next;
    }
    return true;
}

QByteArray UsdzArchive::data(const QString &name) const
{
    // Names must match exactly, case included; of duplicates, the first in the directory wins.
    for (const Entry &entry : m_entries)
        if (entry.name == name)
            return data(entry);
    return {};
}

QByteArray UsdzArchive::data(const Entry &entry) const
{
    // Checked again here because a caller can pass an Entry it filled in itself.
    if (!m_map || entry.offset < 0 || entry.size < 0 || entry.offset + entry.size > m_size)
        return {};
    // An empty entry still differs from a missing one.
    if (entry.size == 0)
        return QByteArray("", 0);
    // Nothing is copied, and no zero byte ends the data: what follows is whatever the file holds
    // next.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(m_map + entry.offset), qsizetype(entry.size));
}
