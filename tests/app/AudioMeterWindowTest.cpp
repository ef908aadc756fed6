// The level meter in a real document window: the bottom-area layout's steps attach it to
// the timeline area's left column and detach it, while a movie with sound plays the player
// tap's levels reach it and it draws them, and once paused it falls to silence.
//
// The timeline's own layout actions drive these steps once the timeline is there; here the
// test stands in for them. Set OMBREL_METER_SHOTS to a folder to keep a picture of the
// window while the movie plays.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTest>

#include "DocumentTestSupport.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "controls/AudioMeteringView.h"
#include "controls/PlayPauseButton.h"
#include "platform/media/WallClockAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

namespace audiometerwindowtest {

// A frame in the window's convention: origin at the parent's bottom left.
QRect frameOf(const QWidget *view)
{
    const QRect g = view->geometry();
    return QRect(g.x(), view->parentWidget()->height() - g.y() - g.height(), g.width(), g.height());
}

// Sound goes to the wall clock's output: no device plays it.
class AudioMeterWindow : public doctest::RealWindowFixture
{
protected:
    AudioMeterWindow() { AudioOutput::setFactory([] { return std::make_unique<WallClockAudioOutput>(); }); }
    ~AudioMeterWindow() override
    {
        close();
        AudioOutput::setFactory({});
    }
};

TEST_F(AudioMeterWindow, AttachedInTheTimelineAreaItShowsThePlayingSound)
{
    const QString movie = MediaFixtures::colourPatternWithTone(); // 440 Hz
    ASSERT_FALSE(movie.isEmpty());
    GLVideoController *c = open(movie);
    ASSERT_TRUE(c);
    auto *meter = qobject_cast<AudioMeteringView *>(c->outlets().audioMeteringView);
    ASSERT_TRUE(meter);

    // The timeline area shown 500 points high under the preview, as timeline mode lays it.
    document->window()->resize(1100, 860);
    testenv::spin(50);
    QWidget *content = document->contentView();
    const int H = 500;
    const int width = c->outlets().videoView->width();
    c->outlets().timelineBackgroundView->setGeometry(0, content->height() - H, width, H);
    c->outlets().timelineBackgroundView->show();
    c->outlets().timelineBackgroundView->raise();
    c->outlets().videoControlsView->move(c->outlets().videoControlsView->x(), content->height() - H - c->outlets().videoControlsView->height());
    c->outlets().videoView->setGeometry(0, c->outlets().videoTitleView->height(), width,
                              content->height() - H - c->outlets().videoControlsView->height() - c->outlets().videoTitleView->height());

    // Too low a timeline area detaches the meter; 400 points or more attach it.
    c->playback().audioTapSwitches().notifyAudioMetering = true;
    c->detachAudioMeteringView(399);
    EXPECT_FALSE(c->audioMeteringViewIsAttached());
    EXPECT_FALSE(c->playback().audioTapSwitches().notifyAudioMetering.load());
    c->attachAudioMeteringView(399);
    EXPECT_FALSE(c->audioMeteringViewIsAttached());
    c->attachAudioMeteringView(400);
    ASSERT_TRUE(c->audioMeteringViewIsAttached());
    EXPECT_EQ(frameOf(c->outlets().audioMeteringBackgroundView).y(), 320);
    EXPECT_EQ(frameOf(c->outlets().audioMeteringBackgroundView).height(), 70);
    c->detachAudioMeteringView(399);
    meter->setLeftChannelValue(0.5);
    c->attachAudioMeteringView(H);
    ASSERT_TRUE(c->audioMeteringViewIsAttached());
    EXPECT_TRUE(c->playback().audioTapSwitches().notifyAudioMetering.load());
    EXPECT_EQ(meter->leftChannelValue(), 0.0);
    const QRect ground = frameOf(c->outlets().audioMeteringBackgroundView);
    EXPECT_EQ(ground.y(), 320);
    EXPECT_EQ(ground.height(), H - 330);
    EXPECT_EQ(ground.x(), (c->outlets().timelineBackgroundLeftView->width() - ground.width()) / 2);
    EXPECT_TRUE(meter->isVisible());

    // Playing: the tone's level reaches the meter, the same on both channels: a sine of peak
    // 1/8 made stereo at −3 dB a side, so 1/16 (−24 dB).
    QTest::mouseClick(c->outlets().playPauseButton, Qt::LeftButton);
    ASSERT_TRUE(testenv::waitUntil([&] { return meter->leftChannelValue() > 0.02; }, kRealWindowWait))
        << "no level reached the meter";
    testenv::spin(300);
    EXPECT_NEAR(meter->leftChannelValue(), 0.0625, 0.006);
    EXPECT_NEAR(meter->rightChannelValue(), meter->leftChannelValue(), 0.005);

    // What the window shows of it: the bars green from the bottom up to about half the
    // meter's height, dark above.
    const QImage shot = document->window()->grab().toImage();
    const QPoint origin = meter->mapTo(document->window(), QPoint(0, 0));
    const double scale = double(shot.width()) / document->window()->width();
    const auto pixel = [&](double x, double fromBottom) {
        return shot.pixelColor(int((origin.x() + x) * scale),
                               int((origin.y() + meter->height() * (1.0 - fromBottom)) * scale));
    };
    const QColor low = pixel(meter->width() * 0.25, 0.1);
    EXPECT_GT(low.green(), 150);
    EXPECT_LT(low.red(), 150);
    const QColor above = pixel(meter->width() * 0.25, 0.8);
    EXPECT_LT(above.green(), 80);
    EXPECT_LT(above.red(), 80);
    if (const QString folder = qEnvironmentVariable("OMBREL_METER_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        shot.save(QDir(folder).filePath(QStringLiteral("meter_playing.png")));
    }
    // Paused, nothing is heard: the bars fall rather than stand at the last level.
    QTest::mouseClick(c->outlets().playPauseButton, Qt::LeftButton);
    ASSERT_TRUE(testenv::waitUntil([&] { return !c->playback().isPlaying(); }, kRealWindowWait));
    EXPECT_TRUE(testenv::waitUntil(
        [&] { return meter->leftChannelValue() == 0.0 && meter->rightChannelValue() == 0.0; }, kRealWindowWait))
        << "the paused meter still shows " << meter->leftChannelValue();
}

} // namespace audiometerwindowtest
