// The timeline's drawing, probed offscreen: pixels of a rendered view for shapes and colours,
// and a recording paint device for the texts and the order of what is drawn.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPalette>

#include "TimelineFixture.h"
#include "composition/RecordingPainter.h"
#include "model/KeyFrame.h"
#include "timeline/TimelineRows.h"

namespace {

// The view rendered alone on a transparent image.
QImage render(TimelineView *view)
{
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour at a timeline point (y upwards).
QColor at(const QImage &image, double x, double y)
{
    return image.pixelColor(int(x), int(image.height() - 1 - y));
}

bool isAmber(const QColor &c)
{
    return c.red() > 230 && std::abs(c.green() - 186) < 12 && c.blue() < 60 && c.alpha() == 255;
}

bool isDarkBlue(const QColor &c)
{
    return c.red() < 10 && std::abs(c.green() - 82) < 8 && std::abs(c.blue() - 122) < 8 && c.alpha() == 255;
}

Recording record(TimelineView *view)
{
    RecordingPaintDevice device;
    view->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.engine.recording;
}

QFont font(int pixels)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    return f;
}

} // namespace

TEST(TimelineDrawing, FadesAreAllowedWhereNoTransitionEntersOrLeaves)
{
    TimelineFixture f({30, 30, 30});
    EXPECT_EQ(f.timeline->verifyCanAddFadeInFadeOutForIndex(3), (std::array<bool, 2>{false, false}));
    EXPECT_EQ(f.timeline->verifyCanAddFadeInFadeOutForIndex(1), (std::array<bool, 2>{true, true}));
    f.clip(0)->transitionEndDuration = 1;
    EXPECT_EQ(f.timeline->verifyCanAddFadeInFadeOutForIndex(0), (std::array<bool, 2>{true, false}));
    EXPECT_EQ(f.timeline->verifyCanAddFadeInFadeOutForIndex(1), (std::array<bool, 2>{false, true}));
    TimelineFixture one({30});
    EXPECT_EQ(one.timeline->verifyCanAddFadeInFadeOutForIndex(0), (std::array<bool, 2>{true, true}));
}

TEST(TimelineDrawing, AFadeRampIsDrawnOnlyWhereTheFadeCheckAllowsIt)
{
    // Two 300 s clips over 600 s: blocks 0–600 and 600–1200.
    TimelineFixture f({300, 300});
    const QImage plain = render(f.timeline);
    f.clip(1)->transitionFadeInDuration = 150; // half the clip: a ramp over 300 points
    const QImage faded = render(f.timeline);
    EXPECT_NE(at(faded, 630, 30), at(plain, 630, 30)); // under the ramp
    EXPECT_EQ(at(faded, 880, 30), at(plain, 880, 30)); // right of it
    // A transition into the clip forbids its fade-in, whatever its length.
    f.clip(0)->transitionEndDuration = 1;
    const QImage entered = render(f.timeline);
    f.clip(1)->transitionFadeInDuration = 0;
    EXPECT_EQ(at(entered, 630, 30), at(render(f.timeline), 630, 30));
}

TEST(TimelineDrawing, TransitionBoxesAre50PointsWideOrNarrowerBelowZoom1)
{
    TimelineFixture f({300, 300}); // the boundary at x 600
    f.clip(0)->transitionEndDuration = 2;
    QImage image = render(f.timeline);
    const double y = 110 / 2.0 + 9; // inside the box, above its label
    EXPECT_TRUE(isAmber(at(image, 580, y)));
    EXPECT_TRUE(isAmber(at(image, 620, y)));
    f.timeline->setZoomValue(0.5);
    image = render(f.timeline);
    EXPECT_TRUE(isAmber(at(image, 590, y)));
    EXPECT_FALSE(isAmber(at(image, 580, y)));
    EXPECT_FALSE(isAmber(at(image, 620, y)));
}

TEST(TimelineDrawing, MarkerLabelsShortenToTheirTimeThenGo)
{
    TimelineFixture f({300, 300}); // 2 points a second
    const QFontMetricsF metrics(font(11));
    const auto width = [&](const QString &text) { return metrics.size(Qt::TextSingleLine, text).width(); };
    const double xA = 200;
    const QString fullA = QStringLiteral("Intro - 100.00 s");
    const double lastA = xA + (width(fullA) + 10) / 2 + 8;
    // B: its full label would overlap A's, its time fits.
    const QString timeB0 = QStringLiteral("000.00 s");
    const double xB = std::ceil(lastA + width(timeB0) / 2 + 11) + 2;
    const QString timeB = QString::asprintf("%.2f s", xB / 2);
    const double lastB = xB + (width(timeB) + 10) / 2 + 8;
    // C: not even its time fits.
    const double xC = std::ceil(lastB);
    f.markers.list = {MarkerRecord{xA / 2, QStringLiteral("Intro")}, MarkerRecord{xB / 2, QStringLiteral("Outro")},
                      MarkerRecord{xC / 2, QStringLiteral("Credits")}, MarkerRecord{600, QStringLiteral("End")}};
    const QStringList texts = record(f.timeline).texts();
    EXPECT_TRUE(texts.contains(fullA));
    EXPECT_TRUE(texts.contains(timeB));
    EXPECT_FALSE(texts.contains(QStringLiteral("Outro - ") + timeB));
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("Credits")) || text.contains(QString::asprintf("%.2f s", xC / 2))
                     || text.contains(QStringLiteral("End")))
            << text.toStdString();
}

TEST(TimelineDrawing, ClipNamesGoToTheBottomOfTheirBlocksWhenMarkersExist)
{
    TimelineFixture f({300, 300});
    const auto nameBaseline = [&] {
        for (const Recording::Op &op : record(f.timeline).ofKind(Recording::Op::Text))
            if (op.text == QStringLiteral("c0"))
                return op.rect.y();
        return -1.0;
    };
    const double H = f.timeline->height();
    const double top = nameBaseline();
    ASSERT_GE(top, 0);
    EXPECT_LT(top, H - 110 / 2.0); // in the upper half of the clip row
    f.markers.list << MarkerRecord{500, QString()};
    const double bottom = nameBaseline();
    EXPECT_GT(bottom, H - 110 / 2.0);
}

TEST(TimelineDrawing, ACarriedBlockAboveTheClipRowShowsTheNewRowBand)
{
    TimelineFixture f({300, 300});
    f.timeline->drag().isCutSplit = false;
    f.timeline->drag().movingBlock = 0;
    f.timeline->drag().movingStart = 0;
    f.timeline->drag().movingEnd = 0;
    f.timeline->drag().movingPoint = QPointF(900, 170); // the carried rectangle's bottom at 115
    EXPECT_FALSE(isDarkBlue(at(render(f.timeline), 400, 145)));
    f.timeline->drag().movingPoint = QPointF(900, 171);
    const QImage image = render(f.timeline);
    EXPECT_TRUE(isDarkBlue(at(image, 400, 145))); // the band: y 120 to 170
    EXPECT_TRUE(isAmber(at(image, 400, 120)) || isAmber(at(image, 400, 119))) << at(image, 400, 120).name().toStdString(); // its outline
}

TEST(TimelineDrawing, NothingOfTheCompositionIsDrawnWithoutADuration)
{
    TimelineFixture f({300, 300});
    f.clip(0)->transitionEndDuration = 2;
    f.markers.list << MarkerRecord{100, QStringLiteral("M")};
    f.addRow(QStringLiteral("PlainEffect"), 0, 1);
    f.transport.D = 0;
    const Recording recording = record(f.timeline);
    EXPECT_TRUE(recording.texts().isEmpty());
    EXPECT_TRUE(recording.ofKind(Recording::Op::Path).isEmpty());
    // Only the end of the timeline remains.
    ASSERT_EQ(recording.ofKind(Recording::Op::Line).size(), 1);
    EXPECT_DOUBLE_EQ(recording.ofKind(Recording::Op::Line)[0].line.x1(), f.timeline->width());
}

TEST(TimelineDrawing, PausedRowsAreHalfTransparentOnlyWhileRowsAndEntriesMatch)
{
    TimelineFixture f({300, 300});
    f.addRow(QStringLiteral("PlainEffect"), 0, 0.5);
    f.addRow(QStringLiteral("PlainEffect"), 0.5, 1, false);
    const auto rowFills = [&] {
        QList<double> alphas;
        for (const Recording::Op &op : record(f.timeline).ofKind(Recording::Op::Path))
            if (op.brush.red() == 255 && op.brush.green() == 186 && op.brush.blue() == 38) // amber bars
                alphas << op.brush.alphaF();
        return alphas;
    };
    const QList<double> matching = rowFills();
    ASSERT_EQ(matching.size(), 2);
    EXPECT_NEAR(matching[0], 1.0, 0.01);
    EXPECT_NEAR(matching[1], 0.5, 0.01);
    f.chain.removeEntryAt(0); // a change under way: two rows, one entry
    const QList<double> changing = rowFills();
    ASSERT_EQ(changing.size(), 2);
    EXPECT_NEAR(changing[1], 1.0, 0.01);
}

TEST(TimelineDrawing, TheSelectedRowsOutlineIsDrawnAfterEveryRow)
{
    TimelineFixture f({300, 300});
    f.addRow(QStringLiteral("PlainEffect"), 0, 1);
    f.addRow(QStringLiteral("PlainEffect"), 0, 1);
    f.timeline->drag().indexOfSelectedFilter = 0;
    const QList<Recording::Op> paths = record(f.timeline).ofKind(Recording::Op::Path);
    const QColor orange = QColor::fromRgbF(1, 0.5f, 0);
    qsizetype orangeAt = -1, lastRowAt = -1;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths[i].pen == orange)
            orangeAt = i;
        if (paths[i].brush == QColor::fromRgbF(1, 0.73f, 0.15f))
            lastRowAt = i;
    }
    ASSERT_GE(orangeAt, 0);
    EXPECT_GT(orangeAt, lastRowAt);
    EXPECT_NEAR(paths[orangeAt].rect.center().y(), f.timeline->height() - (120 + 12.5), 1.0); // row 0's outline
}

TEST(TimelineDrawing, KeyframeLabelsSkipOverlapsPerEffectAndStayInTheView)
{
    TimelineFixture f({300, 300});
    Filter *a = f.addRow(QStringLiteral("PlainEffect"), 0, 1);
    Filter *b = f.addRow(QStringLiteral("MusicFilter"), 0, 1);
    f.timeline->resize(f.timeline->width(), 120 + 50); // the second row's top at the view's top
    const auto key = [](Filter *effect, double seconds) {
        auto k = std::make_shared<KeyFrame>();
        k->filterKeyFrameFilter = effect;
        k->filterKeyFrameTime = MediaTime::makeWithSeconds(seconds, 600);
        return k;
    };
    // a at 100 s and 101.5 s (3 points apart), b at 100 s too.
    f.chain.setKeyFrames({key(a, 100), key(b, 100), key(a, 101.5)}, nullptr);
    int labels100 = 0, labels101 = 0;
    double highest = 1e9;
    for (const Recording::Op &op : record(f.timeline).ofKind(Recording::Op::Text)) {
        if (op.text == QStringLiteral("100.00 s")) {
            ++labels100;
            highest = std::min(highest, op.rect.y());
        }
        if (op.text == QStringLiteral("101.50 s"))
            ++labels101;
    }
    EXPECT_EQ(labels100, 2); // one per effect, each on its own row
    EXPECT_EQ(labels101, 0); // too near the first of its effect
    // b's label, on the topmost row, is pushed down so that its box ends at the view's top:
    // its text starts 5 points below it.
    EXPECT_NEAR(highest, 5 + QFontMetricsF(font(11)).ascent(), 1.0);
}

TEST(TimelineDrawing, AFrameRowShowsItsFramesInsteadOfItsLabel)
{
    TimelineFixture f({300, 300});
    auto *frames = dynamic_cast<FakeFramesEffect *>(f.addRow(QStringLiteral("AnimationFilter"), 0, 1));
    ASSERT_TRUE(frames);
    f.timeline->drag().proposedTimesFromTimelineView = ProposedFrameTimes{12.0, std::nullopt, frames};
    EXPECT_FALSE(record(f.timeline).texts().contains(QStringLiteral("AnimationFilter Display")));
    ASSERT_FALSE(frames->proposals.isEmpty());
    ASSERT_TRUE(frames->proposals.back());
    EXPECT_EQ(frames->proposals.back()->start, std::optional<double>(12.0));
    frames->available = false;
    EXPECT_TRUE(record(f.timeline).texts().contains(QStringLiteral("AnimationFilter Display")));
}

// A repaint from the kept tiles shows what a fresh one draws, however the piece, the editing
// state and the exposed area change between repaints: every tile whose content changed is
// drawn again, on the view's own ground (it sits in its scroll view), on none and on a
// translucent one.
TEST(TimelineDrawing, ARepaintFromKeptTilesShowsWhatAFreshOneDraws)
{
    TimelineFixture f({40, 25, 60, 35, 50, 30, 45, 15});
    f.timeline->resize(2600, 400);
    f.clip(1)->transitionEndDuration = 2;
    f.clip(3)->transitionFadeInDuration = 4;
    f.clip(4)->transitionFadeOutDuration = 6;
    f.markers.list << MarkerRecord{30, QStringLiteral("Start")} << MarkerRecord{31, QString()};
    Filter *a = f.addRow(QStringLiteral("PlainEffect"), 0.1, 0.7);
    f.addRow(QStringLiteral("MusicFilter"), 0.3, 1, false);
    auto key = std::make_shared<KeyFrame>();
    key->filterKeyFrameFilter = a;
    key->filterKeyFrameTime = MediaTime::makeWithSeconds(90, 600);
    f.chain.setKeyFrames({key}, nullptr);

    const auto compare = [&](const char *step, const QRegion &exposed = QRegion(), int density = 1) {
        const auto paint = [&](bool kept) {
            f.timeline->setCachesRepaints(kept);
            QImage image(f.timeline->size() * density, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(density);
            image.fill(Qt::transparent);
            f.timeline->render(&image, QPoint(), exposed, QWidget::DrawChildren);
            return image;
        };
        const QImage fresh = paint(false);
        const QImage kept = paint(true);
        EXPECT_TRUE(kept == fresh) << step;
        // Once more from the tiles kept by the repaint before.
        EXPECT_TRUE(paint(true) == fresh) << step;
    };
    // The scroll view's opaque ground, none, and a translucent one.
    for (int ground : {255, -1, 128}) {
        QPalette palette = f.timeline->palette();
        palette.setColor(QPalette::Window, QColor(32, 32, 34, std::max(0, ground)));
        f.timeline->setPalette(palette);
        f.timeline->setAutoFillBackground(ground >= 0);
        compare("whole");
        compare("a part across tiles", QRegion(300, 100, 700, 250));
        compare("twice as dense", QRegion(), 2);
        f.timeline->drag().currentSelectedBlock = 2;
        f.timeline->setCurrentTimelineTime(70);
        compare("selection and playhead");
        f.clip(2)->customName = QStringLiteral("Renamed");
        f.clip(5)->transitionEndDuration = 1;
        compare("a clip's name and transition");
        timelinerows::setFractions(f.rows->filterObjects[0], 0.2, 0.5);
        f.timeline->drag().indexOfSelectedFilter = 1;
        compare("a row moved and selected");
        key->filterKeyFrameTime = MediaTime::makeWithSeconds(120, 600);
        f.markers.list[1].markerName = QStringLiteral("Later");
        compare("a keyframe and a marker");
        f.timeline->drag().movingBlock = 3;
        f.timeline->drag().movingStart = 0;
        f.timeline->drag().movingEnd = 0;
        f.timeline->drag().isCutSplit = false;
        f.timeline->drag().movingPoint = QPointF(900, 60);
        compare("a carried block");
        f.timeline->drag().movingBlock = TimelineView::NotFound;
        f.timeline->drag().isCutSplit = true;
        f.timeline->drag().lastCutSplitBlock = 4;
        f.timeline->drag().cutSplitStart = 0.25;
        compare("a cut/split range");
        f.clip(0)->endTime = 20;
        f.rebuild();
        f.timeline->resize(2400, 380);
        compare("trimmed, the view resized");
        f.timeline->drag().lastCutSplitBlock = TimelineView::NotFound;
        f.timeline->drag().currentSelectedBlock = TimelineView::NotFound;
    }
}
