#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
    void setUpdateVideoSliderFromImageView(bool update) override { sliderMark = update; }
    bool setCurrentTimeWithMaximumPrecision(double seconds) override
    {
        seeks << seconds;
        return true;
    }
    void setNeedsCompleteSeekStartFromTimelineView(bool needs) override { flag("StartFromTimelineView", needs); }
    void setNeedsCompleteSeekEndFromTimelineView(bool needs) override { flag("EndFromTimelineView", needs); }
    void setNeedsCompleteSeekStartTemporaryFTV(bool needs) override { flag("StartTemporaryFTV", needs); }
    void setNeedsCompleteSeekEndTemporaryFTV(bool needs) override { flag("EndTemporaryFTV", needs); }
    void flag(const char *name, bool on) { flags << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(on ? 1 : 0); }
};
