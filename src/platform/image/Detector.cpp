/*
 * Finds faces in an image and reports their rectangles in the image's own bottom-left coordinates,
 * with optional IDs that follow a face from frame to frame. An image is rendered, turned to
 * greyscale and passed to a backend function, either the OpenCV cascade wrapped here or one
 * supplied by the caller. The backend and the previous frame's faces are shared between calls and
 * used under a mutex. Tracking compares a call only with the one before it, so frames should
 * arrive in order.
 */
#include "platform/image/Detector.h"

#include <QDebug>
#include <QFile>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>

#include "platform/image/RenderContext.h"

namespace {

// Frames are searched at no more than this many pixels on their longer side: faces in video
// are large enough, and a full 4K search would take far longer than a frame lasts.
constexpr int kMaxSearchSide = 960;

// Intersection over union: two 10×10 boxes shifted by 5 along one side share 50 of 150, or 0.33.
// Returning early also avoids 0/0 for two empty boxes.
double overlapRatio(const Rect &a, const Rect &b)
{
    const Rect i = a.intersected(b);
    if (i.isEmpty())
        return 0;
    const double inter = i.width * i.height;
    return inter / (a.width * a.height + b.width * b.height - inter);
}

class CascadeBackend
{
public:
    bool load(const QString &path)
    {
        try {
            return QFile::exists(path) && classifier_.load(path.toStdString()) && !classifier_.empty();
        } catch (const cv::Exception &) {
            return false;
        }
    }

    QList<QRect> detect(const QImage &grey, bool highAccuracy)
    {
        QList<QRect> faces;
        if (grey.isNull())
            return faces;
        try {
            // QImage pads its rows to a multiple of four bytes, so the row length is passed
            // explicitly: 101 grey pixels occupy 104 bytes.
            const cv::Mat wrapped(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
                                  size_t(grey.bytesPerLine()));
            // Never above 1, so small pictures are not enlarged. A 3840×2160 frame gets 0.25 and
            // is searched at 960×540; dividing by the same factor below takes an x of 100 back to
            // 400.
            const double shrink = std::min(1.0, double(kMaxSearchSide) / std::max(grey.width(), grey.height()));
            cv::Mat search;
            if (shrink < 1)
                cv::resize(wrapped, search, cv::Size(), shrink, shrink, cv::INTER_AREA);
            else
                search = wrapped;
            cv::equalizeHist(search, search);
            std::vector<cv::Rect> found;
            // High accuracy steps through face sizes more finely and asks for more agreeing hits,
            // which costs time. The 24-pixel minimum applies to the reduced picture, so it means
            // 96 pixels in a frame shrunk by 0.25.
            classifier_.detectMultiScale(search, found, highAccuracy ? 1.05 : 1.2, highAccuracy ? 5 : 3, 0,
                                         cv::Size(24, 24));
            for (const cv::Rect &r : found)
                faces.push_back(QRect(int(std::lround(r.x / shrink)), int(std::lround(r.y / shrink)),
                                      int(std::lround(r.width / shrink)), int(std::lround(r.height / shrink))));
        } catch (const cv::Exception &e) {
            // A failed search returns an empty list, which the caller sees as no faces; with
            // tracking on, the next frame's faces then all get new IDs.
            qWarning() << "Face detection failed:" << e.what();
        }
        return faces;
    }

private:
    cv::CascadeClassifier classifier_;
};

} // namespace

QString Detector::faceCascadePath()
{
    return QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
}

std::shared_ptr<Detector> Detector::detectorOfType(const QString &type, std::shared_ptr<RenderContext> context,
                                                   const QVariantMap &options)
{
    if (type != QLatin1String(kCIDetectorTypeFace)) {
        qWarning() << "Unknown detector type" << type;
        return nullptr;
    }
    auto cascade = std::make_shared<CascadeBackend>();
    if (!cascade->load(faceCascadePath())) {
        qWarning() << "No face detector: cannot load" << faceCascadePath();
        return nullptr;
    }
    // The lambda shares ownership of the cascade, so the classifier lives as long as the backend
    // that calls it.
    return detectorWithBackend([cascade](const QImage &grey, bool high) { return cascade->detect(grey, high); },
                               std::move(context), options);
}

std::shared_ptr<Detector> Detector::detectorWithBackend(Backend backend, std::shared_ptr<RenderContext> context,
                                                        const QVariantMap &options)
{
    if (!backend)
        return nullptr;
    return std::shared_ptr<Detector>(new Detector(std::move(backend), std::move(context), options));
}

Detector::Detector(Backend backend, std::shared_ptr<RenderContext> context, const QVariantMap &options)
    : backend_(std::move(backend)), context_(std::move(context))
{
    if (!context_)
        context_ = std::make_shared<RenderContext>();
    highAccuracy_ = options.value(kCIDetectorAccuracy).toString() == QLatin1String(kCIDetectorAccuracyHigh);
    tracking_ = options.value(kCIDetectorTracking).toBool();
}

Detector::~Detector() = default;

std::optional<QList<FaceFeature>> Detector::featuresInImage(const Image &image, const QVariantMap &options)
{
    if (image.isNull())
        return std::nullopt;
    const Rect extent = image.extent().integral();
    // Checked before rendering, because an infinite or huge extent cannot be turned into a bitmap.
    // No value means the image could not be searched, while an empty list means nothing was found.
    if (extent.isEmpty() || extent.isInfinite() || extent.width * extent.height > 1e9)
        return std::nullopt;
    Q_UNUSED(options); // orientation 1 (upright) is the only one the program asks for

    const QImage rendered = context_->createQImage(image, extent);
    if (rendered.isNull())
        return std::nullopt;
    const QImage grey = rendered.convertToFormat(QImage::Format_Grayscale8);

    // Taken only after rendering, so the lock is held just for the backend and the tracking state.
    QMutexLocker lock(&mutex_);
    const QList<QRect> found = backend_(grey, highAccuracy_);
    QList<FaceFeature> faces;
    for (const QRect &r : found) {
        if (r.isEmpty())
            continue;
        // In an extent 1080 high starting at 0, a face at row 100 and 200 high gets y = 1080 - 300
        // = 780.
        FaceFeature f;
        // Top-left rows → bottom-left y: the rectangle's bottom edge is rows below its top.
        f.bounds = Rect(extent.x + r.x(), extent.y + extent.height - (r.y() + r.height()), r.width(), r.height());
        faces.push_back(f);
    }
    if (tracking_)
        assignTrackingIDs(faces);
    return faces;
}

// Faces choose in the order they were found, each taking the free earlier face it overlaps most.
// Marking that one as taken keeps two faces from sharing an ID. Must be called with the mutex
// held.
void Detector::assignTrackingIDs(QList<FaceFeature> &faces)
{
    QList<bool> taken(previous_.size(), false);
    for (FaceFeature &face : faces) {
        int best = -1;
        double bestOverlap = 0.3; // less overlap than this is another face
        for (qsizetype i = 0; i < previous_.size(); ++i) {
            const double o = overlapRatio(face.bounds, previous_[i].bounds);
            if (!taken[i] && o > bestOverlap)
                best = int(i), bestOverlap = o;
        }
        face.hasTrackingID = true;
        if (best >= 0) {
            taken[best] = true;
            face.trackingID = previous_[best].trackingID;
            face.trackingFrameCount = previous_[best].trackingFrameCount + 1;
        } else {
            face.trackingID = nextTrackingID_++;
            face.trackingFrameCount = 1;
        }
    }
    // The list is replaced whole, so a face missed for a single frame comes back with a new ID and
    // a count of 1.
    previous_ = faces;
}
