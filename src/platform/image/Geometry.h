#pragma once

#include <QMetaType>

// Points, sizes and rectangles of the image engine. Coordinates are pixels with the origin
// at the bottom-left and y growing upwards, as everywhere in the engine.

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size &, const Size &) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr Rect() = default;
    constexpr Rect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    Rect(Point origin, Size size) : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    // The extent of generators and clamped images. Every operation keeps it exactly
    // (intersecting with it gives the other rectangle; moving or transforming it gives it
    // back), so "is this infinite" is a plain comparison.
    static constexpr double kInfiniteHalf = 1.2676506002282294e30; // 2^100, exact in doubles
    static constexpr Rect infinite() { return Rect(-kInfiniteHalf, -kInfiniteHalf, 2 * kInfiniteHalf, 2 * kInfiniteHalf); }
    // Either direction unbounded counts: such an extent cannot be allocated or looped over.
    bool isInfinite() const { return width >= kInfiniteHalf || height >= kInfiniteHalf; }
    // No area (also the result of intersecting disjoint rectangles); NaN sizes count as empty.
    bool isEmpty() const { return !(width > 0) || !(height > 0); }

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }

    // Empty (all zero) when the two do not overlap.
    Rect intersected(const Rect &other) const;
    // Smallest rectangle holding both; an empty operand is ignored.
    Rect united(const Rect &other) const;
    // Smallest rectangle with integer edges holding this one; infinite and empty stay so.
    Rect integral() const;
    // Grown by dx, dy on each side (negative shrinks); infinite stays infinite.
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    bool contains(const Point &p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool containsRect(const Rect &r) const;
    bool intersects(const Rect &r) const { return !intersected(r).isEmpty(); }

    friend bool operator==(const Rect &, const Rect &) = default;
};

Q_DECLARE_METATYPE(Point)
Q_DECLARE_METATYPE(Size)
Q_DECLARE_METATYPE(Rect)
