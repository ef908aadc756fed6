#pragma once

#include <QPointer>
#include <QStringList>

#include <optional>

#include "effects/stylize/PointCentredFilter.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"

// "Masked Variable Blur": blurs the frame through a mask made afresh on every render, by the
// full "inputMaskedVariableBlurRadius" (pixels, at every scaling) where the mask is white,
// not at all where it is dark or empty. The mask ("Mask" menu) is a gradient ("Gradient"
// menu: radial, from "inputGradientRadiusX" to "inputGradientRadiusY" of the drawing's
// shorter side, or Gaussian, over the larger of the two) generated at the drawing size, or
// the picture in the panel's well turned grey. It is placed like the other point-centred
// effects: magnified by "inputSize" (a picture also shrunk to the preview by
// `previewScaling`) and centred on the pad's point, the live animation's or a path's.
// "inputOpacity" below 1 weakens it. The result is cropped to the frame.
//
// The frame passes unchanged, and nothing is placed, for "Image" with an empty well, a
// gradient index other than 0 and 1, or a time outside the effect's range (both ends
// inside). An export keeps the rectangle, the time, the drawing size and the preview's
// scaling in its snapshot. Main thread only.
class MaskedVariableBlurFilter : public PointCentredFilter,
                                 public MediaWellFilter,
                                 public PreviewScaledFilter,
                                 public ExportScaledFilter
{
    Q_OBJECT
public:
    static void registerFilter();

    MaskedVariableBlurFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The menus, each built once; the panel shows them in its "Mask", "Gradient" and "Live
    // Animation" pop-ups.
    void createMaskMenu();
    void createGradientMenu();
    QStringList maskMenu() const { return m_maskMenu; }
    QStringList gradientMenu() const { return m_gradientMenu; }
    static QString maskMenuTitle() { return QStringLiteral("Mask Animation Filter"); }
    static QString gradientMenuTitle() { return QStringLiteral("Gradient Animation Filter"); }

    // The panel's well, whose picture is the "Image" mask.
    void setImageView(QObject *well) { m_imageView = well; }
    QObject *imageView() const override { return m_imageView.data(); }

    double previewScaling() const override { return m_previewScaling; }
    void setPreviewScaling(double scaling) override { m_previewScaling = scaling; }

    // What the gradient of kind `g` is given for the drawing size: its built-in's name and
    // values (radii and centre in pixels, white to transparent). Empty for another kind.
    std::pair<QString, QVariantMap> gradientValues(quint64 g) const;
    // The placed mask of this render, before the opacity step: null when the frame passes.
    // Places it (imageRect, and the feedback while a motion or a path acts).
    Image placedMask() const;

    // Export: the point-centred snapshot and the preview's scaling.
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    std::optional<double> savedPreviewScaling() const { return m_savedPreviewScaling; }

private:
    QImage wellPicture() const;

    QStringList m_maskMenu, m_gradientMenu;
    QPointer<QObject> m_imageView;
    double m_previewScaling = 1;
    std::optional<double> m_savedPreviewScaling;
};
