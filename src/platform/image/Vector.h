#pragma once

#include "Geometry.h"

#include <QMetaType>
#include <initializer_list>
#include <vector>

// A vector of n numbers as filters take it (positions, rectangles as (x, y, w, h), colour
// matrix rows). Reading past the end gives 0, as the platform does.
class Vector {
public:
    Vector() = default;
    Vector(std::initializer_list<double> values) : m_values(values) {}
    explicit Vector(std::vector<double> values) : m_values(std::move(values)) {}
    static Vector withX(double x) { return Vector{x}; }
    static Vector withXY(double x, double y) { return Vector{x, y}; }
    static Vector withXYZ(double x, double y, double z) { return Vector{x, y, z}; }
    static Vector withXYZW(double x, double y, double z, double w) { return Vector{x, y, z, w}; }
    static Vector withPoint(const Point &p) { return Vector{p.x, p.y}; }
    static Vector withRect(const Rect &r) { return Vector{r.x, r.y, r.width, r.height}; }

    int count() const { return int(m_values.size()); }
    double valueAtIndex(int i) const { return i >= 0 && i < count() ? m_values[size_t(i)] : 0.0; }
    double x() const { return valueAtIndex(0); }
    double y() const { return valueAtIndex(1); }
    double z() const { return valueAtIndex(2); }
    double w() const { return valueAtIndex(3); }
    Point pointValue() const { return {x(), y()}; }
    Rect rectValue() const { return {x(), y(), z(), w()}; }
    const std::vector<double> &values() const { return m_values; }

    // A copy with component i replaced; the vector grows (zero-filled) when i is past the
    // end; a negative index gives an unchanged copy.
    Vector withValue(int i, double value) const;

    friend bool operator==(const Vector &, const Vector &) = default;

private:
    std::vector<double> m_values;
};

Q_DECLARE_METATYPE(Vector)
