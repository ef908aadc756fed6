// The media well of the layer effects: what it takes and what it tells, the restores from
// stored data and their single signal, drops, and library items.

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "panels/MediaView.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "store/LibraryBrowserController.h"
#include "support/MediaFixtures.h"

namespace mediaviewtest {
namespace {

// The well's notifications, in order.
struct Heard : QObject
{
    QStringList names;
    explicit Heard(const QObject *well)
    {
        for (const char *name : {"setupNewPlayerAsset", "clearAllVideoAssets"})
            NotificationCenter::defaultCenter().addObserver(this, QLatin1String(name), well,
                                                            [this, name](const Notification &) { names.append(QLatin1String(name)); });
    }
};

QString pictureFile(const QString &name, QColor colour = Qt::red)
{
    const QString path = MediaFixtures::directory() + QLatin1Char('/') + name;
    QImage picture(12, 8, QImage::Format_ARGB32);
    picture.fill(colour);
    picture.save(path);
    return path;
}

QString textFile(const QString &name)
{
    const QString path = MediaFixtures::directory() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a picture\n");
    return path;
}

// Counts the signals a restore gives.
struct Counted
{
    DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    int signalCount() const
    {
        int n = 0;
        while (semaphore->wait(0))
            ++n;
        return n;
    }
};

TEST(MediaView, TakingPicturesAndVideos)
{
    MediaView well;
    EXPECT_EQ(well.mediaType(), 0);
    EXPECT_TRUE(well.mediaURL().isEmpty());
    Heard heard(&well);

    // A picture onto an empty well: only "clearAllVideoAssets".
    const QString red = pictureFile(QStringLiteral("red.png"));
    EXPECT_TRUE(well.importMediaURL(QUrl::fromLocalFile(red)));
    EXPECT_EQ(heard.names, QStringList{"clearAllVideoAssets"});
    EXPECT_EQ(well.image().size(), QSize(12, 8));
    EXPECT_TRUE(well.mediaBookmarkData().isEmpty());

    // A video: its poster, no larger than 1280 × 720.
    heard.names.clear();
    EXPECT_TRUE(well.importMediaURL(QUrl::fromLocalFile(MediaFixtures::h264Aac1080p30())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return well.mediaType() == 1; }, 10000));
    EXPECT_TRUE(well.mediaAsset());
    EXPECT_EQ(well.image().size(), QSize(1280, 720));
    EXPECT_EQ(heard.names, QStringList{"setupNewPlayerAsset"});
    // The menu of a video well offers trimming and the player panel, titled as they stand
    // ("Trim & Edit...", no mnemonic).
    std::unique_ptr<QMenu> menu(well.makeItemMenu());
    EXPECT_EQ(menu->actions().size(), 3);
    for (const QAction *action : menu->actions())
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();

    // A picture over the video: cleared, then told there is no video now.
    heard.names.clear();
    well.importMediaURL(QUrl::fromLocalFile(red));
    EXPECT_EQ(heard.names, (QStringList{"clearAllVideoAssets", "setupNewPlayerAsset"}));
    EXPECT_EQ(well.mediaType(), 0);
    EXPECT_FALSE(well.mediaAsset());
    menu.reset(well.makeItemMenu());
    EXPECT_EQ(menu->actions().size(), 1);

    // A text file is taken without a word and changes nothing.
    heard.names.clear();
    EXPECT_TRUE(well.importMediaURL(QUrl::fromLocalFile(textFile(QStringLiteral("notes.txt")))));
    EXPECT_TRUE(heard.names.isEmpty());
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(red));
}

TEST(MediaView, RestoresSignalOnceWhateverHappens)
{
    MediaView well;
    // An unreadable picture and a missing one: one signal each, nothing taken.
    for (const QString &path : {textFile(QStringLiteral("broken.png")), QStringLiteral("/nonexistent/picture.png")}) {
        Counted c;
        well.setupImageAssetWithURL(QUrl::fromLocalFile(path), QByteArray("data"), c.semaphore);
        EXPECT_EQ(c.signalCount(), 1) << path.toStdString();
    }
    EXPECT_TRUE(well.mediaURL().isEmpty());

    // A video that cannot be used: one signal, once its loading is over.
    Counted unusable;
    ASSERT_TRUE(well.setupPlayerAssetWithURL(QUrl::fromLocalFile(MediaFixtures::truncated()), QByteArray("b"),
                                             unusable.semaphore));
    // The signal comes from the main thread's loop: wait for it without blocking that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return unusable.semaphore->wait(0); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(unusable.signalCount(), 0) << "exactly once";
    EXPECT_EQ(well.mediaType(), 0);

    // No asset can be made for a missing file: false, and no signal ever.
    Counted missing;
    EXPECT_FALSE(well.setupPlayerAssetWithURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/movie.mp4")),
                                              QByteArray("c"), missing.semaphore));
    QTest::qWait(50);
    EXPECT_EQ(missing.signalCount(), 0);

    // A good video keeps the bookmark it came with.
    Counted good;
    ASSERT_TRUE(well.setupPlayerAssetWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames()), QByteArray("d"),
                                             good.semaphore));
    ASSERT_TRUE(QTest::qWaitFor([&] { return well.mediaType() == 1; }, 10000));
    EXPECT_EQ(well.mediaBookmarkData(), QByteArray("d"));
    QTest::qWait(50);
    EXPECT_EQ(good.signalCount(), 1);
}

// A well the test drops on directly, as the platform's drag machinery would.
class DropWell : public MediaView
{
public:
    bool drop(const QList<QUrl> &urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        dropEvent(&event);
        return event.isAccepted();
    }
};

TEST(MediaView, DropsTakeTheFirstFileOnly)
{
    DropWell well;
    well.setAcceptsDraggedMedia(true);
    const auto drop = [&well](const QList<QUrl> &urls) { return well.drop(urls); };
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/picture.png"))})) << "a web link is no file";
    EXPECT_TRUE(well.mediaURL().isEmpty());
    const QString green = pictureFile(QStringLiteral("green.png"), Qt::green);
    EXPECT_TRUE(drop({QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(green)}));
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(green));
    // While the window's controls are off, nothing is taken.
    well.setAcceptsDraggedMedia(false);
    EXPECT_FALSE(drop({QUrl::fromLocalFile(pictureFile(QStringLiteral("blue.png"), Qt::blue))}));
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(green));
}

// A library whose folder holds one item: a thumbnail whose source is a picture elsewhere.
class Library : public LibraryBrowserController
{
public:
    QString folder;
    QHash<QString, QByteArray> index;
    QString getAppSupportMediaLibraryPath() const override { return folder; }
    QHash<QString, QByteArray> mediaURLs() const override { return index; }
};

TEST(MediaView, ALibraryItemLoadsItsSource)
{
    Library library;
    library.folder = MediaFixtures::directory() + QStringLiteral("/Media Library");
    QDir().mkpath(library.folder);
    const QString source = pictureFile(QStringLiteral("source.png"), Qt::yellow);
    QImage thumbnail(4, 4, QImage::Format_ARGB32);
    thumbnail.fill(Qt::gray);
    const QString item = library.folder + QStringLiteral("/mLibrary_0.png");
    thumbnail.save(item);
    library.index.insert(QStringLiteral("mLibrary_0.png"), BookmarkData::bookmarkDataWithURL(QUrl::fromLocalFile(source)));

    MediaView well;
    well.setLibraryBrowserController(&library);
    EXPECT_TRUE(well.importMediaURL(QUrl::fromLocalFile(item)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !well.mediaURL().isEmpty(); }, 10000));
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(source));
    EXPECT_EQ(well.image().size(), QSize(12, 8));

    // The same name elsewhere is a file of its own.
    const QString elsewhere = MediaFixtures::directory() + QStringLiteral("/mLibrary_0.png");
    thumbnail.save(elsewhere);
    well.importMediaURL(QUrl::fromLocalFile(elsewhere));
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(elsewhere));
}

} // namespace
} // namespace mediaviewtest
