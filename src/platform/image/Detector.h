#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "platform/image/FaceFeature.h"
#include "platform/image/Image.h"

class RenderContext;

// Option keys and values, spelt as the platform spells them.
inline constexpr char kCIDetectorTypeFace[] = "CIDetectorTypeFace";
inline constexpr char kCIDetectorAccuracy[] = "CIDetectorAccuracy";
inline constexpr char kCIDetectorAccuracyHigh[] = "CIDetectorAccuracyHigh";
inline constexpr char kCIDetectorAccuracyLow[] = "CIDetectorAccuracyLow";
inline constexpr char kCIDetectorTracking[] = "CIDetectorTracking";
inline constexpr char kCIDetectorImageOrientation[] = "CIDetectorImageOrientation";

// Finds faces in images. The face type runs OpenCV's frontal-face Haar cascade on a grey
// rendering of the image; high accuracy searches finer scale steps. With tracking on, a face
// that overlaps one of the previous call's faces keeps its tracking identifier.
// One detector may be used from several threads; calls are serialised.
class Detector
{
public:
    // Grey picture (top row first) → face rectangles in its pixels, top-left origin.
    using Backend = std::function<QList<QRect>(const QImage &grey, bool highAccuracy)>;

    // Null for an unknown type or when the cascade cannot be loaded (logged once per call).
    // A null context renders with a context of the detector's own.
    static std::shared_ptr<Detector> detectorOfType(const QString &type,
                                                    std::shared_ptr<RenderContext> context,
                                                    const QVariantMap &options = {});
    // The same detector around another backend (tests, other detectors).
    static std::shared_ptr<Detector> detectorWithBackend(Backend backend,
                                                         std::shared_ptr<RenderContext> context,
                                                         const QVariantMap &options = {});
    // Where the face cascade is read from.
    static QString faceCascadePath();

    ~Detector();

    // The faces of the image, in the order found; nullopt when the image cannot be looked
    // at (null, empty or infinite extent). Option kCIDetectorImageOrientation: only 1
    // (upright) is honoured; other values are treated as upright.
    std::optional<QList<FaceFeature>> featuresInImage(const Image &image, const QVariantMap &options = {});

    bool highAccuracy() const { return highAccuracy_; }
    bool tracking() const { return tracking_; }

private:
    Detector(Backend backend, std::shared_ptr<RenderContext> context, const QVariantMap &options);
    void assignTrackingIDs(QList<FaceFeature> &faces);

    Backend backend_;
    std::shared_ptr<RenderContext> context_;
    bool highAccuracy_ = false;
    bool tracking_ = false;
    QMutex mutex_;
    QList<FaceFeature> previous_;
    int nextTrackingID_ = 1;
};
