#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <map>

#include "model/PlaybackTransport.h"

// A window's seeks and lengths from plain values: a composition of `D` seconds (the asset's
// and the ready item's lengths apart), recording the seeks, the slider mark and the parked
// seeks' flags in the order set.
struct FakeTransport : PlaybackTransport
{
    double D = 0, asset = 0, item = 0;
    bool sliderMark = false;
    QList<double> seeks;
    QStringList flags; // "StartFromTimelineView=1", … in the order set

    double compositionDuration() const override { return D; }
    double duration() const override { return item; }
    double assetDuration() const override { return asset; }
    bool setCurrentTimeWithMaximumPrecision(double seconds) override
    {
        seeks << seconds;
        return true;
    }
    void setPending(PlaybackJob job, bool pending = true) override
    {
        if (job == PlaybackJob::UpdateVideoSliderFromImageView) {
            sliderMark = pending;
            return;
        }
        static const std::map<PlaybackJob, const char *> names{
            {PlaybackJob::CompleteSeekStartFromTimelineView, "StartFromTimelineView"},
            {PlaybackJob::CompleteSeekEndFromTimelineView, "EndFromTimelineView"},
            {PlaybackJob::CompleteSeekStartTemporaryFTV, "StartTemporaryFTV"},
            {PlaybackJob::CompleteSeekEndTemporaryFTV, "EndTemporaryFTV"}};
        const auto name = names.find(job);
        flag(name == names.end() ? "other" : name->second, pending);
    }
    void flag(const char *name, bool on) { flags << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(on ? 1 : 0); }
};
