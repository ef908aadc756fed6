// Which frame an export writes where, in the real window: a project of clips split inside a
// frame, trimmed, played at other speeds, reversed, joined by a transition or with black
// frames between them is exported, and every frame N of the movie, at N / rate, is the
// frame the preview shows after a seek to that time. The sources carry their frame's number
// as their grey level, so a frame early or late shows as a level three steps off.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "app/WindowExport.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "export/VideoExporter.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/image/PixelBufferIO.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleBuffer.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/ProjectFixtures.h"
#include "support/TestEnvironment.h"

namespace windowframetimingtest {

constexpr int kWait = 120000;
constexpr double kRate = 30;

// 64 x 48 in Rec. 709 at `rate` for `seconds`, frame N of the grey level `luma` gives it (an
// expression of N, coded as it is). Empty when ffmpeg failed.
QString numberedMovie(const QString &name, int rate, double seconds, const QString &luma)
{
    const QString path = QDir(MediaFixtures::directory()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const QString source =
        QStringLiteral("nullsrc=s=64x48:r=%1:d=%2,format=yuv420p,geq=lum='%3':cb=128:cr=128").arg(rate).arg(seconds).arg(luma);
    return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                                     "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709",
                                     "-color_trc", "bt709", path})
               ? path
               : QString();
}

// A clip of the project: [start, end] of `file` (`fileSeconds` long) played at `speed`,
// with a dissolve of `transition` seconds into the next clip; or the whole of `file` played
// from its reversed copy `reversedCopy`; or black frames from `file`.
struct Piece
{
    QString file;
    double fileSeconds = 0, start = 0, end = 0, speed = 1, transition = 0;
    QString reversedCopy;
    bool black = false;

    // The clip's fields as the project keeps them.
    void fill(VideoImage &clip) const
    {
        clip.bookmarkData = BookmarkData::bookmarkDataWithPath(file);
        clip.originalName = QFileInfo(file).fileName();
        clip.setPosterName(clip.originalName);
        clip.duration = fileSeconds;
        clip.startTime = start;
        clip.endTime = end;
        clip.scaleFactor = speed;
        clip.currentDuration = end - start;
        clip.transitionEndDuration = transition;
        clip.isReversed = !reversedCopy.isEmpty();
        if (clip.isReversed)
            clip.reversedBookmarkData = BookmarkData::bookmarkDataWithPath(reversedCopy);
        clip.isBlackFrames = black;
    }
};

// The mean green level of the middle of a picture, 0 to 255.
double middleLevel(const PixelBuffer &picture)
{
    constexpr int side = 8;
    std::vector<float> rgba(side * side * 4);
    if (!PixelBufferIO::readRect(picture, picture.width() / 2 - side / 2, side, picture.height() / 2 - side / 2, side,
                                 rgba.data(), side * 4))
        return -1;
    double sum = 0;
    for (int i = 0; i < side * side; ++i)
        sum += rgba[size_t(i * 4 + 1)];
    return sum / (side * side) * 255;
}

// Each frame of the movie at `path`: its time and its middle level.
std::vector<std::pair<double, double>> movieFrames(const QString &path)
{
    std::vector<std::pair<double, double>> frames;
    const AssetRef movie = Asset::assetWithURL(QUrl::fromLocalFile(path));
    if (!movie || movie->tracksWithMediaType(MediaTypeVideo).empty())
        return frames;
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(movie);
    const auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        movie->tracksWithMediaType(MediaTypeVideo).front(),
        QVariantMap{{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}});
    if (!output || !reader->canAddOutput(output))
        return frames;
    reader->addOutput(output);
    if (!reader->startReading())
        return frames;
    while (const SampleBufferRef sample = output->copyNextSampleBuffer())
        if (sample->imageBuffer())
            frames.emplace_back(sample->outputPresentationTimeStamp().seconds(), middleLevel(*sample->imageBuffer()));
    return frames;
}

class WindowFrameTimingTest : public doctest::RealWindowFixture
{
protected:
    // The frame the preview shows at `seconds`, after a precise seek there.
    PixelBufferRef previewFrameAt(double seconds)
    {
        PlaybackEngine &playback = document->videoController()->playback();
        const PixelBufferRef before = playback.originalPixelBuffer();
        if (playback.setCurrentTimeWithMaximumPrecision(seconds))
            testenv::waitUntil([&] {
                return !playback.playerState().isSeeking && std::abs(playback.playerCurrentTime() - seconds) < 1e-3
                    && playback.originalPixelBuffer() != before;
            }, kWait);
        return playback.originalPixelBuffer();
    }

    // The window's piece exported through File › Export… to `movie`.
    bool exportTo(const QString &movie)
    {
        QAction *item = document->menuItem(QStringLiteral("exportDocumentAs"));
        if (!item || !testenv::waitUntil([&] { return document->validateMenuItem(item); }, kWait))
            return false;
        document->performMenuItem(item);
        testenv::spin(20);
        QFileDialog *panel = document->currentSavePanel();
        if (!panel)
            return false;
        panel->setDirectory(QFileInfo(movie).absolutePath());
        if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(movie).fileName());
        QMetaObject::invokeMethod(panel, "accept");
        VideoExporter &exporter = document->windowExport()->exporter();
        if (!testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, kWait))
            return false;
        exporter.videoSavedOkFrom(nullptr);
        return QFileInfo(movie).size() > 0;
    }

    QTemporaryDir dir;
};

TEST_F(WindowFrameTimingTest, EachExportedFrameIsThePreviewsFrameAtItsTime)
{
    const QString numbers = numberedMovie(QStringLiteral("timing-numbers.mp4"), 30, 2, QStringLiteral("16+3*N"));
    const QString reversed = numberedMovie(QStringLiteral("timing-reversed.mp4"), 30, 2, QStringLiteral("16+3*(59-N)"));
    const QString black = numberedMovie(QStringLiteral("timing-black25.mp4"), 25, 1, QStringLiteral("16"));
    ASSERT_FALSE(numbers.isEmpty() || reversed.isEmpty() || black.isEmpty());
    const auto part = [&](double start, double end, double speed = 1, double transition = 0) {
        return Piece{numbers, 2, start, end, speed, transition, {}, false};
    };

    struct Case
    {
        const char *name;
        Piece main;
        std::vector<Piece> further;
    };
    const Case cases[] = {
        {"split inside a frame", part(0, 0.77), {part(0.77, 1.4)}},
        {"trimmed inside frames", part(0.51, 1.02), {part(0.26, 0.9)}},
        {"half speed", part(0.4, 1.0, 0.5), {part(1.0, 1.3)}},
        {"one and a half times", part(0, 1.55, 1.5), {part(0.3, 0.6)}},
        {"twice as fast", part(0, 1.9, 2), {part(1.0, 1.3)}},
        {"reversed", part(0, 0.77), {Piece{numbers, 2, 0, 2, 1, 0, reversed, false}}},
        {"a transition", part(0, 1.17, 1, 0.5), {part(0.31, 1.0)}},
        {"black frames", part(0, 0.57), {Piece{black, 1, 0, 0.6, 1, 0, {}, true}, part(1.2, 1.5)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoImage main;
        c.main.fill(main);
        main.isMainTrack = true;
        QVariantList records;
        for (const Piece &piece : c.further) {
            VideoImage clip;
            piece.fill(clip);
            records << ProjectFile::clipRecord(clip);
        }
        const QString project = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ombrelfx"));
        ASSERT_TRUE(ProjectFixtures::writeProject(project, numbers, main, records));
        GLVideoController *controller = open(project);
        ASSERT_TRUE(controller);
        ASSERT_TRUE(testenv::waitUntil(
            [&] {
                return document->isIdle()
                    && controller->outlets().videoCompositionController->videoImages().size() == qsizetype(1 + c.further.size())
                    && controller->playback().originalPixelBuffer();
            },
            kWait));

        const QString movie = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".mov"));
        ASSERT_TRUE(exportTo(movie));
        const std::vector<std::pair<double, double>> frames = movieFrames(movie);
        const double seconds = controller->playback().compositionDuration();
        // One frame in each slot of the rate, none between them; the first that differs
        // from the preview's is reported (all after it usually do too).
        EXPECT_EQ(frames.size(), size_t(std::ceil(seconds * kRate - 1e-6)));
        for (size_t n = 0; n < frames.size(); ++n) {
            const PixelBufferRef shown = previewFrameAt(double(n) / kRate);
            ASSERT_TRUE(shown);
            const double level = middleLevel(*shown);
            if (std::abs(frames[n].first - double(n) / kRate) > 1e-4 || std::abs(frames[n].second - level) > 2) {
                ADD_FAILURE() << "frame " << n << " at " << frames[n].first << " s, level " << frames[n].second
                              << "; the preview's at " << double(n) / kRate << " s, level " << level;
                break;
            }
        }
        close();
    }
}

} // namespace windowframetimingtest
