#pragma once

#include <QPointer>

#include "effects/stylize/PointCentredFilter.h"
#include "model/capabilities/DistortionPanelFilter.h"
#include "model/capabilities/MediaWellFilter.h"

// "Distortion Filter": bends the frame around a point with one of twelve built-in
// distortions, chosen in the effect's "Distortion Filter" menu ("inputSelectedFilter"; item
// 0 "No Filter" passes the frame). The distorted area is a square of "inputRadius" of the
// frame's shorter side, magnified by "inputSize", centred on the placed point; the kinds
// take half its side as their radius and its centre as theirs, and the angle input in
// radians with its sign turned as their angle.
//
// "Displacement Distortion" displaces by the grey of the picture in the panel's well,
// magnified by "inputSize" and centred on the point at the picture's own pixel size; with an
// empty well the frame passes and nothing is placed. "Circular Wrap" and "Hole Distortion"
// lay the bent frame over that picture centred on black when the well holds one.
//
// The result is cropped to the frame and laid over its background, which shows through
// wherever the distortion leaves the frame transparent. Outside the time range (its ends
// inside) the frame passes. Built-ins are made afresh at every render; nothing is cached.
class DistortionFilter : public PointCentredFilter, public DistortionPanelFilter, public MediaWellFilter
{
    Q_OBJECT
public:
    static void registerFilter();
    // The menu's titles and the built-in each item selects (none for item 0).
    static const QList<std::pair<QString, QString>> &menuItems();

    DistortionFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The distortion menu, built once; the panel shows it in its "Distortion" pop-up.
    void createMenu() override;
    QStringList menu() const override { return m_menu; }
    static QString menuTitle() { return QStringLiteral("Distortion Filter"); }

    // The panel's well, whose picture the displacement and the backgrounds read.
    void setImageView(QObject *well) override { m_imageView = well; }
    QObject *imageView() const override { return m_imageView.data(); }

    quint64 lastSelectedFilter() const { return m_lastSelectedFilter; }

    // What a render of item `k` gives its built-in: the item's parameters for the placed area
    // (the displacement's map as "inputDisplacementImage"), after placing it. Empty when the
    // item passes the frame: 0, past the menu, or the displacement without a picture (then
    // nothing is placed).
    QVariantMap distortionValues(quint64 k) const;

private:
    // The well's picture, null when it is empty or has no bitmap.
    QImage wellPicture() const;
    // What the distorted frame is laid over for item `k`: the frame, or for the circular
    // wrap and the hole with a picture in the well that picture centred on black.
    Image backgroundFor(quint64 k, const Image &input) const;

    QStringList m_menu;
    QPointer<QObject> m_imageView;
    mutable quint64 m_lastSelectedFilter = 0;
};
