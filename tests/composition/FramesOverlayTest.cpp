// The frames strip's and the precision editor's overlay, drawn into a recording painter:
// badges, markers, captions and boundary lines while the strip's cell counts match the
// clips; the editor's markers inside its clip, ends included; the effect video's name in
// filter mode and nothing at all without an effect.

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>

#include "FakeVideoEffect.h"
#include "RecordingPainter.h"
#include "StripFixture.h"
#include "composition/CutCompositionController.h"
#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/SelectionHandleOverlay.h"

namespace framesoverlaytest {

// A frames strip of `count` cells of 100 with spacing 10 (pitch 110).
struct FrameCells : ImageBrowserDataSource
{
    qsizetype count = 0;
    qsizetype numberOfItemsInImageBrowser(ImageBrowser *) override { return count; }
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *, qsizetype) override { return nullptr; }
};

void shape(ImageBrowser &strip, int width)
{
    strip.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.resize(width, 100);
    strip.setCellSize({100, 80});
    strip.setIntercellSpacing({10, 0});
    strip.reloadData();
}

Recording draw(ImageBrowserForegroundLayer &layer)
{
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        layer.drawInContext(painter);
    }
    return device.engine.recording;
}

QList<double> lineXs(const Recording &engine, const QColor &colour)
{
    QList<double> xs;
    for (const Recording::Op &op : engine.ofKind(Recording::Op::Line)) {
        if (op.pen == colour)
            xs << op.line.x1();
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

MarkerRecord marker(double t, const QString &name)
{
    return {t, name};
}

// The frame: a black stroked rectangle over the visible part.
bool frameDrawn(const Recording &engine)
{
    const QList<Recording::Op> rects = engine.ofKind(Recording::Op::Rect);
    return std::any_of(rects.begin(), rects.end(), [](const auto &op) { return op.pen == QColor(Qt::black); });
}

struct FramesStrip
{
    FramesStrip()
    {
        cells.count = 6;
        strip.setDataSource(&cells);
        shape(strip, 700);
        auto made = std::make_unique<ImageBrowserForegroundLayer>();
        made->owner = &strip;
        made->videoController = &f.clips;
        layer = made.get();
        strip.setForegroundLayer(std::move(made));
        f.host->groups = {2, 3, 1};
        f.transport.item = 30;
        f.markers.list = {marker(5, QStringLiteral("A")), marker(12, QString()), marker(30, QStringLiteral("end"))};
        f.clip(0)->transitionEndDuration = 1.5;
        // The last clip never gets a badge.
        f.clip(2)->transitionEndDuration = 2;
        layer->mouseStartPoint = {100, 0};
        layer->mouseEndPoint = {200, 0};
    }
    StripFixture f{3};
    FrameCells cells;
    ImageBrowserView strip;
    ImageBrowserForegroundLayer *layer = nullptr;
};


TEST(FramesOverlay, TheFramesStripDrawsBadgesMarkersCaptionsAndBoundariesWhileGroupsMatch)
{
    FramesStrip s;
    Recording drawn = draw(*s.layer);
    const QStringList texts = drawn.texts();
    EXPECT_TRUE(texts.contains("1.5 s"));
    EXPECT_FALSE(texts.contains("2.0 s"));
    // Markers before the item's duration, by name and time or by time alone.
    EXPECT_TRUE(texts.contains("A - 5.00 s"));
    EXPECT_TRUE(texts.contains("12.00 s"));
    EXPECT_FALSE(texts.filter("30.00 s").size());
    for (const char *caption : {"c0 - 10.00 s", "c1 - 10.00 s", "c2 - 10.00 s"})
        EXPECT_TRUE(texts.contains(caption)) << caption;
    // Amber boundaries after clip 0's 2 cells and clip 1's 3; white marker lines at 10 points
    // a second and the two handle lines.
    EXPECT_EQ(lineXs(drawn, SelectionHandleOverlay::amber()), (QList<double>{220, 550}));
    EXPECT_EQ(lineXs(drawn, Qt::white), (QList<double>{50, 100, 120, 200}));
    const QList<ImageBrowserForegroundLayer::Label> labels = s.layer->marks().labels;
    ASSERT_EQ(s.layer->marks().badges.size(), 1);
    // The badge sits on the boundary after cell 2: 2 x 110 + 5 - 25.
    EXPECT_EQ(s.layer->marks().badges[0].left(), 200);
    EXPECT_TRUE(frameDrawn(drawn));

    // A clip without a name has no caption but keeps its boundary.
    s.f.clip(1)->originalName.clear();
    drawn = draw(*s.layer);
    EXPECT_FALSE(drawn.texts().contains("c1 - 10.00 s"));
    EXPECT_EQ(lineXs(drawn, SelectionHandleOverlay::amber()), (QList<double>{220, 550}));

    // While the item is not ready no marker is drawn.
    s.f.transport.item = 0;
    EXPECT_TRUE(draw(*s.layer).texts().filter("5.00 s").isEmpty());
}

TEST(FramesOverlay, GroupsOfAnotherLengthLeaveOnlyTheSelectionHandlesAndFrame)
{
    FramesStrip s;
    for (const QVariantList &groups : {QVariantList{2, 3}, QVariantList{}}) {
        s.f.host->groups = groups;
        const Recording drawn = draw(*s.layer);
        EXPECT_TRUE(drawn.texts().isEmpty());
        EXPECT_TRUE(lineXs(drawn, SelectionHandleOverlay::amber()).isEmpty());
        EXPECT_EQ(lineXs(drawn, Qt::white), (QList<double>{100, 200}));
        EXPECT_TRUE(frameDrawn(drawn));
        // The selection box: stroked amber, 6 narrower than the handles' distance.
        const QList<Recording::Op> paths = drawn.ofKind(Recording::Op::Path);
        ASSERT_EQ(paths.size(), 1);
        EXPECT_EQ(paths[0].pen, SelectionHandleOverlay::amber());
        EXPECT_NEAR(paths[0].rect.left(), 103, 1.5);
        EXPECT_NEAR(paths[0].rect.width(), 94, 3);
    }
    // Without an owner nothing at all.
    s.layer->owner = nullptr;
    EXPECT_TRUE(draw(*s.layer).ops.isEmpty());
}

TEST(FramesOverlay, TheEditorDrawsTheMarkersOfItsClipEndsIncludedAndTheEffectVideosName)
{
    StripFixture f(3);
    CutCompositionController editor;
    editor.setVideoCompositionController(&f.clips);
    ImageBrowserView row;
    editor.setImageBrowserView(&row);
    editor.awakeFromNib();
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    const ClipPicture frame(picture);
    editor.updateDataSourceWithArray({frame, frame, frame, frame},
                                     {MediaTime::zero(), MediaTime::make(1, 1), MediaTime::make(2, 1), MediaTime::make(3, 1)});
    shape(row, 500);
    ImageBrowserForegroundLayer *layer = editor.overlay();
    ASSERT_TRUE(layer);
    // Clip 1 lies at [10, 20] of the composition; the row is 4 x 110 = 440 wide.
    f.markers.list = {marker(9.99, "before"), marker(10, "start"), marker(15, QString()), marker(20, "end"),
                          marker(20.01, "after")};
    const struct
    {
        qsizetype index;
        QStringList texts;
        QList<double> lines; // white: markers and the two handle lines at 0
    } cases[] = {
        {1, {"start - 10.00 s", "15.00 s", "end - 20.00 s"}, {0, 0, 0, 220, 440}},
        {VideoCompositionController::NotFound, {}, {0, 0}},
        {3, {}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        f.clips.setIndexOfMenuItem(c.index);
        const Recording drawn = draw(*layer);
        QStringList texts = drawn.texts();
        texts.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(lineXs(drawn, Qt::white), c.lines);
    }

    // Filter mode: the effect video's file name, handles and frame; another kind of effect
    // gives no name; no current effect draws nothing at all.
    f.clips.setIndexOfMenuItem(1);
    editor.setVideoFramesRelativeToFilter(true);
    auto video = std::make_shared<FakeVideoEffect>();
    editor.setCurrentFilter(video);
    Recording drawn = draw(*layer);
    EXPECT_EQ(drawn.texts(), QStringList{"second video.mov"});
    EXPECT_EQ(lineXs(drawn, Qt::white), (QList<double>{0, 0}));
    auto plain = std::make_shared<Filter>();
    editor.setCurrentFilter(plain);
    drawn = draw(*layer);
    EXPECT_TRUE(drawn.texts().join(QString()).isEmpty());
    EXPECT_TRUE(frameDrawn(drawn));
    editor.setCurrentFilter({});
    EXPECT_TRUE(draw(*layer).ops.isEmpty());
}

} // namespace framesoverlaytest
