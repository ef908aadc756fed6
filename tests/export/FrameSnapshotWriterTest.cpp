// Snapshots of the shown frame: which frame is written, its TIFF with LZW compression, the
// free names in "Snapshots", a chosen file shown in the file manager, and nothing before a
// frame is shown.
#include "export/FrameSnapshotWriter.h"

#include "ExportTestSupport.h"
#include "support/FakePreviewFrames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstring>

namespace framesnapshotwritertest {

using namespace exporttest;

// The value of one tag of a little-endian TIFF's first directory; -1 without it.
long tiffTag(const QByteArray &tiff, int tag)
{
    // The eight-byte header is the mark II, the number 42 (the character *) and the offset of the
    // first directory, read from byte 4 below.
    if (tiff.size() < 8 || !tiff.startsWith("II*"))
        return -1;
    // char may be signed, so each byte goes through uint8_t; otherwise 0xFF would become -1 and
    // spoil the byte joined to it.
    auto u16 = [&](int at) { return int(uint8_t(tiff[at])) | int(uint8_t(tiff[at + 1])) << 8; };
    auto u32 = [&](int at) { return long(u16(at)) | long(u16(at + 2)) << 16; };
    const int ifd = int(u32(4));
    if (ifd + 2 > tiff.size())
        return -1;
    const int count = u16(ifd);
    // Entries are 12 bytes each after a two-byte count: with the directory at 8, entry 1 covers
    // bytes 22 to 33. The second condition ends the search where a cut-off file ends.
    for (int i = 0; i < count && ifd + 2 + i * 12 + 12 <= tiff.size(); ++i) {
        const int entry = ifd + 2 + i * 12;
        // Type 3 is a 16-bit value, which lies in the first two bytes of the four-byte value
        // field; other types are read as 32 bits.
        if (u16(entry) == tag)
            return u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
    }
    return -1;
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FrameSnapshotWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // solidFrame takes blue, green, red: the held frame is red and the drawing green, at
        // different sizes, so a written file shows which one it came from.
        preview.original = solidFrame(64, 36, 0, 0, 255);
        preview.drawing = solidFrame(32, 18, 0, 255, 0);
    }

    QTemporaryDir dir;
    FakePreviewFrames preview;
    EffectChain chain;
    QStringList revealed;
    // Declared last because members are built in order, and the writer is given the preview, the
    // chain and the folder.
    FrameSnapshotWriter writer{preview, chain, [this] { return dir.path(); },
                               [this](const QString &path) { revealed << path; }};
};

TEST_F(FrameSnapshotWriterTest, TheChainDecidesWhichFrameIsWritten)
{
    // An empty chain: the held frame at its own size.
    const QUrl plain = writer.writeFrameToSnapshot();
    ASSERT_TRUE(plain.isLocalFile());
    EXPECT_EQ(preview.rerenders, 1);
    QImage image(plain.toLocalFile());
    EXPECT_EQ(image.size(), QSize(64, 36));
    EXPECT_EQ(qRed(image.pixel(5, 5)), 255);

    // Any entry, a paused one too: the preview's rendering at the preview size.
    chain.appendEntry(entryOf(std::make_shared<RecordingEffect>(QStringLiteral("PlainEffect"), nullptr), 0, 1, 0, 0, false));
    const QUrl drawn = writer.writeFrameToSnapshot();
    image = QImage(drawn.toLocalFile());
    EXPECT_EQ(image.size(), QSize(32, 18));
    EXPECT_EQ(qGreen(image.pixel(5, 5)), 255);
    EXPECT_EQ(tiffTag(read(drawn.toLocalFile()), 259), 5) << "LZW compression";
}

TEST_F(FrameSnapshotWriterTest, NamesAreTakenByAnythingAlreadyThere)
{
    const QDir folder(dir.path());
    auto touch = [&](const char *name) { QFile f(folder.filePath(QString::fromLatin1(name))); return f.open(QIODevice::WriteOnly); };
    EXPECT_EQ(QFileInfo(FrameSnapshotWriter::freeSnapshotPath(dir.path())).fileName(), QStringLiteral("snapshot.tiff"));
    ASSERT_TRUE(touch("snapshot.tiff"));
    EXPECT_EQ(QFileInfo(FrameSnapshotWriter::freeSnapshotPath(dir.path())).fileName(), QStringLiteral("snapshot_1.tiff"));
    // Number 2 is taken while 1 is free, and the gap is still chosen: the lowest free number
    // counts, not the highest plus one.
    ASSERT_TRUE(touch("snapshot_2.tiff"));
    EXPECT_EQ(QFileInfo(FrameSnapshotWriter::freeSnapshotPath(dir.path())).fileName(), QStringLiteral("snapshot_1.tiff"));
    // A folder takes a name just as a file does, so with 1 and 2 gone the next is 3.
    ASSERT_TRUE(folder.mkdir(QStringLiteral("snapshot_1.tiff")));
    EXPECT_EQ(QFileInfo(FrameSnapshotWriter::freeSnapshotPath(dir.path())).fileName(), QStringLiteral("snapshot_3.tiff"));
    // The file written is never one already there.
    const QUrl written = writer.writeFrameToSnapshot();
    EXPECT_EQ(written.fileName(), QStringLiteral("snapshot_3.tiff"));
    // Still empty, as touch left it.
    EXPECT_TRUE(read(folder.filePath(QStringLiteral("snapshot.tiff"))).isEmpty());
}

TEST_F(FrameSnapshotWriterTest, AChosenFileIsTiffWhateverItsNameAndIsShown)
{
    const QString path = QDir(dir.path()).filePath(QStringLiteral("frame.png"));
    writer.writeFrameToURL(QUrl::fromLocalFile(path));
    EXPECT_TRUE(read(path).startsWith("II*"));
    // The suffix says png, yet the reader settles on the format by the content.
    EXPECT_EQ(QImageReader(path).format(), QByteArray("tiff"));
    EXPECT_EQ(revealed, QStringList{path});

    // An unwritable place: nothing shown.
    revealed.clear();
    writer.writeFrameToURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent-folder/frame.tiff")));
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(FrameSnapshotWriterTest, NothingIsWrittenBeforeAFrameIsShown)
{
    preview.original.reset();
    preview.drawing.reset();
    EXPECT_TRUE(writer.writeFrameToSnapshot().isEmpty());
    writer.writeFrameToURL(QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("none.tiff"))));
    // Hidden entries are listed too, so a leftover temporary file with a dot name would also fail
    // the test.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(revealed.isEmpty());
}

} // namespace framesnapshotwritertest
