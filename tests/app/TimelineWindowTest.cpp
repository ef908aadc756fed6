// The timeline's commands and controls in the real window, as the program assembles it: the
// markers' edits as undo steps that mark the document and go into the project, the Add
// Keyframe command, Cut and Split on a marked range, the ruler's and the frames strip's seeks,
// and the row of an effect that plays a second video, with its frames and its tools.
//
// The movie is 30 s long: the ruler's snapping reaches 5 s around the playhead, the markers
// and the clips' edges, and a shorter movie would leave it no time of its own to seek to.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "DocumentTestSupport.h"
#include "WindowInput.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "composition/CutCompositionController.h"
#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "controls/Alert.h"
#include "model/EffectChain.h"
#include "model/ClockText.h"
#include "model/KeyFrame.h"
#include "model/capabilities/FramesDrawingEffect.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/PixelBuffer.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "timeline/FilterTimesView.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace timelinewindowtest {

// Generous: the suite runs under the sanitizers on a shared machine.
constexpr int kWait = 60000;

// 160x90, 10 fps, 30 s H.264 of a moving test pattern with a 440 Hz tone, in mp4.
QString thirtySeconds()
{
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("thirty_seconds.mp4"));
    if (QFile::exists(path))
        return path;
    const bool made = MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=10:d=30", "-f", "lavfi", "-i",
                                                "sine=f=440:d=30:sample_rate=48000", "-ac", "2", "-c:v", "libx264",
                                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                                "-movflags", "+faststart", "-shortest", path});
    return made ? path : QString();
}

class TimelineWindow : public doctest::RealWindowFixture
{
protected:
    // The window on a copy of the 30 s movie, its timeline shown; null when it did not open.
    GLVideoController *openWithTimeline()
    {
        const QString source = thirtySeconds();
        if (source.isEmpty() || !QFile::copy(source, dir.filePath("movie.mp4")))
            return nullptr;
        GLVideoController *c = open(dir.filePath("movie.mp4"));
        if (!c)
            return nullptr;
        QAbstractButton *button = c->outlets().timelineButton;
        if (!button || !testenv::waitUntil([&] { return button->isEnabled(); }, kWait))
            return nullptr;
        button->click();
        testenv::spin(50);
        return c->outlets().timelineView && c->outlets().timelineView->isVisible() ? c : nullptr;
    }
    // Seeks as a script would, and waits until the player stands there.
    static bool seekTo(GLVideoController *c, double seconds)
    {
        c->playback().setCurrentTimeWithMaximumPrecision(seconds);
        return standsAt(c, seconds);
    }
    static bool standsAt(GLVideoController *c, double seconds)
    {
        return testenv::waitUntil([&] { return std::abs(c->playback().playerCurrentTime() - seconds) < 0.06; }, kWait);
    }
    // Runs a command of the window's menus as its shortcut does: only when its rule allows.
    bool run(const char *identifier)
    {
        QAction *item = document->menuItem(QString::fromLatin1(identifier));
        if (!item || !document->validateMenuItem(item))
            return false;
        item->trigger();
        return true;
    }
    bool enabled(const char *identifier) { return document->validateMenuItem(document->menuItem(QString::fromLatin1(identifier))); }
    // A press, or a press and a release, at a point of `view` (a drag moves in between).
    static void press(QWidget *view, QPointF at) { QTest::mousePress(view, Qt::LeftButton, {}, at.toPoint()); }
    static void drag(QWidget *view, QPointF to) { doctest::dragTo(view, to); }
    static void release(QWidget *view, QPointF at) { QTest::mouseRelease(view, Qt::LeftButton, {}, at.toPoint()); }
    static void click(QWidget *view, QPointF at)
    {
        press(view, at);
        release(view, at);
    }
    static QPointF rowCentre(const TimelineView *t, qsizetype row) { return doctest::timelineEffectRowCentre(t, row); }
    static QPointF clipRowAt(const TimelineView *t, double seconds) { return doctest::timelineClipRowAt(t, seconds); }

    // The mean of the red, green and blue of the frame the preview holds (0 to 255).
    static double shownLevel(GLVideoController *c)
    {
        const PixelBufferRef shown = c->playback().originalPixelBuffer();
        if (!shown || shown->pixelFormatType() != kCVPixelFormatType_32BGRA)
            return -1;
        shown->lockBaseAddress();
        double sum = 0;
        for (qint64 y = 0; y < shown->height(); ++y) {
            const auto *row = static_cast<const uchar *>(shown->baseAddress()) + y * shown->bytesPerRow();
            for (qint64 x = 0; x < shown->width(); ++x)
                sum += row[4 * x] + row[4 * x + 1] + row[4 * x + 2];
        }
        shown->unlockBaseAddress();
        return sum / (3.0 * double(shown->width()) * double(shown->height()));
    }

    QTemporaryDir dir;
};

TEST_F(TimelineWindow, MarkersAreEditedInUndoStepsThatMarkTheDocumentAndGoIntoTheProject)
{
    GLVideoController *c = openWithTimeline();
    ASSERT_TRUE(c);
    ImageBrowserController *markers = c->outlets().imagesBrowserController;
    VideoCompositionController *clips = c->outlets().videoCompositionController;
    testenv::spin(100);
    ASSERT_FALSE(document->isDocumentEdited());

    // Ctrl+M at 12 s, then the name typed into its popover.
    ASSERT_TRUE(seekTo(c, 12));
    ASSERT_TRUE(run("addPlayerTimeMarkerToDocumentFrom"));
    testenv::spin(0);
    EXPECT_EQ(markers->markersArray(), (QList<MarkerRecord>{{12, QString()}}));
    EXPECT_TRUE(document->isDocumentEdited());
    QLineEdit *name = clips->popovers().markerTextField();
    ASSERT_TRUE(name && name->isVisible());
    QTest::keyClicks(name, QStringLiteral("Intro"));
    QTest::keyClick(name, Qt::Key_Return);
    testenv::spin(0);
    EXPECT_EQ(markers->markersArray(), (QList<MarkerRecord>{{12, QStringLiteral("Intro")}}));

    // Renamed, then removed from the strip's menu: each an undo step of its own.
    markers->renameMarkerAt(0);
    name->setText(QStringLiteral("Chorus"));
    QTest::keyClick(name, Qt::Key_Return);
    testenv::spin(0);
    markers->removeMarkerWithUndo(0);
    testenv::spin(0);
    EXPECT_TRUE(markers->markersArray().isEmpty());
    const QList<QList<MarkerRecord>> steps{{{12, QStringLiteral("Chorus")}}, {{12, QStringLiteral("Intro")}}, {{12, QString()}}, {}};
    for (const QList<MarkerRecord> &before : steps) {
        ASSERT_TRUE(run("undoWithValidation"));
        EXPECT_EQ(markers->markersArray(), before);
    }
    EXPECT_FALSE(document->isDocumentEdited()) << "every edit undone";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run("redoWithValidation"));
    EXPECT_EQ(markers->markersArray(), (QList<MarkerRecord>{{12, QStringLiteral("Chorus")}}));

    // Closing asks first; the saved project brings the marker back.
    int asked = 0;
    Alert::setSaveQuestionPresenter([&](QWidget *, const QString &, const QString &) {
        ++asked;
        return Alert::SaveAnswer::Cancel;
    });
    document->close();
    Alert::setSaveQuestionPresenter(nullptr);
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(document.isNull());
    const QString project = dir.filePath("marked.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(project)}));
    close();
    c = open(project);
    ASSERT_TRUE(c);
    EXPECT_TRUE(testenv::waitUntil([&] {
        return c->outlets().imagesBrowserController->markersArray() == QList<MarkerRecord>{{12, QStringLiteral("Chorus")}};
    }, kWait));
}

TEST_F(TimelineWindow, AddKeyframeCapturesTheSelectedEffectAtThePlayersTime)
{
    GLVideoController *c = openWithTimeline();
    ASSERT_TRUE(c);
    TimelineView *timeline = c->outlets().timelineView;
    EXPECT_FALSE(enabled("addPlayerTimeKeyFrameToDocumentFrom")) << "no effect yet";
    ASSERT_TRUE(c->chainEditor().addFilterFrom(QStringLiteral("CIHueAdjust")));
    testenv::spin(100);
    ASSERT_EQ(c->outlets().filterTimesView->filterObjects.size(), 1);
    const Filter *hue = c->chain().entries().first()->filterObject.get();

    // No row selected: the command says what it needs and records nothing.
    timeline->drag().indexOfSelectedFilter = TimelineView::NotFound;
    ASSERT_TRUE(run("addPlayerTimeKeyFrameToDocumentFrom"));
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().first, QStringLiteral("No effect is selected."));
    EXPECT_TRUE(c->chain().filterKeyFrames().isEmpty());

    // The row clicked, the playhead at 10 s: Ctrl+K records the effect there, one undo step.
    click(timeline, rowCentre(timeline, 0));
    ASSERT_EQ(timeline->drag().indexOfSelectedFilter, 0);
    ASSERT_TRUE(seekTo(c, 10));
    ASSERT_TRUE(run("addPlayerTimeKeyFrameToDocumentFrom"));
    testenv::spin(0);
    const QList<std::shared_ptr<KeyFrame>> keys = c->chain().filterKeyFrames();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first()->filterKeyFrameFilter, hue);
    EXPECT_NEAR(keys.first()->filterKeyFrameTime.seconds(), 10, 0.06);
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(run("undoWithValidation"));
    EXPECT_TRUE(c->chain().filterKeyFrames().isEmpty());
}

TEST_F(TimelineWindow, CutAndSplitActOnAMarkedRangeAndSayWhatTheyNeedOtherwise)
{
    GLVideoController *c = openWithTimeline();
    ASSERT_TRUE(c);
    TimelineView *timeline = c->outlets().timelineView;
    VideoCompositionController *clips = c->outlets().videoCompositionController;
    ASSERT_TRUE(timeline->drag().isCutSplit) << "the range tool is on when the window opens";
    EXPECT_FALSE(enabled("splitVideoDocumentFrom")) << "no range is marked";
    EXPECT_FALSE(enabled("cutVideoDocumentFrom"));

    // The tool bar's Split without a range says what it needs.
    QAbstractButton *split = timeline->views().timelineSplitButton;
    ASSERT_TRUE(split);
    split->click();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().first, QStringLiteral("The clip was not split."));
    EXPECT_EQ(clips->videoImages().size(), 1);

    // A range from 10 s to 20 s marked on the clip: the nearer handle goes to each click, the
    // end first.
    click(timeline, clipRowAt(timeline, 20));
    click(timeline, clipRowAt(timeline, 10));
    ASSERT_TRUE(timeline->hasCutSplitRange());
    EXPECT_NEAR(timeline->drag().cutSplitStart, 1.0 / 3.0, 0.02);
    EXPECT_NEAR(timeline->drag().cutSplitEnd, 2.0 / 3.0, 0.02);
    ASSERT_TRUE(run("splitVideoDocumentFrom"));
    ASSERT_TRUE(testenv::waitUntil([&] { return clips->videoImages().size() == 3 && !clips->videoCompositionIsWorking(); }, kWait));
    EXPECT_EQ(alerts.shown.size(), 1) << "nothing more to say";
    EXPECT_FALSE(timeline->hasCutSplitRange()) << "the range is spent";
    EXPECT_FALSE(enabled("splitVideoDocumentFrom"));
    ASSERT_TRUE(run("undoWithValidation"));
    EXPECT_TRUE(testenv::waitUntil([&] { return clips->videoImages().size() == 1 && !clips->videoCompositionIsWorking(); }, kWait));
}

TEST_F(TimelineWindow, TrimmingAClipsEdgeCarriesTheTotalAndThePictureAtOnce)
{
    GLVideoController *c = openWithTimeline();
    ASSERT_TRUE(c);
    TimelineView *timeline = c->outlets().timelineView;
    VideoCompositionController *clips = c->outlets().videoCompositionController;
    ASSERT_TRUE(timeline->views().trimButton);
    timeline->views().trimButton->click();
    ASSERT_FALSE(timeline->drag().isCutSplit);
    ASSERT_TRUE(seekTo(c, 10));
    c->playback().updateStaticPixelBuffer();
    // The held picture arrives from the render thread: under load it can take longer than a
    // turn or two of the event loop.
    ASSERT_TRUE(testenv::waitUntil([&] { return shownLevel(c) > 20; }, kWait)) << "the pattern is far from black";

    // The clip's end edge taken from 30 s back to about 20 s, then its start edge from 0 s
    // on to about 5 s: after each, the player's length, the total shown and the picture
    // just before the new end are the trimmed piece's, with no other step.
    const struct
    {
        const char *edge;
        double from, to, shortest, longest;
    } trims[] = {{"end", 29.6, 20, 15, 25}, {"start", 0.3, 5, 10, 18}};
    for (const auto &trim : trims) {
        SCOPED_TRACE(trim.edge);
        press(timeline, clipRowAt(timeline, trim.from));
        drag(timeline, clipRowAt(timeline, (trim.from + trim.to) / 2));
        release(timeline, clipRowAt(timeline, trim.to));
        ASSERT_TRUE(testenv::waitUntil([&] { return !clips->videoCompositionIsWorking(); }, kWait));
        const double length = clips->videoImages().first()->playingLength();
        ASSERT_GT(length, trim.shortest);
        ASSERT_LT(length, trim.longest);

        EXPECT_TRUE(testenv::waitUntil([&] { return std::abs(c->playback().compositionDuration() - length) < 0.15; }, kWait))
            << c->playback().compositionDuration() << " for " << length;
        QLabel *total = c->outlets().infoTimeTextField;
        ASSERT_TRUE(total);
        EXPECT_TRUE(testenv::waitUntil([&] { return total->text().endsWith(clockTextForSeconds(length)); }, kWait))
            << total->text().toStdString() << " for " << length;
        ASSERT_TRUE(seekTo(c, length - 0.5));
        c->playback().updateStaticPixelBuffer();
        EXPECT_TRUE(testenv::waitUntil([&] { return shownLevel(c) > 20; }, kWait))
            << "the preview shows the clip there, not black";
    }
}

TEST_F(TimelineWindow, TheRulerSeeksOnPressDragAndRelease)
{
    GLVideoController *c = openWithTimeline();
    ASSERT_TRUE(c);
    TimelineTimesView *ruler = c->outlets().timelineTimesView;
    ASSERT_TRUE(ruler && ruler->isVisible());
    const double s = ruler->pointsPerSecond();
    ASSERT_GT(s, 0);
    const auto at = [&](double seconds) { return QPointF(seconds * s, ruler->height() / 2.0); };
    // Far from the playhead (0 s) and from the clip's edges (0 and 30 s): no snap.
    press(ruler, at(15));
    EXPECT_TRUE(standsAt(c, 15));
    drag(ruler, at(18));
    EXPECT_TRUE(standsAt(c, 18));
    release(ruler, at(21));
    EXPECT_TRUE(standsAt(c, 21));
    // With the magnet on, a press within 10 points (5 s) of the clip's end goes to its end.
    click(ruler, at(26));
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerCurrentTime() > 29.5; }, kWait));
    // Zoomed all the way in, the reach is as many points, fewer seconds: a press 2.5 s into
    // the piece seeks there, not to its start.
    QSlider *zoom = c->outlets().timelineView->views().zoomSlider;
    ASSERT_TRUE(zoom);
    zoom->setValue(zoom->maximum());
    ASSERT_GT(ruler->pointsPerSecond(), 20);
    click(ruler, QPointF(2.5 * ruler->pointsPerSecond(), ruler->height() / 2.0));
    EXPECT_TRUE(standsAt(c, 2.5));
}

TEST_F(TimelineWindow, TheFramesStripsHandlesMoveThePlayer)
{
    GLVideoController *c = openWithTimeline();
    ASSERT_TRUE(c);
    c->outlets().timelineButton->click(); // back to the strips
    VideoCompositionController *clips = c->outlets().videoCompositionController;
    ASSERT_TRUE(clips->editorButton());
    clips->editorButton()->click(); // the frames strip instead of the clip strip
    auto *strip = qobject_cast<ImageBrowserView *>(c->outlets().imagesView.data());
    ASSERT_TRUE(strip);
    ASSERT_TRUE(testenv::waitUntil([&] { return strip->isVisible() && strip->numberOfColumns() > 0; }, kWait));
    const double width = double(strip->numberOfColumns()) * strip->pitch();
    const double before = c->playback().playerCurrentTime();
    // The end handle taken halfway along the strip, then dragged on: the player follows.
    QWidget *surface = strip->viewport();
    const auto at = [&](double fraction) {
        return strip->viewportRectOf(QRectF(fraction * width, strip->cellSize().height() / 2, 0, 0)).topLeft();
    };
    press(surface, at(0.5));
    EXPECT_TRUE(testenv::waitUntil([&] { return std::abs(c->playback().playerCurrentTime() - before) > 5; }, kWait));
    drag(surface, at(0.8));
    release(surface, at(0.8));
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerCurrentTime() > 20; }, kWait))
        << c->playback().playerCurrentTime();
}

TEST_F(TimelineWindow, ASecondVideosRowShowsItsFramesAndOffersItsTools)
{
    GLVideoController *c = openWithTimeline();
    ASSERT_TRUE(c);
    TimelineView *timeline = c->outlets().timelineView;
    c->chainEditor().addMenuVideoFilter(QUrl::fromLocalFile(MediaFixtures::colourPatternWithTone()));
    ASSERT_TRUE(testenv::waitUntil([&] { return c->chain().entries().size() == 1; }, kWait));
    Filter *effect = c->chain().entries().first()->filterObject.get();
    auto *frames = dynamic_cast<FramesDrawingEffect *>(effect);
    ASSERT_TRUE(frames) << "the effect that carries a second video draws its frames";
    ASSERT_TRUE(testenv::waitUntil([&] { return frames->framesAvailable(); }, kWait));
    testenv::spin(100);

    // Its row is a strip of its frames, taller than a bar.
    EXPECT_TRUE(timeline->rowShowsFrames(0));
    EXPECT_GT(timeline->calculateHeightForIndex(0), 25);
    // Its menu offers its tools.
    const ContextMenuItems items = timeline->filterMenuItems(0);
    for (const char *title : {"Trim & Edit...", "Show video panel", "Show video frames"})
        EXPECT_TRUE(findContextMenuItem(items, QString::fromLatin1(title))) << title;
    timeline->runMenuCommand(findContextMenuItem(items, QStringLiteral("Show video panel"))->command, qulonglong(0));
    ASSERT_TRUE(frames->playerPanel());
    EXPECT_TRUE(frames->playerPanel()->isVisible());
    frames->playerPanel()->hide();
    timeline->runMenuCommand(findContextMenuItem(items, QStringLiteral("Trim & Edit..."))->command, qulonglong(0));
    CutCompositionController *editor = c->outlets().cutCompositionController;
    EXPECT_TRUE(testenv::waitUntil([&] { return editor->popoverShown(); }, kWait));
    EXPECT_TRUE(editor->videoFramesRelativeToFilter()) << "the editor shows the effect's own video";
    // "Show video frames" turns the strip back into a bar.
    timeline->runMenuCommand(findContextMenuItem(items, QStringLiteral("Show video frames"))->command, qulonglong(0));
    EXPECT_FALSE(timeline->rowShowsFrames(0));
}

} // namespace timelinewindowtest
