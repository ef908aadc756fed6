#pragma once

#include "Geometry.h"

#include <QMetaType>

// A 2D affine map in the platform's row-vector convention:
//   x' = a·x + c·y + tx,   y' = b·x + d·y + ty.
// Angles are radians, counter-clockwise for positive values (y up).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double angle);

    // The platform's "translate/scale/rotate": the new operation applies first, before
    // this transform (t' = op · t).
    AffineTransform translatedBy(double dx, double dy) const;
    AffineTransform scaledBy(double sx, double sy) const;
    AffineTransform rotatedBy(double angle) const;
    // This transform followed by `then`.
    AffineTransform concatenating(const AffineTransform &then) const;
    // The inverse; a singular transform is returned unchanged (the platform's behaviour),
    // check isInvertible() first where it matters.
    AffineTransform inverted() const;
    bool isInvertible() const;
    bool isIdentity() const { return *this == AffineTransform{}; }
    // Translation by whole pixels only (no resampling needed).
    bool isIntegerTranslation() const;

    Point apply(const Point &p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size applyToSize(const Size &s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // Bounding box of the transformed rectangle; infinite stays infinite, empty stays empty.
    Rect apply(const Rect &r) const;

    friend bool operator==(const AffineTransform &, const AffineTransform &) = default;
};

Q_DECLARE_METATYPE(AffineTransform)
