/*
 * Stands in for an effect with a video of its own, answering the editor's questions from plain
 * fields and keeping what the editor asks in lists. A test sets the fields first, hands the object
 * to the editor as its current filter, then reads the seeks, trim times and applied ranges in the
 * order they came. Nothing feeds back: a seek leaves the slider value as it was, and an applied
 * range does not change the current one.
 */
#pragma once

#include <QList>
#include <QPair>

#include "model/capabilities/VideoCarryingEffect.h"
#include "platform/image/Filter.h"

// An effect with a video of its own, as the precision editor sees it: its frames, range,
// player position, and what the editor asked of it.
class FakeVideoEffect : public Filter, public VideoCarryingEffect
{
public:
    bool ready = true;
    QList<QImage> frames;
    QList<MediaTime> times;
    TimeRange range = TimeRange::zero();
    double length = 20;
    QUrl url = QUrl::fromLocalFile(QStringLiteral("/media/second video.mov"));
    double slider = 0;
    QList<double> seeks;
    QList<QPair<double, double>> trimTimes;
    QList<TimeRange> appliedRanges;

    // `count` frames spread over the video.
    void makeFrames(int count)
    {
        // Frame i lies at length * i / count: five frames over 20 s stand at 0, 4, 8, 12 and 16 s,
        // none at the end. Frames are appended, so a second call needs both lists cleared first.
        for (int i = 0; i < count; ++i) {
            QImage frame(16, 12, QImage::Format_RGB32);
            frame.fill(QColor::fromHsv(i * 30 % 360, 200, 200));
            frames << frame;
            times << MediaTime::makeWithSeconds(length * i / count, 600);
        }
    }

    bool framesAvailable() const override { return ready; }
    QList<QImage> framesArray() const override { return frames; }
    QList<MediaTime> timesArray() const override { return times; }
    TimeRange currentTimeRange() const override { return range; }
    MediaTime playerAssetDuration() const override { return MediaTime::makeWithSeconds(length, 600); }
    QUrl playerAssetURL() const override { return url; }
    double playerSliderValue() const override { return slider; }
    void seekEffectVideoToTime(double seconds) override { seeks << seconds; }
    QWidget *playerPanel() const override { return nullptr; }
    void showTrimTimes(double start, double end) override { trimTimes << qMakePair(start, end); }
    void updatePlayerAssetWithTimeRange(const TimeRange &r) override { appliedRanges << r; }
};
