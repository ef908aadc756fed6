#pragma once

#include <QMetaType>
#include <memory>

class ColorSpace;
using ColorSpaceRef = std::shared_ptr<const ColorSpace>;

// A colour value as filters take it: unpremultiplied components in `colorSpace`. A null
// space means the components are already in the working space (no conversion).
struct Color {
    double r = 0, g = 0, b = 0, a = 1;
    ColorSpaceRef colorSpace;

    Color() = default;
    Color(double r_, double g_, double b_, double a_ = 1, ColorSpaceRef space = {})
        : r(r_), g(g_), b(b_), a(a_), colorSpace(std::move(space)) {}

    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }

    double red() const { return r; }
    double green() const { return g; }
    double blue() const { return b; }
    double alpha() const { return a; }

    friend bool operator==(const Color &x, const Color &y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a && x.colorSpace == y.colorSpace;
    }
};

Q_DECLARE_METATYPE(Color)
