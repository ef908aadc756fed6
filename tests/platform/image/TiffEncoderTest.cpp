// LZW TIFF pictures: the bytes decode to the same pixels, say LZW in their compression
// tag, and a failed write leaves the file that was there.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/image/TiffEncoder.h"

namespace tiffencodertest {

// The factors keep each channel in range at the far corner: 36 * 7 = 252, 20 * 12 = 240 and 56 * 4
// = 224.
QImage gradient()
{
    QImage image(37, 21, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 12, (x + y) * 4, 255));
    return image;
}

// The value of tag 259 (compression) in the first directory of a TIFF file; -1 when absent.
int compressionTag(const QByteArray &tiff)
{
    // A TIFF header is 8 bytes: the byte order mark, a magic number and the offset of the first
    // directory.
    if (tiff.size() < 8)
        return -1;
    // All later numbers in the file follow the byte order named here, so both readers depend on
    // this flag.
    const bool little = tiff.startsWith("II");
    auto u16 = [&](qsizetype at) -> quint32 {
        const auto *p = reinterpret_cast<const uchar *>(tiff.constData() + at);
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    auto u32 = [&](qsizetype at) -> quint32 {
        const auto *p = reinterpret_cast<const uchar *>(tiff.constData() + at);
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    const qsizetype directory = u32(4);
    if (directory + 2 > tiff.size())
        return -1;
    const quint32 count = u16(directory);
    for (quint32 i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count, so entry 1 begins 14 bytes into the
        // directory.
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        // Checked before the entry is read, so a truncated file gives -1 instead of a read past
        // the end.
        if (entry + 12 > tiff.size())
            return -1;
        if (u16(entry) == 259)
            return int(u16(entry + 8)); // a SHORT value sits in the entry itself
    }
    return -1;
}

// The bytes are taken by value because QBuffer needs an array it can point to until the read is
// done. The result is converted to ARGB32, as QImage's comparison also takes the format into
// account.
QImage decode(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

} // namespace tiffencodertest

TEST(TiffEncoder, EncodesLosslesslyWithLzwCompression)
{
    const QImage image = tiffencodertest::gradient();
    const QByteArray bytes = TiffEncoder::encode(image);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("II*") || bytes.startsWith("MM"));
    EXPECT_EQ(tiffencodertest::compressionTag(bytes), 5);
    EXPECT_EQ(tiffencodertest::decode(bytes), image);
}

TEST(TiffEncoder, NullPictureFailsWithAReason)
{
    QString error;
    EXPECT_TRUE(TiffEncoder::encode(QImage(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(TiffEncoder, FileWritesReplaceWholeOrLeaveTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thumbnail.tiff"));
    ASSERT_TRUE(TiffEncoder::writeToFile(tiffencodertest::gradient(), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    EXPECT_EQ(tiffencodertest::decode(first), tiffencodertest::gradient());

    QString error;
    // The null picture cannot be encoded, so this write must fail without truncating the picture
    // already at the path.
    EXPECT_FALSE(TiffEncoder::writeToFile(QImage(), path, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
    file.close();

    EXPECT_FALSE(TiffEncoder::writeToFile(tiffencodertest::gradient(), dir.filePath(QStringLiteral("no/such/folder/a.tiff")), &error));
    // Listing the directory also shows that neither failed write left a temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("thumbnail.tiff")});
}
