/*
 * Checks which picture stands for each kind of library item: a frame for a video, a cover or icon
 * for audio, a named tile for a table and a rendered snapshot for a 3D object. Small media are
 * generated with ffmpeg or written as text, passed to the controller's static picture functions,
 * and judged by size and by a few sample pixels. The audio and table tests then import the same
 * files through a window, to see that the pictures reach the library folder as numbered TIFFs.
 */
#include "LibraryTestSupport.h"

#include <QtEndian>

#include "platform/foundation/AppIdentity.h"
#include "platform/image/FileTypeIcons.h"
#include "platform/media/URLAsset.h"
#include "support/MediaFixtures.h"

namespace {

// The value of TIFF tag 259 (compression) of the first directory; 0 when there is none.
int compressionTag(const QByteArray &tiff)
{
    // The header takes 8 bytes, with the offset of the first directory in the last four. Only
    // little-endian files, marked "II", are read; a big-endian one gives 0.
    if (tiff.size() < 8 || !tiff.startsWith("II"))
        return 0;
    const auto *bytes = reinterpret_cast<const uchar *>(tiff.constData());
    const quint32 ifd = qFromLittleEndian<quint32>(bytes + 4);
    if (ifd + 2 > quint32(tiff.size()))
        return 0;
    // The directory starts with a two-byte count, followed by entries of 12 bytes. With the
    // directory at 8, entry 0 is at 10 and entry 1 at 22.
    const quint16 count = qFromLittleEndian<quint16>(bytes + ifd);
    for (quint16 i = 0; i < count && ifd + 2 + 12 * (i + 1) <= quint32(tiff.size()); ++i) {
        const uchar *entry = bytes + ifd + 2 + 12 * i;
        // An entry holds the tag at 0, the type at 2, the count at 4 and the value at 8. A single
        // short is stored in the value field itself, so no offset has to be followed.
        if (qFromLittleEndian<quint16>(entry) == 259)
            return qFromLittleEndian<quint16>(entry + 8);
    }
    return 0;
}

// A tiny H.264 movie of coloured spans: each (colour, seconds) in turn, at 5 frames a second.
QString spans(const QString &path, const QList<std::pair<QString, double>> &parts, const QString &size = "64x48")
{
    QStringList args;
    QString filter;
    // Each part becomes an input of its own. Two parts give the filter
    // "[0:v][1:v]concat=n=2:v=1:a=0[v]", whose output [v] is the stream that is encoded.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        args << "-f" << "lavfi" << "-i"
             << QStringLiteral("color=c=%1:s=%2:r=5:d=%3").arg(parts[i].first, size).arg(parts[i].second);
        filter += QStringLiteral("[%1:v]").arg(i);
    }
    filter += QStringLiteral("concat=n=%1:v=1:a=0[v]").arg(parts.size());
    args << "-filter_complex" << filter << "-map" << "[v]" << "-c:v" << "libx264" << "-preset" << "ultrafast"
         << "-pix_fmt" << "yuv420p" << path;
    // An empty string reports that ffmpeg failed, so callers check for it before using the path.
    return MediaFixtures::runFfmpeg(args) ? path : QString();
}

QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST_F(LibraryFixture, VideosArePicturedByTheirFrameAtTheEndOrAtTenSeconds)
{
    struct Case {
        const char *name;
        QList<std::pair<QString, double>> parts;
        QString size;
        QSize picture;
        Qt::GlobalColor colour;
    };
    // Green marks the right moment. The short movie lasts 4 seconds and is green only from 3.6 on,
    // so an early frame would be red. The long one lasts 120 seconds and is green from 9 to 11, so
    // a frame near 10 is green, while one from the start is red and one from the end blue. The
    // last case shows a large frame being halved to 1920x1080.
    const QList<Case> cases = {
        {"short.mp4", {{"red", 3.6}, {"lime", 0.4}}, "64x48", {64, 48}, Qt::green},
        {"long.mp4", {{"red", 9.0}, {"lime", 2.0}, {"blue", 109.0}}, "64x48", {64, 48}, Qt::green},
        {"uhd.mp4", {{"lime", 0.2}}, "3840x2160", {1920, 1080}, Qt::green},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString movie = spans(source(c.name), c.parts, c.size);
        ASSERT_FALSE(movie.isEmpty());
        const QImage picture = LibraryBrowserController::videoPictureForAsset(URLAsset::create(QUrl::fromLocalFile(movie)));
        EXPECT_EQ(picture.size(), c.picture);
        const QColor seen = centre(picture);
        const QColor wanted(c.colour);
        // The colours pass through lossy YUV video, so they come back near the wanted values
        // rather than equal to them.
        EXPECT_NEAR(seen.red(), wanted.red(), 40);
        EXPECT_NEAR(seen.green(), wanted.green(), 40);
        EXPECT_NEAR(seen.blue(), wanted.blue(), 40);
    }
    // A turned video is pictured upright; an unreadable one by the MPEG-4 icon.
    const QImage turned =
        LibraryBrowserController::videoPictureForAsset(URLAsset::create(QUrl::fromLocalFile(MediaFixtures::portrait())));
    EXPECT_EQ(turned.size(), QSize(120, 160));
    const QImage none = LibraryBrowserController::videoPictureForAsset(
        URLAsset::create(QUrl::fromLocalFile(MediaFixtures::randomBytes())));
    EXPECT_EQ(none, LibraryBrowserController::movieFileIcon());
    EXPECT_EQ(none.size(), QSize(512, 512));
}

TEST(LibraryIcons, TheMovieAndAudioIconsAreThePicturesMadeAtBuildTime)
{
    // Each icon is its build-time resource (not the plain sheet drawn when that is missing),
    // the two differ, and every type of a kind gets its kind's icon.
    const struct
    {
        QImage icon;
        const char *resource;
        QStringList types;
    } kinds[] = {{LibraryBrowserController::movieFileIcon(), "movieFile.png", {"mp4", "MOV", "m4v"}},
                 {LibraryBrowserController::audioFileIcon(), "audioFile.png", {"m4a", "MP3", "wav"}}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.resource);
        const QString path = AppIdentity::pathForResource(QString::fromLatin1(kind.resource));
        ASSERT_FALSE(path.isEmpty());
        // Comparing two QImages takes in their format too, so the resource is converted to the
        // icon's format first.
        EXPECT_EQ(kind.icon, QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        for (const QString &type : kind.types)
            EXPECT_EQ(FileTypeIcons::iconForFileType(type, 512), kind.icon) << type.toStdString();
    }
    EXPECT_NE(kinds[0].icon, kinds[1].icon);
    // A type of neither kind gets a null image, not one of the two icons.
    EXPECT_TRUE(FileTypeIcons::iconForFileType(QStringLiteral("txt"), 512).isNull());
}

TEST_F(LibraryFixture, AudioIsPicturedByItsFirstCoverElseTheM4AIcon)
{
    // The covers are 64x64 and red, so neither can be mistaken for the 512x512 icon that is used
    // when there is no cover.
    for (const QString &file : {MediaFixtures::mp3WithApic(), MediaFixtures::m4aWithCover()}) {
        SCOPED_TRACE(file.toStdString());
        const QList<QImage> artworks = LibraryBrowserController::artworksForAsset(URLAsset::create(QUrl::fromLocalFile(file)));
        ASSERT_FALSE(artworks.isEmpty());
        EXPECT_EQ(artworks.first().size(), QSize(64, 64));
        EXPECT_GT(centre(artworks.first()).red(), 240);
    }
    const QString bare = source("bare.m4a");
    ASSERT_TRUE(MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "aac", bare}));
    const QList<QImage> icon = LibraryBrowserController::artworksForAsset(URLAsset::create(QUrl::fromLocalFile(bare)));
    ASSERT_EQ(icon.size(), 1);
    EXPECT_EQ(icon.first(), LibraryBrowserController::audioFileIcon());

    // Imported, the cover becomes the item's LZW TIFF.
    TestLibrary window(home.path());
    ASSERT_TRUE(window.setupMediaURLs(urls({MediaFixtures::m4aWithCover(), bare})));
    ASSERT_EQ(window.mediaObjects().size(), 2);
    EXPECT_EQ(window.mediaObjects().first()->mediaType, MediaImage::Audio);
    QFile tiff(libraryFile("mLibrary_0.tiff"));
    ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
    // In TIFF, compression 5 is LZW.
    EXPECT_EQ(compressionTag(tiff.readAll()), 5);
    EXPECT_EQ(QImage(libraryFile("mLibrary_0.tiff")).size(), QSize(64, 64));
    // The file without a cover comes second, so it has number 1 and the size of the audio icon.
    EXPECT_EQ(QImage(libraryFile("mLibrary_1.tiff")).size(), QSize(512, 512));
}

TEST_F(LibraryFixture, TablesAreTilesWithTheirNameAndObjectsA3DSnapshot)
{
    // The contents are not read: any file with the extension, in any case, is a table.
    const QString upper = textFile("LUT.CUBE", "anything");
    QDir().mkpath(source("other"));
    // Same name, but another folder and an extension in another case: equal tiles mean that
    // neither shows in the picture.
    const QString twin = QDir(source("other")).filePath("LUT.cube");
    QFile::copy(upper, twin);
    const QImage tile = LibraryBrowserController::newImageForLUT(QUrl::fromLocalFile(upper));
    EXPECT_EQ(tile.size(), QSize(200, 200));
    EXPECT_EQ(tile, LibraryBrowserController::newImageForLUT(QUrl::fromLocalFile(twin)));
    // White text at the centre, the gradient's dark grey in the corner.
    bool white = false;
    // Where the strokes of the letters fall depends on the font, so 40 columns of the middle row
    // are searched for one light pixel.
    for (int x = 80; x < 120 && !white; ++x)
        white = tile.pixelColor(x, 100).lightness() > 200;
    EXPECT_TRUE(white);
    // 0.18 * 255 is 45.9, which rounds to 46.
    EXPECT_EQ(tile.pixelColor(0, 0).red(), qRound(0.18 * 255));

    const QString triangle = textFile("tri.obj", "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n");
    TestLibrary window(home.path());
    ASSERT_TRUE(window.setupMediaURLs(urls({upper, triangle})));
    ASSERT_EQ(window.mediaObjects().size(), 2);
    EXPECT_EQ(window.mediaObjects().at(0)->mediaType, MediaImage::LookUpTable);
    EXPECT_EQ(window.mediaObjects().at(1)->mediaType, MediaImage::Object3D);
    // The table was imported first and holds number 0, so the object's picture is number 1.
    const QImage snapshot(libraryFile("mLibrary_1.tiff"));
    EXPECT_EQ(snapshot.size(), QSize(200, 200));
    // Lit by white ambient light: the middle of the triangle is drawn, the corner is not.
    EXPECT_GT(snapshot.pixelColor(100, 110).alpha(), 200);
    EXPECT_EQ(snapshot.pixelColor(2, 2).alpha(), 0);
}
