#pragma once

#include <memory>

#include "model/capabilities/PanelEffectHooks.h"
#include "model/capabilities/TiltShiftGuide.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "effects/stylize/StylizeFilter.h"

// "Tilt-Shift": the frame stays sharp along a horizontal transition line and blurs towards
// a lower and an upper line, fully blurred beyond them; the lines are heights from the
// frame's bottom as fractions of its height, so the export renders the effect at any size
// unchanged. The blend follows a mask of two green ramps added together.
//
// A ramp whose two points coincide (the lower line at or above the transition line, or the
// upper one at or below it) is a hard step: fully blurred beyond the line, sharp on the
// transition side.
//
// While one of its sliders is dragged the effect's guide shows the three lines over the
// video; the guide is never part of a rendered frame. Main thread only.
class TiltShiftFilter : public StylizeFilter, public TiltShiftLayerFilter, public TiltShiftLayerOwner
{
    Q_OBJECT
public:
    TiltShiftFilter();
    ~TiltShiftFilter() override;
    static void registerFilter();

    Image outputImage() const override;

    // Keeps the guide when it still covers the view, else makes a new one for it (the old
    // one leaves the view); gives it the frame size and, with `applyValues`, the radii.
    void updateTiltShiftLayerWithView(QWidget *view, const Size &frameSize, bool applyValues) override;
    QWidget *tiltShiftLayer() const override;
    TiltShiftGuide *tiltShiftGuide() const override { return m_guide.get(); }

    // The blend mask alone (green = blur weight) for a frame `height` pixels high.
    Image mask(double height) const;

private:
    std::unique_ptr<TiltShiftGuide> m_guide;
};
