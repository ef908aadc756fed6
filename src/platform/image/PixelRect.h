#pragma once

#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// A rectangle of whole pixels, as the renderer works on it. Bounded to ±2^29 so that
// widths and offsets stay in int; infinite extents map to the whole range.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;

    static constexpr int kLimit = 1 << 29;

    bool isEmpty() const { return w <= 0 || h <= 0; }
    bool operator==(const PixelRect &) const = default;
    int maxX() const { return x + w; }
    int maxY() const { return y + h; }
    int64_t area() const { return isEmpty() ? 0 : int64_t(w) * h; }
    bool isHuge() const { return w >= kLimit || h >= kLimit; }

    PixelRect intersected(const PixelRect &o) const
    {
        const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const int x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    PixelRect united(const PixelRect &o) const
    {
        if (o.isEmpty())
            return *this;
        if (isEmpty())
            return o;
        const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        const int x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // Grown by d on every side, staying inside the limits.
    PixelRect grownBy(int dx, int dy) const { return fromEdges(int64_t(x) - dx, int64_t(y) - dy, int64_t(maxX()) + dx, int64_t(maxY()) + dy); }

    static PixelRect fromEdges(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
    {
        x0 = std::clamp<int64_t>(x0, -kLimit, kLimit), x1 = std::clamp<int64_t>(x1, -kLimit, kLimit);
        y0 = std::clamp<int64_t>(y0, -kLimit, kLimit), y1 = std::clamp<int64_t>(y1, -kLimit, kLimit);
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    }
    static int64_t clampEdge(double v)
    {
        if (!(v == v))
            return 0;
        return int64_t(std::clamp(v, -double(kLimit), double(kLimit)));
    }
    // Every pixel the rectangle touches (its integral rectangle).
    static PixelRect covering(const Rect &r)
    {
        if (r.isEmpty())
            return {};
        return fromEdges(clampEdge(std::floor(r.minX())), clampEdge(std::floor(r.minY())),
                         clampEdge(std::ceil(r.maxX())), clampEdge(std::ceil(r.maxY())));
    }
    // The pixels whose centres lie inside the rectangle.
    static PixelRect centresIn(const Rect &r)
    {
        if (r.isEmpty())
            return {};
        return fromEdges(clampEdge(std::ceil(r.minX() - 0.5)), clampEdge(std::ceil(r.minY() - 0.5)),
                         clampEdge(std::ceil(r.maxX() - 0.5)), clampEdge(std::ceil(r.maxY() - 0.5)));
    }
    Rect toRect() const { return Rect(x, y, w, h); }
};
