#include <gtest/gtest.h>

#include "platform/foundation/FileTypes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filetypestest {

class FileTypesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir();
        ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (!ffmpeg.isEmpty()) {
            // Tiny media made on the spot: a movie with video and audio, a sound, a movie
            // container holding a single still picture, and an animated picture.
            const QStringList common{"-nostdin", "-loglevel", "error", "-y"};
            run(common + QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.3", "-f", "lavfi",
                                     "-i", "sine=duration=0.3", "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
                                     path("movie.mp4")});
            run(common + QStringList{"-f", "lavfi", "-i", "sine=duration=0.2", path("sound.wav")});
            run(common + QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", "-c:v", "png",
                                     path("still.mov")});
            run(common + QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.3",
                                     path("animated.gif")});
        }
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path("picture.png"));
        write("notes.mov", "just some text, not a movie\n");
        write("empty.mov", "");
        write("project.ombrelfx", "bplist00");
        write("PROJECT.OMBRELFX", "bplist00");
        QDir().mkpath(path("folder.mov"));
        QDir().mkpath(path("folder.ombrelfx"));
        ::mkfifo(QFile::encodeName(path("pipe.mp4")).constData(), 0600);
        ::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600);
        ::mkfifo(QFile::encodeName(path("pipe.ombrelfx")).constData(), 0600);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    static QString path(const QString &name) { return dir->filePath(name); }
    static void write(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    static void run(const QStringList &arguments)
    {
        QProcess process;
        process.start(ffmpeg, arguments);
        process.waitForFinished(120000);
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline QString ffmpeg;
};

TEST_F(FileTypesTest, TellsFileKindsApart)
{
    const struct {
        const char *name;
        bool needsFfmpeg;
        bool audiovisual;
        bool image;
        bool project;
    } cases[] = {
        {"movie.mp4", true, true, false, false},
        {"sound.wav", true, true, false, false},
        {"still.mov", true, false, false, false}, // one picture in a movie container
        {"animated.gif", true, false, true, false}, // moving, but a picture, as the movie reader sees it
        {"picture.png", false, false, true, false},
        {"notes.mov", false, false, false, false},
        {"empty.mov", false, false, false, false},
        {"project.ombrelfx", false, false, false, true},
        {"PROJECT.OMBRELFX", false, false, false, true},
        {"folder.mov", false, false, false, false},
        {"folder.ombrelfx", false, false, false, false},
        {"pipe.mp4", false, false, false, false}, // a FIFO: must answer without blocking
        {"pipe.png", false, false, false, false},
        {"pipe.ombrelfx", false, false, false, false},
        {"missing.mp4", false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsFfmpeg && ffmpeg.isEmpty())
            continue;
        if (c.needsFfmpeg && !QFile::exists(path(c.name))) {
            ADD_FAILURE() << "ffmpeg could not make the fixture";
            continue;
        }
        EXPECT_EQ(FileTypes::isAudiovisualFile(path(c.name)), c.audiovisual);
        EXPECT_EQ(FileTypes::isImageFile(path(c.name)), c.image);
        EXPECT_EQ(FileTypes::isProjectFile(path(c.name)), c.project);
    }
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed: media cases not checked";
}

TEST_F(FileTypesTest, OpenPanelFiltersOfferMediaThenProjects)
{
    const QStringList media = FileTypes::audiovisualNameFilters();
    ASSERT_EQ(media.size(), 1);
    EXPECT_TRUE(media[0].contains("*.mov"));
    EXPECT_TRUE(media[0].contains("*.wav"));
    EXPECT_FALSE(media[0].contains("*.png"));
    EXPECT_FALSE(media[0].contains("*.ombrelfx"));
    const QStringList open = FileTypes::openPanelNameFilters();
    ASSERT_EQ(open.size(), 3);
    EXPECT_TRUE(open[0].contains("*.mov") && open[0].contains("*.ombrelfx"));
    EXPECT_EQ(open[1], media[0]);
    EXPECT_TRUE(open[2].endsWith("(*.ombrelfx)"));
}

// A Latin-1 name such as "café.mp4", raw bytes on disk, reaches the program read as UTF-8
// with U+FFFD in place of "é": no path of Qt's leads back to it, yet it is there. That is
// told apart from a file that is missing, from a file really named with U+FFFD and from a
// name along the way that is not UTF-8 either.
TEST_F(FileTypesTest, TellsANameThatIsNotUtf8FromAMissingFile)
{
    const QByteArray root = QFile::encodeName(dir->path());
    const auto makeRaw = [&](const QByteArray &relative, bool folder) {
        const QByteArray raw = root + '/' + relative;
        if (folder)
            ::mkdir(raw.constData(), 0700);
        else
            ::close(::open(raw.constData(), O_CREAT | O_WRONLY, 0600));
        return QFile::decodeName(raw);
    };
    const QString latin1 = makeRaw("caf\xe9.mp4", false);
    makeRaw("d\xe9j\xe0", true);
    const QString inLatin1Folder = makeRaw("d\xe9j\xe0/movie.mp4", false);
    const QString replacement = makeRaw("caf\xef\xbf\xbd.mov", false); // U+FFFD, valid UTF-8
    const struct {
        QString path;
        bool undecodable;
    } cases[] = {
        {latin1, true},
        {inLatin1Folder, true},
        {replacement, false},                               // it exists under its own name
        {path(QStringLiteral("caf\uFFFD.mkv")), false},     // nothing of that kind is there
        {path(QStringLiteral("movie.mp4")), false},
        {QStringLiteral("caf\uFFFD.mp4"), false},            // not a whole path
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FileTypes::hasUndecodableName(c.path), c.undecodable);
    }
    EXPECT_TRUE(latin1.contains(QChar::ReplacementCharacter));
    EXPECT_FALSE(QFile::exists(latin1));
    EXPECT_TRUE(FileTypes::undecodableNameReason(latin1).contains(QStringLiteral("UTF-8")));
}
} // namespace filetypestest
