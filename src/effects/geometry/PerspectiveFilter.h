#pragma once

#include "effects/geometry/GeometryFilter.h"
#include "model/capabilities/PanelEffectHooks.h"

// The two perspective effects: the frame through the built-in of the same kind
// (CIPerspectiveTransform or CIPerspectiveCorrection) with four corners, over opaque black,
// cut to the frame. The corners ("inputTopLeft", "inputTopRight", "inputBottomLeft",
// "inputBottomRight") are pixels of the frame being rendered, origin bottom-left: the panel
// lays them on the full-size frame and brings them to the preview's scale, and an export
// scales them up for its frames and back afterwards (no snapshot). Their attribute
// dictionary is the built-in's under their own name. Main thread only.
class PerspectiveFilter : public GeometryFilter, public FrameSizeInputFilter
{
    Q_OBJECT
public:
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The corners of a w × h frame: the effect then leaves the frame unchanged.
    void setupInputForSize(const Size &size) override;
    // Every corner (x, y) becomes (x·f, y·f).
    void updateInputForScaling(double factor) override;

protected:
    PerspectiveFilter(const QString &name, const QString &builtin);

private:
    QString m_builtin;
};

// "Perspective Transform": the frame mapped onto the corners' quadrilateral.
class PerspectiveTransform : public PerspectiveFilter
{
    Q_OBJECT
public:
    PerspectiveTransform();
};

// "Perspective Correction": the corners' quadrilateral straightened into the frame.
class PerspectiveCorrection : public PerspectiveFilter
{
    Q_OBJECT
public:
    PerspectiveCorrection();
};
