// The audio well: which files it takes and what it shows for them, the single signal of its
// bookmark loads, drops, and media library items.

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>

#include "panels/MusicView.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "store/LibraryBrowserController.h"
#include "support/MediaFixtures.h"

namespace musicviewtest {
namespace {

// Loads generated and fixture files into an audio well and checks what it then holds, shows and
// announces. Loading goes on after the call returns, so the tests keep the event loop running with
// QTest::qWaitFor until the URL, a semaphore or a list changes; where nothing should happen, they
// wait a fixed time and look again. Heard counts the notifications of one well, DropWell feeds it
// drag and drop events directly, and Library supplies a folder and bookmarks from memory. The
// sound fixtures are made once by ffmpeg and shared by the tests.
struct Heard : QObject
{
    // Never reset, so expected values add up over a test: 1 after the first load, 4 after the
    // fourth.
    int count = 0;
    explicit Heard(const QObject *well)
    {
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("setupNewPlayerAsset"), well,
                                                        [this](const Notification &) { ++count; });
    }
};

// Only composes the path and creates nothing. The name may contain a subfolder, which must exist
// before something is saved there.
QString file(const QString &name)
{
    return MediaFixtures::directory() + QLatin1Char('/') + name;
}

// The format follows from the suffix of the name. An existing file of that name is overwritten.
QString picture(const QString &name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(file(name));
    return file(name);
}

// 2 s of a tone without pictures.
QString plainSound()
{
    // The static is initialised on the first call, so ffmpeg runs once per process. If it fails,
    // the empty string is remembered too.
    static const QString path = [] {
        const QString p = file(QStringLiteral("plain-tone.wav"));
        return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=2", p})
                   ? p
                   : QString();
    }();
    return path;
}

// An mp3 with two attached pictures: 16 × 8 first, 8 × 8 second.
QString mp3WithTwoPictures()
{
    // The two pictures differ in size so that a test can tell which one the well shows. The -map
    // options fix their order after the tone: input 1, the red 16 × 8 one, then input 2.
    static const QString path = [] {
        const QString p = file(QStringLiteral("two-pictures.mp3"));
        const QString first = picture(QStringLiteral("first.png"), QSize(16, 8), Qt::red);
        const QString second = picture(QStringLiteral("second.png"), QSize(8, 8), Qt::blue);
        return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=1", "-i", first, "-i",
                                         second, "-map", "0:a", "-map", "1", "-map", "2", "-c:a", "libmp3lame",
                                         "-c:v", "png", "-id3v2_version", "3", "-disposition:v", "attached_pic", p})
                   ? p
                   : QString();
    }();
    return path;
}

QString textFile()
{
    const QString path = file(QStringLiteral("words.txt"));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write("no sound here\n");
    return path;
}

// Waits for the well's load of `path` to end; true when it took the file.
bool load(MusicView &well, const QString &path)
{
    // A refusal is known at once, so there is nothing to wait for.
    if (!well.importAudioURL(QUrl::fromLocalFile(path)))
        return false;
    // The URL changing to `path` marks the end of the load. Had the well held `path` already, the
    // wait would end immediately, so successive loads need different files.
    return QTest::qWaitFor([&] { return well.mediaURL() == QUrl::fromLocalFile(path); }, 10000);
}

TEST(MusicView, TakesPlayableFilesWithSoundAndShowsTheirFirstPicture)
{
    MusicView well;
    Heard heard(&well);

    // Sound without artwork: the audio-file icon.
    ASSERT_TRUE(load(well, plainSound()));
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(well.image().size(), QSize(512, 512));
    EXPECT_EQ(well.mediaType(), 0);
    EXPECT_TRUE(well.mediaBookmarkData().isEmpty());
    ASSERT_TRUE(well.mediaAsset());
    EXPECT_EQ(well.mediaAsset()->URL(), QUrl::fromLocalFile(plainSound()));

    // Two ID3 pictures: the first; an MP4 cover.
    ASSERT_TRUE(load(well, mp3WithTwoPictures()));
    EXPECT_EQ(well.image().size(), QSize(16, 8));
    ASSERT_TRUE(load(well, MediaFixtures::m4aWithCover()));
    // Asks only that the 512 × 512 icon has given way to the cover, whatever size the cover has.
    EXPECT_NE(well.image().size(), QSize(512, 512));

    // A movie with sound is music too.
    ASSERT_TRUE(load(well, MediaFixtures::h264Aac1080p30()));
    EXPECT_EQ(heard.count, 4);

    // A movie without sound: the well stays as it was and tells nothing.
    const QUrl before = well.mediaURL();
    // True means only that loading began; the missing sound is found later and leaves the well
    // unchanged.
    EXPECT_TRUE(well.importAudioURL(QUrl::fromLocalFile(MediaFixtures::noAudio())));
    // No change is expected, so there is no condition to wait for; the fixed time gives a wrong
    // update the chance to show.
    QTest::qWait(300);
    EXPECT_EQ(well.mediaURL(), before);
    EXPECT_EQ(heard.count, 4);

    // A file that is neither sound nor movie is refused.
    EXPECT_FALSE(well.importAudioURL(QUrl::fromLocalFile(textFile())));
    EXPECT_EQ(well.mediaURL(), before);
}

TEST(MusicView, BookmarkLoadsSignalOnceWheneverTheyStart)
{
    MusicView well;
    // Takes the pending signals one by one without blocking and so leaves the semaphore at zero.
    const auto count = [](const DispatchSemaphoreRef &semaphore) {
        int n = 0;
        while (semaphore->wait(0))
            ++n;
        return n;
    };
    // Taken, refused for want of sound, and a damaged file: one signal each, after the load.
    const QList<std::pair<QString, bool>> cases{
        {plainSound(), true}, {MediaFixtures::noAudio(), false}, {MediaFixtures::truncated(), false}};
    // One well serves all cases in order, so the tone from the first is still loaded when the
    // silent and the damaged file are tried.
    for (const auto &[path, taken] : cases) {
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
        const QUrl url = QUrl::fromLocalFile(path);
        ASSERT_TRUE(well.setupPlayerAssetWithURL(url, QByteArray("mark"), semaphore)) << path.toStdString();
        // Polls with wait(0), since a blocking wait would stop the event loop here. The successful
        // poll uses up the signal, which is why the count afterwards must be 0 and not 1.
        ASSERT_TRUE(QTest::qWaitFor([&] { return semaphore->wait(0); }, 10000)) << path.toStdString();
        QTest::qWait(50);
        EXPECT_EQ(count(semaphore), 0) << "exactly once: " << path.toStdString();
        // For the two files not taken, the URL is still that of the tone.
        EXPECT_EQ(well.mediaURL() == url, taken) << path.toStdString();
    }
    EXPECT_EQ(well.mediaBookmarkData(), QByteArray("mark")) << "kept from a stored set";

    // No asset at all: false, and never a signal.
    const DispatchSemaphoreRef missing = DispatchSemaphore::create(0);
    // The return value tells the caller whether to expect a signal: after false, waiting on the
    // semaphore would never end.
    EXPECT_FALSE(well.setupPlayerAssetWithURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/song.mp3")),
                                              QByteArray("x"), missing));
    QTest::qWait(50);
    EXPECT_EQ(count(missing), 0);
}

// Calls the protected event handlers in the order Qt does, enter before drop, so the well has
// settled its drag operation by the time the drop arrives.
class DropWell : public MusicView
{
public:
    bool drop(const QList<QUrl> &urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        dragEnterEvent(&enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted event can only be the work of dropEvent.
        event.ignore();
        dropEvent(&event);
        return event.isAccepted();
    }
};

TEST(MusicView, DropsTakeTheFirstFileWhileTheControlsAreOn)
{
    DropWell well;
    // A new well takes no drops until setAcceptsDraggedMedia(true) is called.
    EXPECT_FALSE(well.drop({QUrl::fromLocalFile(plainSound())})) << "controls off";
    EXPECT_EQ(well.dragOperation(), MusicView::DragOperationNone);
    well.setAcceptsDraggedMedia(true);
    EXPECT_FALSE(well.drop({QUrl::fromLocalFile(textFile())}));
    // The web link comes first in the list but is passed over; the first local file counts.
    EXPECT_TRUE(well.drop({QUrl(QStringLiteral("https://example.org/a.mp3")), QUrl::fromLocalFile(plainSound())}));
    EXPECT_EQ(well.dragOperation(), MusicView::DragOperationCopy);
    // The drop is accepted before the file has loaded, so the URL has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !well.mediaURL().isEmpty(); }, 10000));
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(plainSound()));
    EXPECT_EQ(MusicView::borderColorForType(0), QColor::fromRgbF(0.02f, 0.55f, 0.81f));
    EXPECT_EQ(MusicView::borderColorForType(3), QColor::fromRgbF(0.94f, 0.12f, 0.22f));
}

class Library : public LibraryBrowserController
{
public:
    QString folder;
    QHash<QString, QByteArray> index;
    // Keeps each renewed bookmark with its path for the test to read; the index itself stays
    // unchanged.
    QList<std::pair<QByteArray, QString>> renewed;
    QString getAppSupportMediaLibraryPath() const override { return folder; }
    QHash<QString, QByteArray> mediaURLs() const override { return index; }
    void updatePathsDataWithUpdatedBookmarkData(const QByteArray &data, const QString &path) override
    {
        renewed.append({data, path});
    }
};

TEST(MusicView, ALibraryItemLoadsItsSourceAndRenewsAStaleBookmark)
{
    Library library;
    library.folder = file(QStringLiteral("Media Library"));
    // The folder has to exist before the thumbnail is saved into it, as saving an image makes no
    // folders.
    QDir().mkpath(library.folder);
    const QString source = file(QStringLiteral("library-source.wav"));
    // QFile::copy does not overwrite, so a file left by an earlier run would make the copy fail.
    QFile::remove(source);
    ASSERT_TRUE(QFile::copy(plainSound(), source));
    const QByteArray bookmark = BookmarkData::bookmarkDataWithURL(QUrl::fromLocalFile(source));
    // The source replaced at its path: the bookmark still leads there but is stale.
    QFile::remove(source);
    ASSERT_TRUE(QFile::copy(plainSound(), source));
    const QString item = library.folder + QStringLiteral("/mLibrary_3.png");
    picture(QStringLiteral("Media Library/mLibrary_3.png"), QSize(4, 4), Qt::gray);
    // The key is the bare file name, without the folder.
    library.index.insert(QStringLiteral("mLibrary_3.png"), bookmark);

    MusicView well;
    well.setLibraryBrowserController(&library);
    EXPECT_TRUE(well.importAudioURL(QUrl::fromLocalFile(item)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !well.mediaURL().isEmpty(); }, 10000));
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(source));
    // Waited for separately, as the renewal need not have arrived when the URL changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.renewed.isEmpty(); }, 10000));
    // The renewal is filed under the library item's path, not under that of the source it leads
    // to.
    EXPECT_EQ(library.renewed.first().second, item);
    EXPECT_EQ(well.mediaBookmarkData(), library.renewed.first().first);

    // A sound of the same name elsewhere is a file of its own.
    const QString elsewhere = file(QStringLiteral("mLibrary_3.wav"));
    QFile::remove(elsewhere);
    ASSERT_TRUE(QFile::copy(plainSound(), elsewhere));
    // The index knows this name too, yet the file lies outside the library folder, so the well
    // must load it directly; the empty bookmark below confirms that.
    library.index.insert(QStringLiteral("mLibrary_3.wav"), bookmark);
    ASSERT_TRUE(load(well, elsewhere));
    EXPECT_TRUE(well.mediaBookmarkData().isEmpty());
}

} // namespace
} // namespace musicviewtest
