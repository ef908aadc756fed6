#include "platform/vision/ObjectTracker.h"

#include "platform/image/PixelBuffer.h"
#include "platform/vision/TrackingFrame.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace objecttracker {

// The smallest box side a tracker is given, in tracker pixels: below it neither tracker has
// a pattern to learn (CSRT's cells are up to four pixels wide). A smaller drawn box is
// followed by its centre and reported at its own size.
constexpr int kMinSide = 4;
// A template whose channels all vary by less than this (8-bit levels) is a flat colour.
constexpr double kFlatDeviation = 2.0;
// A flat colour's similarity falls to 0 at this mean difference in 8-bit levels: a box off
// by a few pixels still scores high, one on another colour or on texture scores 0.
constexpr double kFlatScale = 64.0;
// The similarity looks for the object this many pixels (at the first box's scale) either way
// of the tracker's box, and compares both softened by a Gaussian of this deviation: a box
// a pixel or two off, or moved by a fraction of a pixel, is the same object, where a plain
// correlation of a fine texture falls to nothing.
constexpr int kSearch = 2;
constexpr double kSoftening = 1.0;
constexpr int kSoftenPad = 3; // the Gaussian's reach
// Tracker pixels added around each tracker's window: its own rounding and edge pixels.
constexpr int kWindowMargin = 4;
// After the first frame, the tracker's box is expected to move by at most this many times
// its last step, plus this many tracker pixels, either way (see the header).
constexpr double kStepAllowance = 2.0;
constexpr double kStepSlack = 2.0;
// The largest side, in tracker pixels, an object is followed at (see the header).
constexpr double kMaxSideAccurate = 48;
constexpr double kMaxSideFast = 36;
// CSRT's template: the box grown by this many times the root of its area.
constexpr float kCsrtPadding = 2.0f;
constexpr int kCsrtScales = 9;
// How much CSRT's template can grow in a frame: its largest scale step, 1.02 to the fourth.
constexpr double kCsrtGrowth = 1.09;

// The best normalised correlation, means taken out, of `templ` at every placement within
// `search` (both 8-bit, one channel): what cv::matchTemplate gives with TM_CCOEFF_NORMED, by
// its rules for flat pictures and rounding past ±1, but summed exactly in whole numbers. For
// the few placements the similarity tries, the library's transform-based correlation costs
// several times this.
double bestCorrelation(const cv::Mat &search, const cv::Mat &templ)
{
    const int tw = templ.cols, th = templ.rows, sw = search.cols, sh = search.rows;
    const double n = double(tw) * th;
    // Both pictures as 16-bit numbers, whose products the compiler sums several at a time;
    // and the search picture's sums of pixels and of their squares above and left of each
    // point, for every placement's own sums.
    thread_local std::vector<int16_t> wideSearch, wideTempl;
    thread_local std::vector<int64_t> sums, squares;
    wideSearch.resize(size_t(sw) * sh);
    wideTempl.resize(size_t(tw) * th);
    sums.assign(size_t(sw + 1) * (sh + 1), 0);
    squares.assign(sums.size(), 0);
    for (int y = 0; y < sh; ++y) {
        const uint8_t *row = search.ptr<uint8_t>(y);
        int64_t rowSum = 0, rowSquares = 0;
        for (int x = 0; x < sw; ++x) {
            wideSearch[size_t(y) * sw + x] = row[x];
            rowSum += row[x];
            rowSquares += row[x] * row[x];
            sums[size_t(y + 1) * (sw + 1) + x + 1] = sums[size_t(y) * (sw + 1) + x + 1] + rowSum;
            squares[size_t(y + 1) * (sw + 1) + x + 1] = squares[size_t(y) * (sw + 1) + x + 1] + rowSquares;
        }
    }
    int64_t sumT = 0, sumT2 = 0;
    for (int y = 0; y < th; ++y) {
        const uint8_t *row = templ.ptr<uint8_t>(y);
        for (int x = 0; x < tw; ++x) {
            wideTempl[size_t(y) * tw + x] = row[x];
            sumT += row[x];
            sumT2 += row[x] * row[x];
        }
    }
    const double templNorm = std::sqrt(std::max(double(sumT2) - double(sumT) * double(sumT) / n, 0.0));
    auto placed = [&](const std::vector<int64_t> &s, int x, int y) {
        const size_t top = size_t(y) * (sw + 1), bottom = size_t(y + th) * (sw + 1);
        return double(s[bottom + x + tw] - s[top + x + tw] - s[bottom + x] + s[top + x]);
    };
    double best = 0;
    for (int dy = 0; dy + th <= sh; ++dy)
        for (int dx = 0; dx + tw <= sw; ++dx) {
            int64_t sumTI = 0;
            for (int y = 0; y < th; ++y) {
                const int16_t *i = wideSearch.data() + size_t(dy + y) * sw + dx;
                const int16_t *t = wideTempl.data() + size_t(y) * tw;
                int32_t rowCross = 0;
                for (int x = 0; x < tw; ++x)
                    rowCross += i[x] * t[x];
                sumTI += rowCross;
            }
            const double sumI = placed(sums, dx, dy), sumI2 = placed(squares, dx, dy);
            const double cross = double(sumTI) - sumI * double(sumT) / n;
            const double norm = std::sqrt(std::max(sumI2 - sumI * sumI / n, 0.0)) * templNorm;
            // A flat window or template scores 0.
            double score = 0;
            if (std::abs(cross) < norm)
                score = cross / norm;
            else if (std::abs(cross) < norm * 1.125)
                score = cross > 0 ? 1 : -1;
            best = std::max(best, score);
        }
    return best;
}

} // namespace objecttracker

ObjectTracker::~ObjectTracker() = default;

int ObjectTracker::reductionFor(RequestTrackingLevel level, int width, int height, double objectWidth,
                                double objectHeight)
{
    return TrackingFrame::reductionFor(width, height, objectWidth, objectHeight,
                                       level == RequestTrackingLevel::Accurate ? objecttracker::kMaxSideAccurate
                                                                               : objecttracker::kMaxSideFast);
}

cv::Ptr<cv::Tracker> ObjectTracker::startTracker(RequestTrackingLevel level, const cv::Mat &frame, const cv::Rect &box)
{
    if (level == RequestTrackingLevel::Accurate) {
        // The settings the header gives.
        cv::TrackerCSRT::Params params;
        params.padding = objecttracker::kCsrtPadding;
        params.admm_iterations = 2;
        params.number_of_scales = objecttracker::kCsrtScales;
        cv::Ptr<cv::Tracker> csrt = cv::TrackerCSRT::create(params);
        csrt->init(frame, box);
        return csrt;
    }
    cv::TrackerKCF::Params params;
    params.detect_thresh = 0.3f;
    params.compressed_size = 1;
    // KCF learns the object on its first update, not at init: started without that step on
    // the start frame it learns the next frame at the old place, and every box it gives
    // after is one frame late.
    cv::Ptr<cv::Tracker> kcf = cv::TrackerKCF::create(params);
    kcf->init(frame, box);
    cv::Rect learnt = box;
    kcf->update(frame, learnt);
    return kcf;
}

std::shared_ptr<ObjectTracker> ObjectTracker::start(const PixelBuffer &frame, const Rect &box,
                                                   RequestTrackingLevel level)
{
    const int width = frame.width(), height = frame.height();
    const Rect inside = box.intersected(Rect(0, 0, 1, 1));
    if (width <= 0 || height <= 0 || inside.isEmpty())
        return nullptr;
    std::shared_ptr<ObjectTracker> t(new ObjectTracker);
    t->m_level = level;
    t->m_width = width;
    t->m_height = height;
    t->m_reduction = reductionFor(level, width, height, inside.width * width, inside.height * height);
    if (!TrackingFrame::convert(frame, t->m_reduction, t->m_frame))
        return nullptr;

    // The drawn box in tracker pixels (top-left origin), then the whole-pixel box nearest it.
    const double sx = double(width) / t->m_reduction, sy = double(height) / t->m_reduction;
    const double x = inside.x * sx, y = (1 - inside.maxY()) * sy, w = inside.width * sx, h = inside.height * sy;
    const cv::Rect picture(0, 0, t->m_frame.cols, t->m_frame.rows);
    auto wholeSpan = [](double from, double length, int limit) {
        const double centre = from + length / 2;
        const int side = std::min(limit, std::max(objecttracker::kMinSide, int(std::lround(length))));
        const int first = std::clamp(int(std::lround(centre - side / 2.0)), 0, limit - side);
        return std::pair(first, side);
    };
    const auto [bx, bw] = wholeSpan(x, w, picture.width);
    const auto [by, bh] = wholeSpan(y, h, picture.height);
    t->m_startBox = t->m_box = cv::Rect(bx, by, bw, bh);
    t->m_centreOffset = {x + w / 2 - (bx + bw / 2.0), y + h / 2 - (by + bh / 2.0)};
    t->m_sizeRatio = {w / bw, h / bh};

    // The first box, softened: in grey for the correlation, in colour for a flat colour.
    const int pad = objecttracker::kSoftenPad;
    const cv::Mat first =
        softened(pixelsOf(t->m_frame, t->m_startBox + cv::Point(-pad, -pad) + cv::Size(2 * pad, 2 * pad)), pad);
    cv::Scalar mean, deviation;
    cv::meanStdDev(first, mean, deviation);
    t->m_flatTemplate = std::max({deviation[0], deviation[1], deviation[2]}) < objecttracker::kFlatDeviation;
    if (t->m_flatTemplate)
        t->m_template = first.clone();
    else
        cv::cvtColor(first, t->m_template, cv::COLOR_BGR2GRAY);

    // Library failures (a box the tracker cannot work with, an allocation) end here.
    try {
        t->m_tracker = startTracker(level, t->m_frame, t->m_startBox);
    } catch (const cv::Exception &e) {
        qWarning() << "Object tracker: cannot start:" << e.what();
        return nullptr;
    }
    return t;
}

ObjectTracker::Observation ObjectTracker::startObservation() const
{
    return {normalised(m_startBox), 1.0};
}

cv::Rect ObjectTracker::window() const
{
    const double w = m_box.width, h = m_box.height;
    // How far each way from the last box's centre the tracker reads at the place it looks
    // (its window around the box), and how far its box can move in one frame (see the header).
    double rx = w, ry = h;
    if (m_level == RequestTrackingLevel::Accurate)
        rx = ry = ((w + h) / 4 + objecttracker::kCsrtPadding * std::sqrt(w * h) / 2) * objecttracker::kCsrtGrowth;
    double mx = rx, my = ry;
    if (m_hasStep) {
        mx = std::min(rx, objecttracker::kStepAllowance * std::abs(m_lastStep.x) + objecttracker::kStepSlack);
        my = std::min(ry, objecttracker::kStepAllowance * std::abs(m_lastStep.y) + objecttracker::kStepSlack);
    }
    const double cx = m_box.x + w / 2, cy = m_box.y + h / 2;
    const int m = objecttracker::kWindowMargin;
    const int x0 = int(std::floor(cx - rx - mx)) - m, y0 = int(std::floor(cy - ry - my)) - m;
    const int x1 = int(std::ceil(cx + rx + mx)) + m, y1 = int(std::ceil(cy + ry + my)) + m;
    return cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

bool ObjectTracker::convert(const PixelBuffer &frame)
{
    if (frame.width() == m_width && frame.height() == m_height)
        return TrackingFrame::convert(frame, m_reduction, m_frame, m_wholeFrames ? cv::Rect() : window());
    // A frame of another size (the preview was resized): brought to the tracker's picture.
    const int k = std::clamp(int(std::lround(double(frame.width()) / m_frame.cols)), 1, TrackingFrame::kMaxReduction);
    if (!TrackingFrame::convert(frame, k, m_scratch))
        return false;
    cv::resize(m_scratch, m_frame, m_frame.size(), 0, 0, cv::INTER_AREA);
    return true;
}

ObjectTracker::Outcome ObjectTracker::track(const PixelBuffer &frame, Observation &found)
{
    if (!convert(frame))
        return Outcome::Unreadable;
    cv::Rect box;
    bool ok = false;
    try {
        ok = m_tracker->update(m_frame, box);
    } catch (const cv::Exception &e) {
        qWarning() << "Object tracker: cannot follow:" << e.what();
    }
    if (!ok || box.width <= 0 || box.height <= 0 || (box & cv::Rect(0, 0, m_frame.cols, m_frame.rows)).empty())
        return Outcome::Lost;
    // The step just taken bounds the next frame's window; one larger than this frame's window
    // allowed (the tracker may have learnt from pixels left from earlier frames) has the next
    // frame converted as far as the tracker can reach.
    const cv::Point2d step((box.x + box.width / 2.0) - (m_box.x + m_box.width / 2.0),
                           (box.y + box.height / 2.0) - (m_box.y + m_box.height / 2.0));
    const bool bounded = m_hasStep;
    const bool within = bounded
        && std::abs(step.x) <= objecttracker::kStepAllowance * std::abs(m_lastStep.x) + objecttracker::kStepSlack
        && std::abs(step.y) <= objecttracker::kStepAllowance * std::abs(m_lastStep.y) + objecttracker::kStepSlack;
    m_lastStep = step;
    m_hasStep = !bounded || within;
    m_box = box;
    found = {normalised(box), similarity(box)};
    return Outcome::Tracked;
}

Rect ObjectTracker::normalised(const cv::Rect &b) const
{
    // The start box's rounding, scaled with the box as the tracker resizes it.
    const double scale = double(b.width) / m_startBox.width;
    const double w = b.width * m_sizeRatio.width, h = b.height * m_sizeRatio.height;
    const double cx = b.x + b.width / 2.0 + m_centreOffset.x * scale;
    const double cy = b.y + b.height / 2.0 + m_centreOffset.y * scale;
    const double sx = double(m_reduction) / m_width, sy = double(m_reduction) / m_height;
    return Rect((cx - w / 2) * sx, 1 - (cy + h / 2) * sy, w * sx, h * sy);
}

double ObjectTracker::similarity(const cv::Rect &box) const
{
    // The box with room for the search and the softening around it, brought to the first
    // box's scale; then softened, and the first box looked for within it.
    const int m = objecttracker::kSearch, pad = objecttracker::kSearch + objecttracker::kSoftenPad;
    const double sx = double(box.width) / m_template.cols, sy = double(box.height) / m_template.rows;
    const int px = int(std::lround(pad * sx)), py = int(std::lround(pad * sy));
    cv::Mat around = pixelsOf(m_frame, cv::Rect(box.x - px, box.y - py, box.width + 2 * px, box.height + 2 * py));
    if (around.empty())
        return 0;
    if (!m_flatTemplate) {
        cv::Mat grey;
        cv::cvtColor(around, grey, cv::COLOR_BGR2GRAY);
        around = grey;
    }
    cv::Mat sized;
    cv::resize(around, sized, {m_template.cols + 2 * pad, m_template.rows + 2 * pad}, 0, 0, cv::INTER_AREA);
    const cv::Mat search = softened(sized, objecttracker::kSoftenPad);
    if (m_flatTemplate) {
        double least = 255;
        cv::Mat difference;
        for (int y = 0; y <= 2 * m; ++y)
            for (int x = 0; x <= 2 * m; ++x) {
                cv::absdiff(search(cv::Rect({x, y}, m_template.size())), m_template, difference);
                const cv::Scalar mean = cv::mean(difference);
                least = std::min(least, (mean[0] + mean[1] + mean[2]) / 3);
            }
        return std::clamp(1 - least / objecttracker::kFlatScale, 0.0, 1.0);
    }
    const double best = objecttracker::bestCorrelation(search, m_template);
    return std::isfinite(best) ? std::clamp(best, 0.0, 1.0) : 0.0;
}

cv::Mat ObjectTracker::pixelsOf(const cv::Mat &frame, const cv::Rect &rect)
{
    const cv::Rect inside = rect & cv::Rect(0, 0, frame.cols, frame.rows);
    if (inside.empty())
        return {};
    if (inside == rect)
        return frame(rect);
    cv::Mat grown;
    cv::copyMakeBorder(frame(inside), grown, inside.y - rect.y, rect.br().y - inside.br().y, inside.x - rect.x,
                       rect.br().x - inside.br().x, cv::BORDER_REPLICATE);
    return grown;
}

cv::Mat ObjectTracker::softened(const cv::Mat &pixels, int pad)
{
    // The library's Gaussian blur of 8-bit pictures makes its exact fixed-point kernel anew
    // on every call, which costs several times the blur of a box this size: the same
    // Gaussian is applied as a separable float filter with its kernel made once.
    static const cv::Mat kernel =
        cv::getGaussianKernel(2 * objecttracker::kSoftenPad + 1, objecttracker::kSoftening, CV_32F);
    cv::Mat soft;
    cv::sepFilter2D(pixels, soft, pixels.depth(), kernel, kernel, {-1, -1}, 0, cv::BORDER_REPLICATE);
    return soft(cv::Rect(pad, pad, pixels.cols - 2 * pad, pixels.rows - 2 * pad));
}
