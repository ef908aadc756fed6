// The rebuilds after an edit and after a project is read, and the frames strip's handles:
// what runs in which order, what waits for an empty track, and when the player time
// record's flags are cleared.

#include <gtest/gtest.h>

#include "composition/CompositionRebuild.h"
#include "composition/SelectionHandleLayer.h"
#include "support/FakeClock.h"

namespace {

class RecordingLayer : public SelectionHandleLayer
{
public:
    explicit RecordingLayer(QStringList &log, QString name) : m_log(log), m_name(std::move(name)) {}
    Point start{-1, -1}, end{-1, -1};
    void setMouseStartPoint(const Point &p) override { start = p; }
    void setMouseEndPoint(const Point &p) override { end = p; }
    void updateStartRectPosition(const Point &p) override { m_log << m_name + QStringLiteral(" start rect %1").arg(p.x); }
    void updateEndRectPosition(const Point &p) override { m_log << m_name + QStringLiteral(" end rect %1").arg(p.x); }
    void setNeedsDisplay() override { m_log << m_name + " redraw"; }

private:
    QStringList &m_log;
    QString m_name;
};

// The window's playback controller with its clock, whose time record has every flag set.
class FakeRebuildHost : public RebuildHost, public FakeClock
{
public:
    FakeRebuildHost()
    {
        timeRecord = {{"playerCurrentTimeIsValid", true},
                      {"playerCurrentTimeLocked", true},
                      {"playerCurrentTimeIgnoreContext", true},
                      {"playerCurrentTimeFromDocument", true},
                      {"playerCurrentTimeValue", 3.0}};
    }
    QStringList log;
    RecordingLayer frames{log, "frames"}, clips{log, "clips"};
    bool waiting = false;
    double length = 10, asset = 60;

    void updateCompositionsWithNewAssetTracks() override { log << "build"; }
    bool needsToWaitForBlackFrames() const override { return waiting; }
    SelectionHandleLayer *framesStripOverlay() const override { return const_cast<RecordingLayer *>(&frames); }
    SelectionHandleLayer *clipStripOverlay() const override { return const_cast<RecordingLayer *>(&clips); }
    void updateVideoFilterTimeForNewAsset() override { log << "filter times"; }
    void updateThumbnails() override { log << "thumbnails"; }
    double currentCompositionDuration() const override { return length; }
    void reloadPlayerViewWithStartTime(double start, bool modified) override
    {
        log << QStringLiteral("reload %1 %2").arg(start).arg(modified);
    }
    double assetDuration() const override { return asset; }
    // 20 columns of 100-point cells with 4 points of spacing.
    double framesStripWidth() const override { return 20 * 104; }
    double xInFramesViewForTime(double seconds) const override { return seconds * 7; }
};

QString flagsOf(const QVariantMap &record)
{
    QString flags;
    for (const char *key : {"playerCurrentTimeIsValid", "playerCurrentTimeLocked", "playerCurrentTimeIgnoreContext",
                            "playerCurrentTimeFromDocument"})
        flags += record.value(key).toBool() ? "1" : "0";
    return flags;
}

} // namespace

TEST(CompositionRebuild, AfterAnEditEverythingFollowsTheBuild)
{
    FakeRebuildHost host;
    host.now = 10; // at the very end: still within
    CompositionRebuild::rearrangeCompositionWithNewAssetTracks(host, host);
    EXPECT_EQ(host.log, (QStringList{"build", "frames start rect 0", "frames end rect 0", "frames redraw",
                                     "clips start rect 0", "clips end rect 0", "clips redraw", "filter times",
                                     "thumbnails", "reload 0 1"}));
    EXPECT_EQ(host.frames.start, (Point{0, 0}));
    EXPECT_EQ(host.clips.end, (Point{0, 0}));
    EXPECT_EQ(flagsOf(host.timeRecord), "0000");
    EXPECT_EQ(host.timeRecord.value("playerCurrentTimeValue").toDouble(), 3.0);

    // Beyond the new end a locked record stays as it is: a project's time is honoured.
    FakeRebuildHost beyond;
    beyond.now = 10.5;
    CompositionRebuild::rearrangeCompositionWithNewAssetTracks(beyond, beyond);
    EXPECT_EQ(flagsOf(beyond.timeRecord), "1111");
    EXPECT_EQ(beyond.log.last(), "reload 0 1");

    // Otherwise the playhead, whose time is gone (an edit shortened the movie under it at
    // its end), goes to the new end, where it went to the start.
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid);
        FakeRebuildHost shortened;
        shortened.now = 12.0;
        shortened.timeRecord.insert("playerCurrentTimeLocked", false);
        shortened.timeRecord.insert("playerCurrentTimeIsValid", valid);
        CompositionRebuild::rearrangeCompositionWithNewAssetTracks(shortened, shortened);
        EXPECT_EQ(flagsOf(shortened.timeRecord), "0001");
        EXPECT_EQ(shortened.timeRecord.value("playerCurrentDocumentTimeValue").toDouble(), 10.0);
        EXPECT_EQ(shortened.log.last(), "reload 0 1");
    }

    // While an empty track is on its way, the build alone.
    FakeRebuildHost waiting;
    waiting.waiting = true;
    CompositionRebuild::rearrangeCompositionWithNewAssetTracks(waiting, waiting);
    EXPECT_EQ(waiting.log, QStringList{"build"});
}

TEST(CompositionRebuild, AfterAProjectIsReadTheRecordComesFromTheDocument)
{
    FakeRebuildHost host;
    host.now = 99;
    CompositionRebuild::updateDocumentComposition(host, host);
    // The clip strip draws the restored lengths and transitions; its handles stay where they are.
    EXPECT_EQ(host.log, (QStringList{"build", "clips redraw", "reload 0 1"}));
    EXPECT_EQ(flagsOf(host.timeRecord), "0001");
}

TEST(CompositionRebuild, FramesStripHandlesOnATimeRange)
{
    FakeRebuildHost host;
    const TimeRange range = TimeRange::make(MediaTime::make(5, 1), MediaTime::make(10, 1));
    CompositionRebuild::updateFramesLayerWithTimeRange(host, range);
    EXPECT_NEAR(host.frames.start.x, 173.333333, 1e-5);
    EXPECT_DOUBLE_EQ(host.frames.end.x, 520);
    EXPECT_EQ(host.log, (QStringList{"frames end rect 520", "frames start rect 173.333", "frames redraw"}));

    CompositionRebuild::updateFramesMarkerLayerWithTimeRange(host, range);
    EXPECT_DOUBLE_EQ(host.frames.start.x, 35);
    EXPECT_DOUBLE_EQ(host.frames.end.x, 105);

    // No composition yet: the handles at 0, never a NaN.
    host.asset = 0;
    CompositionRebuild::updateFramesLayerWithTimeRange(host, range);
    EXPECT_EQ(host.frames.start, (Point{0, 0}));
    EXPECT_EQ(host.frames.end, (Point{0, 0}));
}
