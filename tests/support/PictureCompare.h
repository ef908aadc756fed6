#pragma once

// How far apart two pictures of the same frame are: the mean difference of their colour
// levels and the structural similarity (SSIM) of their luma, for the tests that compare what
// the preview shows with what an export or a still writes.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace picturecompare {

// The mean of |a - b| over every pixel and colour channel, in levels of 255; infinite for
// pictures of different sizes or none.
inline double meanDifference(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The picture's Rec. 709 luma, 0 to 255, row by row.
inline std::vector<double> luma(const QImage &picture)
{
    std::vector<double> out(size_t(picture.width()) * size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            out[size_t(y) * size_t(picture.width()) + size_t(x)] =
                0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
        }
    return out;
}

// The mean SSIM of the two pictures' luma over 8 x 8 windows four pixels apart: 1 for the
// same picture; 0 for pictures of different sizes or none.
inline double ssim(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size() || a.width() < 8 || a.height() < 8)
        return 0;
    const std::vector<double> la = luma(a), lb = luma(b);
    const int w = a.width(), h = a.height();
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    for (int y0 = 0; y0 + 8 <= h; y0 += 4)
        for (int x0 = 0; x0 + 8 <= w; x0 += 4) {
            double ma = 0, mb = 0;
            for (int y = y0; y < y0 + 8; ++y)
                for (int x = x0; x < x0 + 8; ++x) {
                    ma += la[size_t(y * w + x)];
                    mb += lb[size_t(y * w + x)];
                }
            ma /= 64;
            mb /= 64;
            double va = 0, vb = 0, cov = 0;
            for (int y = y0; y < y0 + 8; ++y)
                for (int x = x0; x < x0 + 8; ++x) {
                    const double da = la[size_t(y * w + x)] - ma, db = lb[size_t(y * w + x)] - mb;
                    va += da * da;
                    vb += db * db;
                    cov += da * db;
                }
            va /= 63;
            vb /= 63;
            cov /= 63;
            total += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return total / windows;
}

} // namespace picturecompare
