#include "LibraryTestSupport.h"

#include <QMimeData>

#include "composition/VideoCompositionController.h"
#include "controls/Alert.h"
#include "composition/VideoImage.h"
#include "platform/foundation/BookmarkData.h"
#include "store/DocumentWindow.h"
#include "store/VideoViewDrops.h"
#include "support/MediaFixtures.h"
#include "support/NamedPipe.h"

namespace videoviewdropstest {

// A window that records what the drops open or add; the rest of it is idle and empty.
class FakeWindow : public DocumentWindow
{
public:
    QStringList calls;
    QByteArray bookmark;
    bool player() const override { return false; }
    QUrl projectDocumentURL() const override { return {}; }
    void documentDidSaveToURL(const QUrl &) override {}
    void previewThumbnails() override {}
    void addMenuAnimatedCompositingFilter(const QUrl &url) override { calls << "picture " + url.fileName(); }
    void addMenuLUTFilter(const QUrl &url) override { calls << "table " + url.fileName(); }
    void addMenuObject3DFilter(const QUrl &url) override { calls << "object " + url.fileName(); }
    void openFirstMediumWithURL(const QUrl &url, const QByteArray &data) override
    {
        calls << "medium " + url.fileName();
        bookmark = data;
    }
    void openProjectWithURL(const QUrl &url) override { calls << "project " + url.fileName(); }
};

class FakeClips : public VideoCompositionController
{
public:
    QList<QVariantList> added;
    bool addVideo(const QVariantList &request) override
    {
        added << request;
        return true;
    }
    void holdClip() { setVideoImages({std::make_shared<VideoImage>()}); }
};

class DropsFixture : public LibraryFixture
{
protected:
    DropsFixture() : library(home.path()), drops(window, &clips, &library)
    {
        clips.setVideoControllerAcceptsMouseEvents(true);
    }
    bool drop(const QString &path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        return drops.performDragOperation(&data);
    }
    FakeWindow window;
    FakeClips clips;
    TestLibrary library;
    VideoViewDrops drops;
};

TEST_F(DropsFixture, OntoClipsAFileBecomesAnEffectOrAClipByItsKind)
{
    clips.holdClip();
    const QString movie = MediaFixtures::noAudio();
    ASSERT_TRUE(library.setupMediaURLs(urls({picture("logo.png"), movie, MediaFixtures::m4aWithCover(),
                                              textFile("Warm.cube"), textFile("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")})));
    struct Case {
        QString file;
        QString call; // empty: added as a clip
    };
    const QList<Case> cases = {
        {picture("SHOT.PNG"), "picture SHOT.PNG"},
        {textFile("LOOK.CUBE"), "table LOOK.CUBE"},
        {textFile("model.GLB", "glTF"), "object model.GLB"},
        {textFile("scene.usdz", "x"), "object scene.usdz"},
        {libraryFile("mLibrary_0.png"), "picture mLibrary_0.png"},
        {libraryFile("mLibrary_3.tiff"), "table mLibrary_3.tiff"},
        {libraryFile("mLibrary_4.tiff"), "object mLibrary_4.tiff"},
        // A movie's or a sound's picture goes in as its source would: as a clip.
        {libraryFile("mLibrary_1.tiff"), ""},
        {libraryFile("mLibrary_2.tiff"), ""},
        {movie, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        window.calls.clear();
        clips.added.clear();
        EXPECT_TRUE(drop(c.file));
        if (c.call.isEmpty()) {
            EXPECT_TRUE(window.calls.isEmpty());
            ASSERT_EQ(clips.added.size(), 1);
            EXPECT_EQ(clips.added.first(), (QVariantList{QUrl::fromLocalFile(c.file), false, false}));
        } else {
            EXPECT_EQ(window.calls, QStringList({c.call}));
            EXPECT_TRUE(clips.added.isEmpty());
        }
    }
}

TEST_F(DropsFixture, ABusyClipListRefusesDropsOntoClipsButAnEmptyWindowTakesThem)
{
    const QString movie = MediaFixtures::noAudio();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(movie)});
    clips.setVideoCompositionIsWorking(true);
    EXPECT_EQ(drops.draggingEntered(&data), Qt::CopyAction);
    EXPECT_TRUE(drops.performDragOperation(&data));
    EXPECT_EQ(window.calls, QStringList({"medium " + QFileInfo(movie).fileName()}));

    clips.holdClip();
    EXPECT_FALSE(drops.performDragOperation(&data));
    clips.setVideoCompositionIsWorking(false);
    clips.setVideoControllerAcceptsMouseEvents(false);
    EXPECT_EQ(drops.draggingEntered(&data), Qt::IgnoreAction);
    EXPECT_EQ(drops.draggingUpdated(&data), Qt::IgnoreAction);
    EXPECT_FALSE(drops.performDragOperation(&data));
    EXPECT_EQ(window.calls.size(), 1);
    EXPECT_TRUE(clips.added.isEmpty());

    // No file on the drag: refused.
    QMimeData text;
    text.setText("words");
    clips.setVideoControllerAcceptsMouseEvents(true);
    EXPECT_EQ(drops.draggingEntered(&text), Qt::IgnoreAction);
    EXPECT_FALSE(drops.performDragOperation(&text));
}

TEST_F(DropsFixture, IntoAnEmptyWindowALibraryPictureOpensItsSourceAndAProjectOpensAsTheProject)
{
    const QString movie = MediaFixtures::noAudio();
    const QString copy = source("Clip.MOV");
    ASSERT_TRUE(QFile::copy(movie, copy));
    ASSERT_TRUE(library.setupMediaURLs(urls({copy, picture("still.png")})));

    // The movie's picture opens the movie, with the library's bookmark, renewed when stale.
    ASSERT_TRUE(QFile::rename(copy, source("Moved.MOV")));
    EXPECT_TRUE(drop(libraryFile("mLibrary_0.tiff")));
    EXPECT_EQ(window.calls, QStringList({"medium Moved.MOV"}));
    EXPECT_EQ(BookmarkData::resolve(window.bookmark), source("Moved.MOV"));
    EXPECT_EQ(library.mediaURLs().value("mLibrary_0.tiff"), window.bookmark);

    // A library image, a TIFF that is no library item, a text file: nothing opens.
    window.calls.clear();
    QFile::copy(libraryFile("mLibrary_0.tiff"), source("elsewhere.tiff"));
    for (const QString &file : {libraryFile("mLibrary_0.png"), source("elsewhere.tiff"), textFile("notes.txt", "x")})
        EXPECT_TRUE(drop(file));
    EXPECT_TRUE(window.calls.isEmpty());

    EXPECT_TRUE(drop(textFile("Trip.OMBRELFX", "")));
    EXPECT_TRUE(drop(source("Moved.MOV")));
    EXPECT_EQ(window.calls, QStringList({"project Trip.OMBRELFX", "medium Moved.MOV"}));
    EXPECT_TRUE(window.bookmark.isEmpty());
}

TEST_F(DropsFixture, APipeDroppedIsRefusedSayingWhatItIsAndNothingWaitsOnIt)
{
    QStringList alerts;
    Alert::setPresenter([&alerts](QWidget *, const QString &message, const QString &informative) {
        alerts << message + QLatin1Char(' ') + informative;
    });
    const NamedPipe movie(source("pipe.mov")), table(source("pipe.cube")), project(source("pipe.ombrelfx"));
    for (const NamedPipe *pipe : {&movie, &project})
        EXPECT_TRUE(pipe->returnsWithoutWaiting([&] { EXPECT_FALSE(drop(pipe->path())); }));
    clips.holdClip();
    for (const NamedPipe *pipe : {&movie, &table})
        EXPECT_TRUE(pipe->returnsWithoutWaiting([&] { EXPECT_FALSE(drop(pipe->path())); }));
    Alert::setPresenter(nullptr);
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(clips.added.isEmpty());
    ASSERT_EQ(alerts.size(), 4);
    EXPECT_EQ(alerts.first().toStdString(), "“pipe.mov” cannot be opened. It is a pipe (FIFO), not a file.");
}
} // namespace videoviewdropstest
