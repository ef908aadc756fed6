#pragma once

#include <QList>

#include <optional>

#include "model/EffectFrameSteps.h"

// The chain's editor's steps in the frames, taking none: a test window or a
// bench overrides those it records.
class NoFrameSteps : public EffectFrameSteps
{
public:
    EffectFrameValues keyFrameValuesForFilter(Filter *, const MediaTime &, KeyFrameFrame) override { return {}; }
    void updateCompositingRectForFilter(Filter *) override {}
    void updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &) override {}
    void updateCompositingFilterRectsForTimeChanging() override {}
    void updateCompositingRectForAllFilters() override {}
    void updateCompositingRectForView(QObject *) override {}
    void updateAnimationFilterTimeFrom(std::optional<double>) override {}
    void createCGLayerWithSize(const Size &) override {}
};
