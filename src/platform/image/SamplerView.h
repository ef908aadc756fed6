#pragma once

#include <cmath>
#include <cstddef>

// A rendered window of a kernel input, as a general or warp kernel sees it while it runs:
// premultiplied RGBA floats covering pixels [x0, x0 + width) × [y0, y0 + height) (row 0 =
// y0, going up). Reads outside the window are transparent.
struct SamplerView {
    const float *data = nullptr;
    ptrdiff_t stride = 0; // floats from one row to the next (upwards)
    int x0 = 0, y0 = 0, width = 0, height = 0;

    // Pixel (ix, iy) in image coordinates; zero outside the window.
    void pixel(int ix, int iy, float out[4]) const
    {
        const int cx = ix - x0, cy = iy - y0;
        if (cx < 0 || cy < 0 || cx >= width || cy >= height) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        const float *p = data + cy * stride + ptrdiff_t(cx) * 4;
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
    }

    // Bilinear at position (x, y) in image coordinates (pixel centres at .5).
    void sample(double x, double y, float out[4]) const
    {
        const double fx = x - 0.5, fy = y - 0.5;
        const double flx = std::floor(fx), fly = std::floor(fy);
        const float tx = float(fx - flx), ty = float(fy - fly);
        // Guard against positions far outside (or NaN): nothing there.
        if (!(flx > -1e9 && flx < 1e9 && fly > -1e9 && fly < 1e9)) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        const int ix = int(flx), iy = int(fly);
        float p00[4], p10[4], p01[4], p11[4];
        pixel(ix, iy, p00);
        pixel(ix + 1, iy, p10);
        pixel(ix, iy + 1, p01);
        pixel(ix + 1, iy + 1, p11);
        for (int c = 0; c < 4; ++c) {
            const float bottom = p00[c] + (p10[c] - p00[c]) * tx;
            const float top = p01[c] + (p11[c] - p01[c]) * tx;
            out[c] = bottom + (top - bottom) * ty;
        }
    }
};
