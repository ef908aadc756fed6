// A project saved from a real window with further clips, reopened with one clip's file moved
// away (the window opens, the alert names that file, the clip plays as black in its place and
// its record survives a save), then reopened with the file back; and what the preview shows
// over a missing clip's time, sought to and played through; and a reopened project standing
// paused at its saved time with its saved playback rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QAction>
#include <QFile>
#include <QPointer>
#include <QSize>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>

#include "DocumentTestSupport.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "playback/PreviewDisplay.h"
#include "composition/CompositionRebuild.h"
#include "chain/ChainEditor.h"
#include "controls/Alert.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/media/TimeRange.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "timeline/ImageBrowserController.h"
#include "controls/SliderDoubleValue.h"
#include "app/WindowAssembly.h"
#include "panels/PanelRecordList.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace projectroundtriptest {

// Generous: the suite runs under the sanitizers on a shared machine.
constexpr int kWait = 60000;

class ProjectRoundTrip : public doctest::RealWindowFixture
{
protected:
    static QList<VideoImageRef> clipsOf(GLVideoController *c)
    {
        return c->outlets().videoCompositionController ? c->outlets().videoCompositionController->videoImages() : QList<VideoImageRef>();
    }
    static QVariantList storedClips(const QString &project)
    {
        return KeyedUnarchiver::unarchiveObjectWithFile(project).toMap().value("globalVideoArray").toList();
    }

    // The keys in which two lists of clip records differ, with both values: the failure's message.
    static std::string differences(const QVariantList &a, const QVariantList &b)
    {
        QString text;
        QDebug out(&text);
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            const QVariantMap x = a.value(i).toMap(), y = b.value(i).toMap();
            for (const QString &key : x.keys() + y.keys()) {
                if (x.value(key) != y.value(key))
                    out << "\nrecord" << i << key << x.value(key) << y.value(key);
            }
        }
        return text.toStdString();
    }
    // A window on copies of `source` named `names` in `dir`: the first the main medium, the
    // others added as further clips one after another. Null when any step fails.
    GLVideoController *openWithClips(const QString &source, const QStringList &names, QStringList &files)
    {
        for (const QString &name : names) {
            files << dir.filePath(name);
            if (!QFile::copy(source, files.last()))
                return nullptr;
        }
        GLVideoController *c = open(files.at(0));
        if (!c)
            return nullptr;
        VideoCompositionController *composition = c->outlets().videoCompositionController;
        for (qsizetype k = 1; k < files.size(); ++k) {
            if (!composition->loading().setupPlayerAssetWithURL(QUrl::fromLocalFile(files.at(k)))
                || !testenv::waitUntil([&] {
                       return clipsOf(c).size() == k + 1 && !composition->videoCompositionIsWorking();
                   }, kWait))
                return nullptr;
        }
        return c;
    }
    QTemporaryDir dir;
};

TEST_F(ProjectRoundTrip, AMovedClipPlaysAsBlackInItsPlaceAndIsBackWhenItsFileIs)
{
    const QString source = MediaFixtures::indexedFrames();
    ASSERT_FALSE(source.isEmpty());
    QStringList files;
    GLVideoController *c = openWithClips(source, {"main.mp4", "one.mp4", "two.mp4", "three.mp4"}, files);
    ASSERT_TRUE(c);
    VideoCompositionController *composition = c->outlets().videoCompositionController;
    // The clip that goes missing is trimmed and plays at double speed: its black stands
    // for that length, not its file's.
    VideoImageRef second = clipsOf(c).at(2);
    second->startTime = 0.25;
    second->scaleFactor = 2.0;
    const double secondEnd = second->endTime;
    c->assembly().compositionRebuild().updateDocumentComposition();
    ASSERT_TRUE(testenv::waitUntil([&] { return !composition->videoCompositionIsWorking(); }, kWait));
    testenv::spin(200);
    QList<double> starts;
    for (const VideoImageRef &clip : clipsOf(c))
        starts << clip->timeRange().start.seconds();
    ASSERT_GT(starts.at(3), starts.at(2));
    const QString project = dir.filePath("trip.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    const QVariantList saved = storedClips(project);
    ASSERT_EQ(saved.size(), 3);
    close();
    ASSERT_EQ(second.use_count(), 1) << "the closed window's clips are gone";
    second.reset();

    // The second further clip's file goes away (out of its folder: a bookmark follows a file
    // renamed within it): the project opens, says so, and the clip holds its place as black.
    ASSERT_TRUE(QDir(dir.path()).mkdir("away"));
    const QString away = dir.filePath("away/two.mp4");
    ASSERT_TRUE(QFile::rename(files.at(2), away));
    c = open(project);
    ASSERT_TRUE(c);
    composition = c->outlets().videoCompositionController;
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }, kWait));
    ASSERT_TRUE(testenv::waitUntil([&] { return !composition->videoCompositionIsWorking(); }, kWait));
    testenv::spin(200);
    EXPECT_EQ(alerts.shown.first().first, "Some media of this project could not be found.");
    const QString report = alerts.shown.first().second;
    EXPECT_TRUE(report.contains("Clip 3 — " + files.at(2))) << report.toStdString();
    EXPECT_TRUE(report.endsWith("They are kept in the project and play as black until the files are back."))
        << report.toStdString();
    QList<VideoImageRef> clips = clipsOf(c);
    ASSERT_EQ(clips.size(), 4);
    VideoImageRef offline = clips.at(2);
    EXPECT_TRUE(offline->isOffline);
    EXPECT_FALSE(clips.at(1)->isOffline || clips.at(3)->isOffline);
    EXPECT_EQ(offline->imageTitle(), "two.mp4 (missing)");
    ASSERT_TRUE(offline->image);
    EXPECT_EQ(offline->image->size(), QSize(640, 480));
    EXPECT_EQ(offline->image->pixelColor(320, 240), QColor(Qt::black));
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(clips.at(k)->timeRange().start.seconds(), starts.at(k), 0.01) << "clip " << k;
    EXPECT_NEAR(offline->timeRange().duration.seconds(), (secondEnd - 0.25) / 2.0, 0.01);
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    EXPECT_EQ(storedClips(project), saved) << "every clip record, the missing one's too, is written back unchanged"
                                           << differences(storedClips(project), saved);
    close();
    // Their posters' names are free again only once nothing holds the clips.
    ASSERT_EQ(offline.use_count(), 2);
    clips.clear();
    offline.reset();

    // With the file back every clip plays again, as it was; its poster takes its stored name
    // (one this window would not have chosen itself).
    ASSERT_TRUE(QFile::rename(away, files.at(2)));
    QVariantMap whole = KeyedUnarchiver::unarchiveObjectWithFile(project).toMap();
    QVariantList renamed = whole.value("globalVideoArray").toList();
    QVariantMap record = renamed.at(1).toMap();
    record.insert("parameterVideoName", "Beach at dusk");
    renamed[1] = record;
    whole.insert("globalVideoArray", renamed);
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(whole, project));
    alerts.shown.clear();
    c = open(project);
    ASSERT_TRUE(c);
    ASSERT_TRUE(testenv::waitUntil([&] {
        const QList<VideoImageRef> now = clipsOf(c);
        return now.size() == 4 && now.at(2)->asset && !c->outlets().videoCompositionController->videoCompositionIsWorking();
    }, kWait));
    testenv::spin(200);
    EXPECT_TRUE(alerts.shown.isEmpty());
    clips = clipsOf(c);
    EXPECT_FALSE(clips.at(2)->isOffline);
    EXPECT_EQ(clips.at(2)->scaleFactor, 2.0);
    EXPECT_EQ(clips.at(2)->posterName(), "Beach at dusk");
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(clips.at(k)->timeRange().start.seconds(), starts.at(k), 0.01) << "clip " << k;
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    EXPECT_EQ(storedClips(project), renamed) << differences(storedClips(project), renamed);
}

// Markers and the frames strip's selection read from a project go back into it unchanged by
// the next save: nothing in the window edits them yet, so nothing may drop them either.
// The last clip's file gone: the strip shows its black cell after the others, where it
// showed only the clips opened (nothing reloaded the strip after the missing clip went last).
TEST_F(ProjectRoundTrip, AMissingLastClipHasItsCellInTheStrip)
{
    const QString source = MediaFixtures::indexedFrames();
    ASSERT_FALSE(source.isEmpty());
    QStringList files;
    GLVideoController *c = openWithClips(source, {"main.mp4", "one.mp4", "two.mp4"}, files);
    ASSERT_TRUE(c);
    const QString project = dir.filePath("last.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("away"));
    ASSERT_TRUE(QFile::rename(files.at(2), dir.filePath("away/two.mp4")));
    c = open(project);
    ASSERT_TRUE(c);
    VideoCompositionController *composition = c->outlets().videoCompositionController;
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }, kWait));
    ASSERT_TRUE(testenv::waitUntil([&] { return !composition->videoCompositionIsWorking(); }, kWait));
    testenv::spin(200);
    const QList<VideoImageRef> clips = clipsOf(c);
    ASSERT_EQ(clips.size(), 3);
    EXPECT_TRUE(clips.last()->isOffline);
    ASSERT_TRUE(composition->imageBrowserView());
    EXPECT_EQ(composition->imageBrowserView()->itemCount(), 3);
    close();
}

TEST_F(ProjectRoundTrip, MarkersAndTheTrimSelectionGoBackAsTheyWereRead)
{
    const QString source = MediaFixtures::indexedFrames();
    ASSERT_FALSE(source.isEmpty());
    const QString movie = dir.filePath("marked.mp4");
    ASSERT_TRUE(QFile::copy(source, movie));
    GLVideoController *c = open(movie);
    ASSERT_TRUE(c);
    // An effect, so that the reopened window shows when the load has run.
    ASSERT_TRUE(c->chainEditor().addFilterFrom(QStringLiteral("CIColorControls")));
    const QString project = dir.filePath("marked.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    close();

    QVariantMap whole = KeyedUnarchiver::unarchiveObjectWithFile(project).toMap();
    const QVariantList markers = {QVariantMap{{"markerValue", 0.5}, {"markerName", "Intro"}},
                                  QVariantMap{{"markerValue", 1.25}, {"markerName", "Chorus"}}};
    whole.insert("globalMarkers", markers);
    whole.insert("globalTrimStart", 0.4);
    whole.insert("globalTrimDuration", 1.1);
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(whole, project));

    c = open(project);
    ASSERT_TRUE(c);
    ASSERT_TRUE(testenv::waitUntil([&] { return c->assembly().panelRecords().panelRecords().size() == 1; }, kWait));
    // Saved at once, whether or not the strip has placed its handles yet: as read.
    const QString early = dir.filePath("early.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(early)}));
    const QVariantMap first = KeyedUnarchiver::unarchiveObjectWithFile(early).toMap();
    EXPECT_EQ(first.value("globalTrimStart"), QVariant(0.4));
    EXPECT_EQ(first.value("globalTrimDuration"), QVariant(1.1));
    // The strip has its cells and the load's handles (placed when it has them).
    ImageBrowserController *strip = c->outlets().imagesBrowserController;
    ASSERT_TRUE(strip);
    ASSERT_TRUE(testenv::waitUntil([&] { return strip->frameCount() > 0; }, kWait));
    testenv::spin(200);
    const QString again = dir.filePath("again.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(again)}));
    const QVariantMap saved = KeyedUnarchiver::unarchiveObjectWithFile(again).toMap();
    EXPECT_EQ(saved.value("globalMarkers").toList(), markers);
    EXPECT_EQ(saved.value("globalTrimStart"), QVariant(0.4));
    EXPECT_EQ(saved.value("globalTrimDuration"), QVariant(1.1));

    // The strip keeps its handles: the end moved to a marker is saved where it now stands.
    strip->updateFramesEndToMarkerTime(1.25);
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(again)}));
    const QVariantMap moved = KeyedUnarchiver::unarchiveObjectWithFile(again).toMap();
    EXPECT_LT(moved.value("globalTrimStart").toDouble(), 1.0);
    EXPECT_NEAR(moved.value("globalTrimDuration").toDouble(), 1.25, 0.05);
}

// Revert to Saved: offered once a saved project has changes, asked first (Cancel keeps
// them), then the window holds the saved project again, its clips, effects and main clip's
// range, with nothing to undo and nothing to save; a save writes what was read.
TEST_F(ProjectRoundTrip, RevertToSavedReadsTheSavedProjectBackIntoTheWindow)
{
    const QString source = MediaFixtures::indexedFrames();
    ASSERT_FALSE(source.isEmpty());
    QStringList files;
    GLVideoController *c = openWithClips(source, {"main.mp4", "one.mp4"}, files);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->chainEditor().addFilterFrom(QStringLiteral("CIColorControls")));
    testenv::spin(50);
    ASSERT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->validateMenuItem(document->menuItem(QStringLiteral("revertDocumentToSaved"))))
        << "a movie's window has no saved project to go back to";
    const QString project = dir.filePath("revert.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    close();

    c = open(project);
    ASSERT_TRUE(c);
    VideoCompositionController *composition = c->outlets().videoCompositionController;
    const auto settled = [&](qsizetype panels, qsizetype clips) {
        return testenv::waitUntil([&] {
            return c->assembly().panelRecords().panelRecords().size() == panels && clipsOf(c).size() == clips
                && !composition->videoCompositionIsWorking();
        }, kWait);
    };
    ASSERT_TRUE(settled(1, 2));
    testenv::spin(200);
    QAction *revert = document->menuItem(QStringLiteral("revertDocumentToSaved"));
    ASSERT_TRUE(revert);
    EXPECT_FALSE(document->validateMenuItem(revert)) << "nothing changed since it was opened";

    // Changes: an effect, a clip, the main clip trimmed.
    ASSERT_TRUE(c->chainEditor().addFilterFrom(QStringLiteral("CIHueAdjust")));
    ASSERT_TRUE(composition->loading().setupPlayerAssetWithURL(QUrl::fromLocalFile(files.at(1))));
    ASSERT_TRUE(settled(2, 3));
    clipsOf(c).at(0)->startTime = 0.5;
    c->assembly().compositionRebuild().updateDocumentComposition();
    ASSERT_TRUE(settled(2, 3));
    testenv::spin(200);
    ASSERT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->validateMenuItem(revert));

    int asked = 0;
    bool answer = false;
    Alert::setQuestionPresenter([&](QWidget *, const QString &message, const QString &) {
        ++asked;
        EXPECT_TRUE(message.contains(QStringLiteral("revert.ombrelfx"))) << message.toStdString();
        return answer;
    });
    document->performMenuItem(revert);
    testenv::spin(200);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(clipsOf(c).size(), 3) << "Cancel keeps the changes";
    EXPECT_EQ(c->assembly().panelRecords().panelRecords().size(), 2);
    EXPECT_TRUE(document->isDocumentEdited());

    answer = true;
    document->performMenuItem(revert);
    Alert::setQuestionPresenter(nullptr);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(settled(1, 2));
    testenv::spin(300);
    ASSERT_TRUE(c->chain().objectValues().allFilters && c->chain().objectValues().allFilters->size() == 1);
    EXPECT_EQ(c->chain().objectValues().allFilters->first()->filterObject->name(), QStringLiteral("CIColorControls"));
    EXPECT_EQ(clipsOf(c).at(0)->startTime, 0.0);
    EXPECT_TRUE(clipsOf(c).at(0)->isMainTrack);
    EXPECT_NEAR(c->playback().assetDuration(), 4.0, 0.05) << "the composition is rebuilt from the saved clips";
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(c->assembly().undoManager().canUndo());
    EXPECT_FALSE(document->validateMenuItem(revert));
    const QString again = dir.filePath("again.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(again)}));
    const QVariantMap saved = KeyedUnarchiver::unarchiveObjectWithFile(project).toMap();
    const QVariantMap written = KeyedUnarchiver::unarchiveObjectWithFile(again).toMap();
    EXPECT_EQ(written.value("globalVideoArray"), saved.value("globalVideoArray"))
        << differences(written.value("globalVideoArray").toList(), saved.value("globalVideoArray").toList());
    EXPECT_EQ(written.value("presetFilters"), saved.value("presetFilters"));
    EXPECT_EQ(written.value("globalMainTrackStart"), saved.value("globalMainTrackStart"));
}

// What the preview shows over a missing clip's time: black, as the alert says, and not the
// empty preview's grey; the clips around it keep their pictures.
TEST_F(ProjectRoundTrip, AMissingClipsTimeShowsBlackInThePreview)
{
    const QString source = MediaFixtures::colourPatternWithTone();
    ASSERT_FALSE(source.isEmpty());
    QStringList files;
    GLVideoController *c = openWithClips(source, {"main.mp4", "gone.mp4", "after.mp4"}, files);
    ASSERT_TRUE(c);
    const QString project = dir.filePath("gap.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("away"));
    ASSERT_TRUE(QFile::rename(files.at(1), dir.filePath("away/gone.mp4")));

    c = open(project);
    ASSERT_TRUE(c);
    VideoCompositionController *composition = c->outlets().videoCompositionController;
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }, kWait));
    ASSERT_TRUE(testenv::waitUntil([&] { return !composition->videoCompositionIsWorking(); }, kWait));
    const QList<VideoImageRef> clips = clipsOf(c);
    ASSERT_EQ(clips.size(), 3);
    ASSERT_TRUE(clips.at(1)->isOffline);
    // The largest colour component and the spread between components over the picture.
    const auto brightest = [](const QImage &image) {
        int most = -1;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb p = image.pixel(x, y);
                most = std::max({most, qRed(p), qGreen(p), qBlue(p)});
            }
        }
        return most;
    };
    const auto shown = [&] {
        const SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer();
        return layer ? layer->displayedImage().convertToFormat(QImage::Format_RGB32) : QImage();
    };
    // The user's drag of the knob, again now and then until the player stands there (the
    // load's own seek to the stored time may come after the first one).
    const auto showAt = [&](double seconds) {
        int polls = 0;
        return testenv::waitUntil([&] {
            if (polls++ % 200 == 0) {
                c->outlets().videoSlider->setSliderDown(true);
                c->outlets().videoSlider->setSliderPosition(int(seconds * 1000));
                c->outlets().videoSlider->setSliderDown(false);
            }
            return std::abs(c->playback().playerCurrentTime() - seconds) < 0.05;
        }, kWait);
    };
    const TimeRange gap = clips.at(1)->timeRange();
    ASSERT_TRUE(showAt(gap.start.seconds() - 1.0));
    ASSERT_TRUE(testenv::waitUntil([&] { return brightest(shown()) > 100; }, kWait)) << "the clip before shows";
    ASSERT_TRUE(showAt(gap.start.seconds() + gap.duration.seconds() / 2));
    EXPECT_TRUE(testenv::waitUntil([&] {
        const QImage image = shown();
        return !image.isNull() && brightest(image) <= 2;
    }, kWait)) << "the gap shows at most " << brightest(shown()) << " in " << shown().width() << "x" << shown().height();
    ASSERT_TRUE(showAt(gap.start.seconds() + gap.duration.seconds() + 1.0));
    EXPECT_TRUE(testenv::waitUntil([&] { return brightest(shown()) > 100; }, kWait)) << "the clip after shows";
    // Played through, from the clip before it to the clip after it: black all the way in
    // between. Judged by the time of the frame on screen, which trails the clock (on a
    // loaded machine by more than a few frames).
    const auto shownFrame = [&](double *frameTime) {
        SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer();
        for (;;) {
            const SampleBufferRef frame = layer ? layer->currentSampleBuffer() : nullptr;
            const QImage image = shown();
            if (!layer || layer->currentSampleBuffer() == frame) {
                *frameTime = frame ? frame->presentationTimeStamp().seconds() : -1.0;
                return image;
            }
        }
    };
    ASSERT_TRUE(showAt(gap.start.seconds() - 0.5));
    c->playback().playPauseToggle();
    int inside = 0;
    const double end = gap.start.seconds() + gap.duration.seconds();
    testenv::waitUntil([&] {
        double frameTime = -1.0;
        const QImage image = shownFrame(&frameTime);
        if (!image.isNull() && frameTime > gap.start.seconds() + 0.3 && frameTime < end - 0.3) {
            ++inside;
            EXPECT_LE(brightest(image), 2) << "the frame of " << frameTime;
        }
        return c->playback().playerCurrentTime() > end + 0.5;
    }, kWait);
    EXPECT_GT(inside, 0);
    c->playback().playPauseToggle();
}

// A project reopened stands paused where it was saved, whatever playback rate it keeps: the
// stored rate is the one the play button will use, not a request to play. An effect in the
// chain, as a user's first project has, rebuilds the chain on the way.
TEST_F(ProjectRoundTrip, AReopenedProjectStandsPausedAtItsTimeWithItsRate)
{
    const QString source = MediaFixtures::colourPatternWithTone();
    ASSERT_FALSE(source.isEmpty());
    struct Case
    {
        double stop;
        double rate;
    };
    for (const Case &row : {Case{5.0, 1.0}, Case{7.0, 4.0}, Case{0.0, double(0.1f)}}) {
        SCOPED_TRACE(testing::Message() << "rate stop " << row.stop);
        const QString movie = dir.filePath(QStringLiteral("movie%1.mp4").arg(row.stop));
        ASSERT_TRUE(QFile::copy(source, movie));
        GLVideoController *c = open(movie);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->chainEditor().addFilterFrom(QStringLiteral("CIColorControls")));
        ASSERT_TRUE(c->outlets().videoRateSlider);
        setSliderDoubleValue(c->outlets().videoRateSlider, row.stop);
        c->playback().setCurrentTime(1.0);
        ASSERT_TRUE(testenv::waitUntil([&] { return std::abs(c->playback().playerCurrentTime() - 1.0) < 0.05; }, kWait));
        const QString project = dir.filePath(QStringLiteral("paused%1.ombrelfx").arg(row.stop));
        ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
        close();

        c = open(project);
        ASSERT_TRUE(c);
        // The load has run once the chain is back and the playhead stands at the saved time
        // (or has run past it: a player that plays on gets there by itself).
        ASSERT_TRUE(testenv::waitUntil([&] {
            return c->assembly().panelRecords().panelRecords().size() == 1 && c->playback().playerCurrentTime() > 0.95;
        }, kWait)) << "at " << c->playback().playerCurrentTime();
        testenv::spin(800);
        EXPECT_EQ(c->playback().playerRate(), 0.0);
        EXPECT_FALSE(c->playback().isPlaying());
        EXPECT_TRUE(c->viewControlsEnabled()) << "the editing controls are on";
        EXPECT_NEAR(c->playback().playerCurrentTime(), 1.0, 0.05) << "the playhead stays";
        EXPECT_EQ(sliderDoubleValue(c->outlets().videoRateSlider), row.stop);
        EXPECT_EQ(c->playback().playerState().videoRate, row.rate);

        // The play button plays from there, and pauses again.
        c->playback().playPauseToggle();
        EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().isPlaying(); }, kWait));
        c->playback().playPauseToggle();
        EXPECT_TRUE(testenv::waitUntil([&] { return !c->playback().isPlaying(); }, kWait));
        close();
    }
}

} // namespace projectroundtriptest
