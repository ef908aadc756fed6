// The precision editor: its openings on a clip and on an effect's video, the row and its
// version, typed times, inversion, the handles from the effect's player, the context menu
// with its markers, "Go to marker", the time panel and the effect's Trim.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractAnimation>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "CompositionFixtures.h"
#include "FakeVideoEffect.h"
#include "StripFixture.h"
#include "composition/CutCompositionController.h"
#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoFrameImage.h"
#include "platform/foundation/NotificationCenter.h"

namespace precisioneditortest {

// A window with clips of 10 s at speed 1 and thumbnails every second, and its editor built
// as the window builds it (popover, row, fields, buttons); the row's cells are 100 wide with
// spacing 10.
struct EditorWindow : StripFixture
{
    // Every clip gets the same picture lists and the same list of times, so a test that changes a
    // clip's thumbnails resets that clip's own pointers and leaves the shared lists alone.
    explicit EditorWindow(int n = 3) : StripFixture(n)
    {
        QList<QImage> forward, backward;
        auto times = std::make_shared<QList<MediaTime>>();
        // Second i has i in the red channel of the forward picture and in the green channel of the
        // reversed one, so a single pixel tells both which thumbnail a cell shows and from which
        // list: (4, 0, 0) is forward at 4 s, (0, 4, 0) reversed at 4 s.
        for (int i = 0; i <= 20; ++i) {
            QImage image(16, 12, QImage::Format_RGB32);
            image.fill(QColor(i, 0, 0));
            forward.append(image);
            image.fill(QColor(0, i, 0));
            backward.append(image);
            times->append(MediaTime::make(i, 1));
        }
        const ClipFrames frames = ClipFrameList::withPictures(forward);
        const ClipFrames reversed = ClipFrameList::withPictures(backward);
        for (qsizetype i = 0; i < n; ++i) {
            clip(i)->videoFrames = frames;
            clip(i)->reversedVideoFrames = reversed;
            clip(i)->videoTimes = times;
            clip(i)->timeScale = 600;
        }
        // Clip list and editor have to know each other before any opening, since the tests open
        // the editor through the clip list's cuts(). The row is sized only after buildPopover(),
        // which makes it.
        editor.setVideoCompositionController(&clips);
        views.cutEditor = &editor;
        clips.setViews(views);
        editor.buildPopover(&window);
        row()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        row()->resize(600, 100);
        row()->setCellSize({100, 80});
        row()->setIntercellSpacing({10, 0});
        // The menu's clip is the one the editor works on. With clips of 10 s, clip 1 covers 10 to
        // 20 s of the composition, which the marker tests rely on.
        clips.setIndexOfMenuItem(1);
        clips.setVideoCompositionIsWorking(false);
    }
    ImageBrowserView *row() const { return editor.browser(); }
    ImageBrowserForegroundLayer &overlay() const { return *editor.overlay(); }
    double width() const { return editor.rowWidth(); }
    // The handles as fractions of the row.
    std::pair<double, double> handles() const
    {
        // Divides by the row's width at this moment. The points are kept in pixels, so refilling
        // the row with another number of cells turns the same points into other fractions.
        return {overlay().mouseStartPoint.x / width(), overlay().mouseEndPoint.x / width()};
    }
    // Writes the overlay's points directly, without the editor: the time fields keep their old
    // text and no notification is posted, so whatever a test sees afterwards comes from the
    // command it runs next.
    void setHandles(double s, double e)
    {
        overlay().mouseStartPoint = {s * width(), 0};
        overlay().mouseEndPoint = {e * width(), 0};
    }
    QStringList titles() const
    {
        QStringList list;
        for (const auto &item : editor.frameImages())
            list << item->imageTitle();
        return list;
    }
    QString field(bool start) const
    {
        return (start ? editor.cutSplitStartTextField() : editor.cutSplitEndTextField())->text();
    }
    void type(bool start, const QString &text)
    {
        // The editor is given the field itself and tells by it which handle is meant. Setting a
        // QLineEdit's text from code does not count as an edit by the user, so the update has to
        // be called here.
        QLineEdit *f = start ? editor.cutSplitStartTextField() : editor.cutSplitEndTextField();
        f->setText(text);
        editor.updateLayerTimeFrom(f);
    }
    // Declared before the editor and so destroyed after it, because the editor's popover was built
    // on this window.
    QWidget window;
    CutCompositionController editor;
};

// Counts the notifications of one name from one sender for as long as it lives. The observer's
// lambda holds `this`, so the destructor has to remove it before the counter goes away.
struct Posts : QObject
{
    Posts(const QString &name, const QObject *from)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, from, [this](const Notification &) { ++count; });
    }
    ~Posts() override { NotificationCenter::defaultCenter().removeObserver(this); }
    int count = 0;
};

MarkerRecord marker(double t, const QString &name)
{
    return {t, name};
}

// Separators become "-", so one comparison covers the items, their order and their grouping.
// Submenus are not entered; a test reads those separately.
QStringList menuTitles(const QList<CutCompositionController::MenuItem> &items)
{
    QStringList titles;
    for (const auto &item : items)
        titles << (item.isSeparator ? QStringLiteral("-") : item.title);
    return titles;
}


TEST(PrecisionEditor, OpeningOnAClipShowsItsThumbnailsAsPlayedWithAnEmptySelection)
{
    EditorWindow w;
    VideoImage &c = *w.clip(1);
    // The part from 4 to 8 s of the medium at half speed plays for 4 / 0.5 = 8 s. Thumbnails at 4,
    // 5, 6, 7 and 8 s, both ends included, are titled with their time over the speed, 8.0 to 16.0
    // s, while the first picture is still the one of second 4.
    c.scaleFactor = 0.5;
    c.startTime = 4;
    c.endTime = 8;
    c.currentStart = 4;
    c.currentDuration = 4;
    w.setHandles(0.2, 0.5);
    w.clips.cuts().addAccurateCutVideo(nullptr);
    EXPECT_EQ(w.editor.currentDurationCutSplitLabel()->text(), "8.00 s");
    EXPECT_EQ(w.titles(), (QStringList{"8.0 s", "10.0 s", "12.0 s", "14.0 s", "16.0 s"}));
    EXPECT_EQ(w.editor.frameImages().front()->imageRepresentation().pixelColor(0, 0), QColor(4, 0, 0));
    EXPECT_EQ(w.overlay().mouseStartPoint.x, 0);
    EXPECT_EQ(w.overlay().mouseEndPoint.x, 0);
    EXPECT_EQ(w.field(true), "0");
    EXPECT_EQ(w.field(false), "0");
    // Trim belongs to an effect's video, Cut and Split to a clip, so just one group is enabled in
    // each mode.
    EXPECT_FALSE(w.editor.trimButton()->isEnabled());
    EXPECT_TRUE(w.editor.cutButton()->isEnabled());
    EXPECT_TRUE(w.editor.splitButton()->isEnabled());

    // Reversed with its reversed asset loaded: the reversed thumbnails; without, the forward ones.
    c.isReversed = true;
    // The flag alone is not enough: without a reversed asset the row stays with the forward
    // pictures, seen by the red pixel. Only the asset set below switches it to the green ones.
    w.editor.updateCutCompositionWithIndex(1);
    EXPECT_EQ(w.editor.frameImages().front()->imageRepresentation().pixelColor(0, 0), QColor(4, 0, 0));
    c.reversedAsset = CompositionFixtures::assetOf(
        CompositionFixtures::movie(QStringLiteral("editor.mov"), 1, CompositionFixtures::Sound::None));
    w.editor.updateCutCompositionWithIndex(1);
    EXPECT_EQ(w.editor.frameImages().front()->imageRepresentation().pixelColor(0, 0), QColor(0, 4, 0));

    // No thumbnail inside the part: the first after its start (else the last), titled cs / speed.
    c.isReversed = false;
    // The part runs from 4.2 to 4.7 s and holds no whole second. The picture is the one of second
    // 5, but the title comes from the part's start: 4.2 / 0.5 = 8.4 s.
    c.currentStart = 4.2;
    c.currentDuration = 0.5;
    w.editor.updateCutCompositionWithIndex(1);
    EXPECT_EQ(w.titles(), QStringList{"8.4 s"});
    EXPECT_EQ(w.editor.frameImages().front()->imageRepresentation().pixelColor(0, 0), QColor(5, 0, 0));
    // A start of 30 s lies behind the last thumbnail at 20 s, so that last one is shown, titled 30
    // / 0.5 = 60 s.
    c.currentStart = 30;
    w.editor.updateCutCompositionWithIndex(1);
    EXPECT_EQ(w.titles(), QStringList{"60.0 s"});
    EXPECT_EQ(w.editor.frameImages().front()->imageRepresentation().pixelColor(0, 0), QColor(20, 0, 0));

    // Busy: nothing.
    w.clips.setVideoCompositionIsWorking(true);
    // The part is put back to one that would give five cells, so the single old title still
    // standing proves that the busy opening left the row alone.
    c.currentStart = 4;
    c.currentDuration = 4;
    w.clips.cuts().addAccurateCutVideo(nullptr);
    EXPECT_EQ(w.titles(), QStringList{"60.0 s"});
}

TEST(PrecisionEditor, AClipWithoutThumbnailsGetsThemAndTheRowFillsWhenTheyAreIn)
{
    EditorWindow w;
    const QString path = CompositionFixtures::movie(QStringLiteral("editor thumbnails.mov"), 2, CompositionFixtures::Sound::None);
    VideoImage &c = *w.clip(1);
    c.asset = CompositionFixtures::assetOf(path);
    c.assetURL = QUrl::fromLocalFile(path);
    // Dropping this clip's pointers leaves the other clips' thumbnails in place and makes the
    // editor fetch new ones from the movie.
    c.videoFrames.reset();
    c.videoTimes.reset();
    // All three lengths follow the 2 s movie, replacing the fixture's 10 s clip.
    c.endTime = c.currentDuration = c.duration = 2;
    // Being declared after `w`, this child is destroyed before its parent window. The other way
    // round the window would delete an object that lives on the stack.
    QWidget title(&w.window); // the popover opens over the effects' title bar
    title.setGeometry(0, 0, 600, 100);
    w.editor.setViews({{}, {}, {}, &title});
    w.window.resize(800, 400);
    w.window.show();
    w.clips.cuts().addAccurateCutVideo(nullptr);
    ASSERT_TRUE(w.editor.popoverShown());
    // The popover opens at once with an empty row; the thumbnails come in later, while the wait
    // below runs the event loop. The 20 s are a limit, not a delay: the wait ends as soon as the
    // row has items.
    EXPECT_TRUE(w.editor.frameImages().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.editor.frameImages().isEmpty(); }, 20000));
    EXPECT_TRUE(c.videoFrames && !c.videoFrames->isEmpty());
}

TEST(PrecisionEditor, ARowThatHadItemsRaisesTheVersionByExactlyOne)
{
    EditorWindow w;
    const ClipPicture frame(QImage(8, 8, QImage::Format_RGB32));
    // The version rises when the row being replaced had items, whatever comes in: nothing to
    // nothing and nothing to two items keep 0, two to one gives 1, one to nothing gives 2, and
    // nothing to one keeps 2.
    w.editor.updateDataSourceWithArray({}, {});
    EXPECT_EQ(w.editor.frameVersion(), 0u);
    w.editor.updateDataSourceWithArray({frame, frame}, {MediaTime::zero(), MediaTime::make(1, 1)});
    EXPECT_EQ(w.editor.frameVersion(), 0u);
    w.editor.updateDataSourceWithArray({frame}, {MediaTime::zero()});
    EXPECT_EQ(w.editor.frameVersion(), 1u);
    // An item carries the version of the row it was made for.
    EXPECT_EQ(w.editor.frameImages().front()->imageVersion(), 1u);
    w.editor.updateDataSourceWithArray({}, {});
    EXPECT_EQ(w.editor.frameVersion(), 2u);
    // 90000 s are 25 hours, so the title shows that hours run on past 24 instead of starting again
    // at 0.
    w.editor.updateDataSourceWithArray({frame}, {MediaTime::make(90000, 1)});
    EXPECT_EQ(w.editor.frameVersion(), 2u);
    w.editor.frameImages().front()->videoTimeIsInMinutes = true;
    EXPECT_EQ(w.titles(), QStringList{"25:00:00"});
}

TEST(PrecisionEditor, OpeningOnAnEffectsVideoSelectsItsRange)
{
    EditorWindow w;
    auto effect = std::make_shared<FakeVideoEffect>();
    effect->makeFrames(5);
    // The second value is a duration, not an end: 5 s plus 10 s ends at 15 s. Over the video's 20
    // s that gives the handles 5 / 20 = 0.25 and 15 / 20 = 0.75.
    effect->range = TimeRange::make(MediaTime::make(5, 1), MediaTime::make(10, 1));
    w.editor.setCurrentFilter(effect);
    w.editor.addAccurateCutVideoFilter(effect.get());
    EXPECT_TRUE(w.editor.videoFramesRelativeToFilter());
    EXPECT_EQ(w.handles(), (std::pair<double, double>{0.25, 0.75}));
    EXPECT_EQ(w.field(true), "5");
    EXPECT_EQ(w.field(false), "15");
    EXPECT_EQ(w.editor.currentDurationCutSplitLabel()->text(), "20.00 s");
    EXPECT_TRUE(w.editor.trimButton()->isEnabled());
    EXPECT_FALSE(w.editor.cutButton()->isEnabled());

    // Refused: frames not ready, another kind of effect, busy.
    w.setHandles(0, 0);
    effect->ready = false;
    w.editor.addAccurateCutVideoFilter(effect.get());
    // Ready again, so that the next two calls are refused for their own reason only. The busy
    // state comes last because it stays on.
    effect->ready = true;
    Filter plain;
    w.editor.addAccurateCutVideoFilter(&plain);
    w.clips.setVideoCompositionIsWorking(true);
    w.editor.addAccurateCutVideoFilter(effect.get());
    EXPECT_EQ(w.handles(), (std::pair<double, double>{0, 0}));
}

TEST(PrecisionEditor, TheOpenRowOnAnEffectsVideoFollowsTheMediumOfItsWell)
{
    EditorWindow w;
    auto effect = std::make_shared<FakeVideoEffect>();
    effect->makeFrames(5);
    w.editor.setCurrentFilter(effect);
    w.editor.addAccurateCutVideoFilter(effect.get());
    QWidget *popover = w.clips.popovers().accurateCompositionPopover();
    ASSERT_TRUE(popover);
    // Shown directly, since the row is expected to follow the effect while its popover is open.
    popover->show();
    ASSERT_EQ(w.editor.frameImages().size(), 5);
    const quint64 version = w.editor.frameVersion();
    auto post = [&](const char *name, const QObject *from) {
        NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(name), from);
    };

    // Another effect's frames coming in leave the row as it is.
    post("timelineViewShouldNeedsDisplay", nullptr);
    EXPECT_EQ(w.editor.frameVersion(), version);

    // The well takes another video: once its frames are in, the row shows them.
    effect->url = QUrl::fromLocalFile(QStringLiteral("/media/third video.mov"));
    // Both lists are cleared because makeFrames() appends. Three frames over 6 s then stand at 0,
    // 2 and 4 s.
    effect->frames.clear();
    effect->times.clear();
    effect->length = 6;
    effect->makeFrames(3);
    post("timelineViewShouldNeedsDisplay", nullptr);
    EXPECT_EQ(w.editor.frameImages().size(), 3);
    EXPECT_GT(w.editor.frameVersion(), version);
    EXPECT_EQ(w.editor.currentDurationCutSplitLabel()->text(), "6.00 s");
    EXPECT_TRUE(popover->isVisible());

    // The well is emptied: nothing is left to trim.
    effect->url = QUrl();
    effect->ready = false;
    // This post names the effect as its sender, unlike the two above, which come from no object.
    post("resetFilterTimeLabel", effect.get());
    EXPECT_FALSE(popover->isVisible());
}

TEST(PrecisionEditor, TypedTimesInClipModeMoveHandlesInOrderOrNotAtAll)
{
    // On a clip of 10 s at speed 1 a typed time t means the fraction t / 10. An end typed before
    // the start sends the start to 0, and a start typed beyond the end sends the end to 1, so the
    // handles never cross. Refused input moves nothing and posts nothing.
    const struct
    {
        const char *name;
        double s, e; // handles before
        bool start;
        QString typed;
        double s2, e2; // after
        bool posted;
    } cases[] = {
        {"start at the length", 0.3, 0.6, true, "10", 0.3, 0.6, false},
        {"start past the length", 0.3, 0.6, true, "12", 0.3, 0.6, false},
        {"end at 0", 0.3, 0.6, false, "0", 0.3, 0.6, false},
        {"end before the start", 0.3, 0.6, false, "2", 0, 0.2, true},
        {"start beyond the end", 0.3, 0.6, true, "8", 0.8, 1, true},
        {"start inside", 0.3, 0.6, true, "1.5", 0.15, 0.6, true},
        {"no number", 0.3, 0.6, true, "abc", 0.3, 0.6, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new window, so no handle, field or moving handle is left over from the
        // case before.
        EditorWindow w;
        w.clips.cuts().addAccurateCutVideo(nullptr);
        w.setHandles(c.s, c.e);
        // Created after the opening and the handles, so it counts only what the typed time posts.
        Posts posts(QStringLiteral("setCurrentTimeFromBrowserView"), w.row());
        w.type(c.start, c.typed);
        EXPECT_NEAR(w.handles().first, c.s2, 1e-9);
        EXPECT_NEAR(w.handles().second, c.e2, 1e-9);
        EXPECT_EQ(posts.count, c.posted ? 1 : 0);
        if (c.posted) {
            // The fields count played seconds from the clip's start; the moved handle is the moving one.
            EXPECT_EQ(w.field(true), CompositionPopovers::formattedNumber(c.s2 * 10));
            EXPECT_EQ(w.field(false), CompositionPopovers::formattedNumber(c.e2 * 10));
            EXPECT_EQ(w.overlay().moveStartPath, c.start);
            // The row's current position follows the handle that was typed, not the one pushed out
            // of its way.
            EXPECT_NEAR(w.row()->currentPercentTime, c.start ? c.s2 : c.e2, 1e-9);
        }
    }
}

TEST(PrecisionEditor, TypedTimesInFilterModeSeekTheEffectsPlayer)
{
    EditorWindow w;
    auto effect = std::make_shared<FakeVideoEffect>();
    effect->makeFrames(5);
    w.editor.setCurrentFilter(effect);
    w.editor.addAccurateCutVideoFilter(effect.get());
    w.setHandles(0.25, 0.75);
    // The effect's video is 20 s long, so 10 gives 0.5. The 4 below gives an end of 0.2, before
    // that start, and the start falls back to 0.
    w.type(true, "10");
    EXPECT_EQ(w.handles(), (std::pair<double, double>{0.5, 0.75}));
    w.type(false, "4");
    EXPECT_EQ(w.handles(), (std::pair<double, double>{0, 0.2}));
    // Past the medium: held at its end.
    w.type(false, "30");
    EXPECT_EQ(w.handles(), (std::pair<double, double>{0, 1}));
    EXPECT_EQ(w.field(false), "20");
    // Each typed time also seeks the effect's player, with the value after it was held to the
    // medium: 30 was typed, 20 is sought.
    EXPECT_EQ(effect->seeks, (QList<double>{10, 4, 20}));

    // The effect's player position: the end past the medium goes to the row's end; a start
    // at or past the end handle and an end at or before the start handle change nothing.
    w.setHandles(0.25, 0.5);
    effect->slider = 25;
    w.editor.updateFilterEndTime(nullptr);
    EXPECT_EQ(w.handles(), (std::pair<double, double>{0.25, 1}));
    EXPECT_EQ(w.field(false), "20");
    w.setHandles(0.25, 0.5);
    // 10 s is exactly the end handle (0.5 of 20 s) and 5 s exactly the start handle (0.25), so
    // both calls test the equal case, where the selection would become empty.
    effect->slider = 10;
    w.editor.updateFilterStartTime(nullptr);
    effect->slider = 5;
    w.editor.updateFilterEndTime(nullptr);
    EXPECT_EQ(w.handles(), (std::pair<double, double>{0.25, 0.5}));
    // 2 s lies before the end handle and is taken: 2 / 20 = 0.1.
    effect->slider = 2;
    w.editor.updateFilterStartTime(nullptr);
    EXPECT_EQ(w.handles(), (std::pair<double, double>{0.1, 0.5}));
    EXPECT_EQ(w.field(true), "2");

    // Trim with the handles at 0 and the row's end gives the effect its whole media.
    w.setHandles(0, 1);
    w.editor.cutVideoFilter(nullptr);
    ASSERT_EQ(effect->appliedRanges.size(), 1);
    EXPECT_EQ(effect->appliedRanges.front().start.seconds(), 0);
    EXPECT_EQ(effect->appliedRanges.front().duration.seconds(), 20);
    EXPECT_EQ(effect->trimTimes.front(), (QPair<double, double>{0, 20}));
    // Crossed or empty handles give no range.
    w.setHandles(0.5, 0.5);
    w.editor.cutVideoFilter(nullptr);
    // The count stays at 1, the range from the trim before.
    EXPECT_EQ(effect->appliedRanges.size(), 1);
}

TEST(PrecisionEditor, InversionSwapsASelectionThatTouchesOneEndOnly)
{
    // A selection of 0.3 to 1 becomes 0 to 0.3, and 0 to 0.4 becomes 0.4 to 1. One inside the row
    // stays, as its inverse would be two pieces and there is only one pair of handles. The whole
    // row and the empty selection at 0 stay as well.
    const struct
    {
        double s, e, s2, e2;
    } cases[] = {
        {0.3, 1, 0, 0.3}, {0, 0.4, 0.4, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0.2, 0.6, 0.2, 0.6},
    };
    for (const bool filterMode : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.s << "-" << c.e << (filterMode ? " filter" : " clip"));
            EditorWindow w;
            auto effect = std::make_shared<FakeVideoEffect>();
            effect->makeFrames(5);
            if (filterMode) {
                w.editor.setCurrentFilter(effect);
                w.editor.addAccurateCutVideoFilter(effect.get());
            } else {
                w.clips.cuts().addAccurateCutVideo(nullptr);
            }
            // Set after the opening, which places the handles itself.
            w.setHandles(c.s, c.e);
            filterMode ? w.editor.invertSelectionVideoFilter(nullptr) : w.editor.invertSelectionVideo(nullptr);
            EXPECT_NEAR(w.handles().first, c.s2, 1e-9);
            EXPECT_NEAR(w.handles().second, c.e2, 1e-9);
        }
    }
}

TEST(PrecisionEditor, TheMenuListsTheMarkersOfTheClipEndsIncluded)
{
    EditorWindow w;
    w.clips.cuts().addAccurateCutVideo(nullptr);
    const QStringList clipItems{"Cut", "Split", "-", "Invert selection", "Edit time...", "-",
                                "Add marker at current time..."};
    // Markers, but none inside clip 1 ([10, 20] of the composition): no marker section.
    w.markers.list = {marker(5, "early"), marker(25, "late")};
    EXPECT_EQ(menuTitles(w.editor.contextMenuItems()), clipItems);
    w.markers.list = {marker(5, "early"), marker(10, "in"), marker(14.5, QString()), marker(20, "out")};
    const QList<CutCompositionController::MenuItem> items = w.editor.contextMenuItems();
    const QStringList markerSection{"-", "Go to marker", "Set start time to marker", "Set end time to marker"};
    EXPECT_EQ(menuTitles(items), clipItems + markerSection);
    // Index 8 is "Go to marker": seven clip items, then a separator at 7. Index 9 sets the start.
    // Entry 1 of either submenu is the unnamed marker at 14.5 s, titled by its time alone.
    EXPECT_EQ(menuTitles(items.at(8).submenu), (QStringList{"in - 10.00 s", "14.50 s", "out - 20.00 s"}));
    EXPECT_EQ(items.at(9).submenu.at(1).action, "updateStartToMarkerTime");
    // The item carries the marker's time in the composition, not in the clip; the command takes
    // off the clip's start: (14.5 - 10) / 10 = 0.45.
    EXPECT_EQ(items.at(9).submenu.at(1).representedObject.toDouble(), 14.5);

    // The marker commands: a start at the marker's time into the clip; "Go to marker" past
    // the composition's end seeks to its end.
    w.editor.runEditorCommand(items.at(9).submenu.at(1).action, 14.5);
    EXPECT_NEAR(w.handles().first, 0.45, 1e-9);
    // Gives the composition an end at 30 s, so that 45 is cut down to 30 while 12 passes
    // unchanged.
    w.transport.D = 30;
    w.editor.goToCutSplitMarkerTime(45);
    w.editor.goToCutSplitMarkerTime(12);
    EXPECT_EQ(w.host->seeks, (QList<QPair<double, bool>>{{30, true}, {12, true}}));
    w.editor.addCutSplitMarker(nullptr);
    EXPECT_EQ(w.markers.adds, 1);

    // Filter mode has its own items; nothing while the clip list is busy.
    w.editor.setVideoFramesRelativeToFilter(true);
    // The markers are still set, yet the filter menu has neither the marker section nor the item
    // that adds one.
    EXPECT_EQ(menuTitles(w.editor.contextMenuItems()),
              (QStringList{"Trim", "Invert selection", "Edit time...", "-", "Set start time from video panel",
                           "Set end time from video panel"}));
    w.clips.setVideoCompositionIsWorking(true);
    EXPECT_TRUE(w.editor.contextMenuItems().isEmpty());
    EXPECT_FALSE(w.editor.menuForViewEvent(nullptr));
}

TEST(PrecisionEditor, EditTimeSlidesThePanelInOnce)
{
    EditorWindow w;
    // Content and row start at the same 600 x 120, so the row's final 400 shows that the panel
    // took 200 on the left.
    w.editor.contentView()->resize(600, 120);
    w.row()->setGeometry(0, 0, 600, 120);
    // The slide runs on the wall clock: it is waited for as long as a loaded machine needs.
    const auto sliding = [&] {
        // The running slide is found among the editor's child objects, so the test needs no access
        // to the animation itself.
        const auto animations = w.editor.findChildren<QAbstractAnimation *>();
        return std::any_of(animations.begin(), animations.end(),
                           [](const QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
    };
    w.editor.updateLayerTime(nullptr);
    EXPECT_TRUE(sliding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sliding(); }, 20000));
    // The window is never shown here, so isVisible() would be false in any case; isVisibleTo()
    // asks only whether the panel is shown within the content view.
    EXPECT_TRUE(w.editor.cutSplitView()->isVisibleTo(w.editor.contentView()));
    EXPECT_EQ(w.editor.cutSplitView()->pos(), QPoint(0, 0));
    EXPECT_EQ(w.row()->geometry(), QRect(200, 0, 400, 120));
    // Once: with the panel in, the same command slides nothing.
    w.editor.updateLayerTime(nullptr);
    EXPECT_FALSE(sliding());
    // Leaves time for a slide that starts late to show itself before the geometry is compared once
    // more.
    QTest::qWait(400);
    EXPECT_EQ(w.row()->geometry(), QRect(200, 0, 400, 120));
}

} // namespace precisioneditortest
