#include "platform/vision/TrackingFrame.h"

#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"

// Qt's emit macro collides with a TBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace trackingframe {

// Tracker rows made per task: enough work to outweigh handing it out, few enough that two
// threads share a small picture evenly.
constexpr int kRowsPerTask = 8;
// Source pixels read below which a picture is made on the calling thread: a tracker's window
// (about 0.1 ms), where waking other threads costs more than it saves, and leaves them
// spinning for work against the tracker's own threads that come next.
constexpr double kParallelPixels = 1 << 20;

// Bytes of each source row summed before moving on along the rows: one cache line, so that
// the k rows are read side by side. A frame just decoded is usually out of the caches, and
// k streams from memory at once come in faster than k one after another.
constexpr int kSumSpan = 64;

// The rows of a block of `count` source rows that a tracker pixel is made from (see the
// header), as offsets from its first row; returns how many (1 or 2).
int sampledRows(int count, int rows[2])
{
    rows[0] = count / 4;
    rows[1] = count - 1 - rows[0];
    return rows[1] > rows[0] ? 2 : 1;
}

// One tracker row from 8-bit B, G, R, A rows: the sampled source rows are summed column by
// column first (a plain widening add the compiler vectorises, the first row copied rather
// than added to zeros), then each block's columns, the four channels of a pixel at once.
void reduceBGRARow(const PixelBuffer &buffer, int k, int firstSourceRow, int sourceRows, int firstColumn,
                   int columns, uint8_t *out)
{
    int sampled[2];
    const int rowCount = sampledRows(sourceRows, sampled);
    const int width = buffer.width();
    const int x0 = firstColumn * k;
    const int x1 = std::min(width, (firstColumn + columns) * k);
    thread_local std::vector<uint16_t> sums;
    const int n = (x1 - x0) * 4;
    sums.resize(size_t(n));
    const auto *base = static_cast<const uint8_t *>(buffer.baseAddress()) + size_t(x0) * 4;
    const size_t stride = buffer.bytesPerRow();
    uint16_t *s = sums.data();
    for (int from = 0; from < n; from += kSumSpan) {
        const int to = std::min(n, from + kSumSpan);
        const uint8_t *first = base + size_t(firstSourceRow + sampled[0]) * stride;
        for (int i = from; i < to; ++i)
            s[i] = first[i];
        if (rowCount == 2) {
            const uint8_t *row = base + size_t(firstSourceRow + sampled[1]) * stride;
            for (int i = from; i < to; ++i)
                s[i] = uint16_t(s[i] + row[i]);
        }
    }
    for (int c = 0; c < columns; ++c) {
        const int from = (firstColumn + c) * k - x0;
        const int to = std::min(x1 - x0, from + k);
        uint32_t bgra[4] = {0, 0, 0, 0};
        for (int x = from; x < to; ++x)
            for (int channel = 0; channel < 4; ++channel)
                bgra[channel] += s[4 * x + channel];
        const float scale = 1.0f / float((to - from) * rowCount);
        out[3 * c] = uint8_t(float(bgra[0]) * scale + 0.5f);
        out[3 * c + 1] = uint8_t(float(bgra[1]) * scale + 0.5f);
        out[3 * c + 2] = uint8_t(float(bgra[2]) * scale + 0.5f);
    }
}

// The same from the engine's float rows, for every other format.
bool reduceFloatRow(const PixelBuffer &buffer, int k, int firstSourceRow, int sourceRows, int firstColumn,
                    int columns, uint8_t *out)
{
    const int x0 = firstColumn * k;
    const int x1 = std::min(buffer.width(), (firstColumn + columns) * k);
    const size_t rowFloats = size_t(x1 - x0) * 4;
    thread_local std::vector<float> row;
    thread_local std::vector<float> sums;
    row.resize(rowFloats);
    sums.assign(rowFloats, 0.0f);
    int sampled[2];
    const int rowCount = sampledRows(sourceRows, sampled);
    for (int r = 0; r < rowCount; ++r) {
        if (!PixelBufferIO::readRect(buffer, x0, x1 - x0, firstSourceRow + sampled[r], 1, row.data(), rowFloats))
            return false;
        for (size_t i = 0; i < rowFloats; ++i)
            sums[i] += row[i];
    }
    // NaN counts as 0, like anything below the range.
    auto byte = [](float v) { return uint8_t(std::lrint((v > 0 ? (v < 1 ? v : 1.0f) : 0.0f) * 255.0f)); };
    for (int c = 0; c < columns; ++c) {
        const int from = (firstColumn + c) * k - x0;
        const int to = std::min(x1 - x0, from + k);
        float r = 0, g = 0, b = 0;
        for (int x = from; x < to; ++x) {
            r += sums[4 * size_t(x)];
            g += sums[4 * size_t(x) + 1];
            b += sums[4 * size_t(x) + 2];
        }
        const float scale = 1.0f / float((to - from) * rowCount);
        out[3 * c] = byte(b * scale);
        out[3 * c + 1] = byte(g * scale);
        out[3 * c + 2] = byte(r * scale);
    }
    return true;
}

} // namespace trackingframe

int TrackingFrame::reductionFor(int width, int height, double objectWidth, double objectHeight, double maxObjectSide)
{
    const int forPicture = std::max({1, (width + kMaxWidth - 1) / kMaxWidth, (height + kMaxHeight - 1) / kMaxHeight});
    int forObject = 1;
    const double area = objectWidth * objectHeight, maxArea = maxObjectSide * maxObjectSide;
    if (std::isfinite(area) && maxArea > 0 && area > maxArea)
        forObject = int(std::ceil(std::sqrt(area / maxArea) - 1e-9));
    // For the object's sake the picture keeps at least 8 pixels a side.
    forObject = std::min(forObject, std::max(1, std::min(width, height) / 8));
    return std::min(std::max(forPicture, forObject), kMaxReduction);
}

cv::Size TrackingFrame::reducedSize(int width, int height, int reduction)
{
    if (reduction < 1)
        return {};
    return {(width + reduction - 1) / reduction, (height + reduction - 1) / reduction};
}

bool TrackingFrame::convert(const PixelBuffer &buffer, int reduction, cv::Mat &out, const cv::Rect &region)
{
    const PixelBuffer::FormatDescription *format = PixelBuffer::formatDescription(buffer.pixelFormatType());
    if (reduction < 1 || reduction > kMaxReduction || !format || buffer.width() <= 0 || buffer.height() <= 0)
        return false;
    const int k = reduction;
    const cv::Size size = reducedSize(buffer.width(), buffer.height(), k);
    if (out.size() != size || out.type() != CV_8UC3)
        out.create(size, CV_8UC3);
    const cv::Rect whole({0, 0}, size);
    const cv::Rect r = region.empty() ? whole : (region & whole);
    if (r.empty())
        return true;
    const bool bgra = buffer.pixelFormatType() == kCVPixelFormatType_32BGRA;
    std::atomic<bool> ok = true;
    const auto convertRows = [&](const tbb::blocked_range<int> &rows) {
        for (int j = rows.begin(); j != rows.end(); ++j) {
            const int y0 = j * k;
            const int count = std::min(buffer.height(), y0 + k) - y0;
            uint8_t *line = out.ptr<uint8_t>(j) + 3 * r.x;
            if (bgra)
                trackingframe::reduceBGRARow(buffer, k, y0, count, r.x, r.width, line);
            else if (!trackingframe::reduceFloatRow(buffer, k, y0, count, r.x, r.width, line))
                ok = false;
        }
    };
    const tbb::blocked_range<int> rows(r.y, r.y + r.height, trackingframe::kRowsPerTask);
    buffer.lockBaseAddress(kCVPixelBufferLock_ReadOnly);
    // Two source rows of k pixels for each tracker pixel.
    if (double(r.width) * r.height * k * 2 < trackingframe::kParallelPixels)
        convertRows(rows);
    else
        tbb::parallel_for(rows, convertRows);
    buffer.unlockBaseAddress(kCVPixelBufferLock_ReadOnly);
    return ok;
}
